// WAV decoding and clip folders: the formats the game reads, and odd files that are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/log.h"

namespace platform {
namespace {

// Appends the low 16 bits, low byte first, whatever the host's byte order: 0x1234 goes in as 34
// 12. Higher bits are dropped without notice, so a caller must pass a value that fits.
void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}

// The low half goes first so that the four bytes together are little-endian: 22050 is 0x5622 and
// becomes 22 56 00 00.
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}

// Builds one chunk: the id, the body's size, the body. The id must have four characters, since
// nothing here pads or checks it.
std::string Chunk(const std::string& id, const std::string& body) {
    std::string s = id;
    Put32(s, static_cast<uint32_t>(body.size()));
    s += body;
    // The pad byte keeps the next chunk on an even offset and is not counted in the size written
    // above: "abc" declares 3 bytes and takes 4, which makes the whole chunk 12 bytes long.
    if (body.size() % 2 == 1) s += '\0';
    return s;
}

// Gives the 16-byte body of a format chunk. A negative blockAlign is worked out from the other
// figures, so 2 channels of 16 bits give 4; an explicit one lets a test write a header that
// contradicts itself. The division drops a remainder, so 12-bit mono would come out as 1, and its
// case passes 2 instead.
std::string Format(int tag, int channels, int rate, int bits, int blockAlign = -1) {
    if (blockAlign < 0) blockAlign = channels * bits / 8;
    std::string f;
    Put16(f, static_cast<uint32_t>(tag));
    Put16(f, static_cast<uint32_t>(channels));
    Put32(f, static_cast<uint32_t>(rate));
    Put32(f, static_cast<uint32_t>(rate * blockAlign));
    Put16(f, static_cast<uint32_t>(blockAlign));
    Put16(f, static_cast<uint32_t>(bits));
    return f;
}

// The outer size counts "WAVE" and the chunks but not the eight bytes before them, so Riff("") is
// 12 bytes long and declares 4.
std::string Riff(const std::string& chunks) {
    std::string s = "RIFF";
    Put32(s, static_cast<uint32_t>(4 + chunks.size()));
    return s + "WAVE" + chunks;
}

// Copies the bits of each float rather than its value, so a NaN arrives in the file as it is, and
// Put32 fixes the byte order.
std::string FloatBytes(std::initializer_list<float> values) {
    std::string s;
    for (float v : values) {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        Put32(s, u);
    }
    return s;
}

// A folder that lives as long as the object. Its name joins the running test and the process id,
// so tests run in parallel processes don't share one. It can only be made inside a test, because
// outside one there is no current test info to take the name from.
class TempFolder {
  public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                (std::string("audio_") + info->name() + "_" + std::to_string(::getpid()));
        // Leftovers of an earlier run under the same process id would show up in the folder
        // listings, so the folder starts empty.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string path() const { return path_.string(); }
    // Binary mode keeps the bytes from being translated on platforms that do so. The stream is a
    // temporary that closes at the end of the statement, so the file is complete when the method
    // returns.
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }

  private:
    std::filesystem::path path_;
};

// The samples are interleaved by channel, so their count should be a multiple of the channels: 8
// samples in stereo are 4 frames.
AudioClip MakeClip(int channels, int rate, std::vector<float> samples) {
    AudioClip clip;
    clip.name = "made";
    clip.channels = channels;
    clip.sampleRate = rate;
    clip.samples = std::move(samples);
    return clip;
}

TEST(AudioWavTest, DecodesTheFormatsTheGameUses) {
    // 16-bit round trip, stereo.
    AudioClip stereo = MakeClip(2, 22050, {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f, 2.0f, -3.0f});
    std::string why;
    AudioClipPtr back = DecodeWav(EncodeWav16(stereo), "back", &why);
    ASSERT_NE(back, nullptr) << "16-bit stereo round trip: " << why;
    EXPECT_EQ(back->name, "back") << "16-bit stereo: name";
    EXPECT_EQ(back->channels, 2) << "16-bit stereo: channels";
    EXPECT_EQ(back->sampleRate, 22050) << "16-bit stereo: rate";
    ASSERT_EQ(back->frames(), 4) << "16-bit stereo: frames";
    // Only the first six samples are in range and come back within one 16-bit step. The last two,
    // 2.0 and -3.0, can't match their source and are checked against the clamped values below.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(back->samples[i], stereo.samples[i], 1.0 / 32767) << "16-bit stereo: sample " << i;
    EXPECT_NEAR(back->samples[6], 1.0f, 1e-4) << "16-bit: out-of-range samples are clamped when written";
    EXPECT_NEAR(back->samples[7], -1.0f, 1e-4) << "16-bit: out-of-range samples are clamped when written";
    EXPECT_NEAR(back->length(), 4.0 / 22050, 1e-12) << "16-bit stereo: length";

    struct Case {
        const char* name;
        std::string bytes;
        int channels;
        std::vector<float> expected;
    };
    // The extensible header carries a tag that only says the real format is further on. The 22
    // counts what follows it: 2 bytes of valid bits, 4 of channel mask and 16 of sub-format, whose
    // first two bytes hold the format tag.
    std::string extensible = Format(0xFFFE, 1, 8000, 32);
    Put16(extensible, 22);  // extension size
    Put16(extensible, 32);  // valid bits
    Put32(extensible, 4);   // channel mask
    Put16(extensible, 3);   // sub-format: float
    // The length is given because the literal contains zero bytes; without it the string would end
    // at the first one and the header would be too short.
    extensible += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    // Integer samples are divided by half their range. In 8 bits the middle is 0x80, so 0xC0 gives
    // (192 - 128) / 128 = 0.5; in 24 bits 0x400000 / 0x800000 gives 0.5; in 16 bits 0x4000 /
    // 0x8000 does too. Data without samples is a valid clip with no frames, not an error.
    const Case cases[] = {
        {"32-bit float mono",
         Riff(Chunk("fmt ", Format(3, 1, 44100, 32)) + Chunk("data", FloatBytes({0.5f, -0.25f}))),
         1,
         {0.5f, -0.25f}},
        {"float NaN and overload read as silence and full scale",
         Riff(Chunk("fmt ", Format(3, 1, 44100, 32)) + Chunk("data", FloatBytes({NAN, 4.0f}))),
         1,
         {0.0f, 1.0f}},
        {"8-bit unsigned",
         Riff(Chunk("fmt ", Format(1, 1, 8000, 8)) + Chunk("data", std::string("\x80\x00\xC0", 3))),
         1,
         {0.0f, -1.0f, 0.5f}},
        {"24-bit",
         Riff(Chunk("fmt ", Format(1, 1, 8000, 24)) +
              Chunk("data", std::string("\x00\x00\x40\x00\x00\xC0", 6))),
         1,
         {0.5f, -0.5f}},
        {"extensible float",
         Riff(Chunk("fmt ", extensible) + Chunk("data", FloatBytes({0.125f}))),
         1,
         {0.125f}},
        {"odd-sized chunk with its pad byte before the data",
         Riff(Chunk("fmt ", Format(1, 1, 8000, 16)) + Chunk("LIST", "abc") +
              Chunk("data", std::string("\x00\x40", 2))),
         1,
         {0.5f}},
        {"empty data", Riff(Chunk("fmt ", Format(1, 2, 8000, 16)) + Chunk("data", "")), 2, {}},
    };
    for (const Case& c : cases) {
        AudioClipPtr clip = DecodeWav(c.bytes, "x", &why);
        ASSERT_NE(clip, nullptr) << c.name << ": " << why;
        EXPECT_EQ(clip->channels, c.channels) << c.name;
        // A wrong count has to end the test here, since the loop below indexes the clip by the
        // expected size.
        ASSERT_EQ(clip->samples.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(clip->samples[i], c.expected[i], 1e-6) << c.name << ": sample " << i;
    }
}

// Each file has a defect that must be named by the reason, which is matched as a part of the text
// so that the wording around it may change.
TEST(AudioWavTest, RefusesMalformedFilesWithAReason) {
    const std::string fmt16 = Chunk("fmt ", Format(1, 1, 8000, 16));
    // A chunk header with the largest size and no body. Added to an offset in 32 bits the size
    // would wrap, 8 + 0xFFFFFFFF being 7, and seem to fit in the file.
    std::string hugeChunk = "LIST";
    Put32(hugeChunk, 0xFFFFFFFFu);
    // The truncated data file is 12 bytes of RIFF header, 24 of format chunk, 8 of data header and
    // 4 of data, 48 in all; cutting it to 46 leaves 2 of the 4 declared bytes. The block size case
    // says 2 where two 16-bit channels need 4, and the unfinished frame has 2 bytes of those 4.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty file", "", "not a RIFF/WAVE file"},
        {"text", "hello, this is not a sound at all", "not a RIFF/WAVE file"},
        {"RIFF of another kind",
         std::string("RIFF\x04\x00\x00\x00"
                     "AVI ",
                     12),
         "not a RIFF/WAVE file"},
        {"no chunks", Riff(""), "no format chunk"},
        {"no data chunk", Riff(fmt16), "no data chunk"},
        {"data before format", Riff(Chunk("data", "\x01\x02") + fmt16), "data chunk before the format chunk"},
        {"data shorter than declared", Riff(fmt16 + Chunk("data", "\x01\x02\x03\x04")).substr(0, 46),
         "truncated"},
        {"chunk size beyond the file", Riff(fmt16 + hugeChunk), "truncated"},
        {"format chunk too short", Riff(Chunk("fmt ", std::string("\x01\x00\x01\x00", 4))),
         "format chunk too short"},
        {"compressed format", Riff(Chunk("fmt ", Format(2, 1, 8000, 4, 1)) + Chunk("data", "")),
         "sample format"},
        {"three channels", Riff(Chunk("fmt ", Format(1, 3, 8000, 16)) + Chunk("data", "")), "channels"},
        {"12-bit samples", Riff(Chunk("fmt ", Format(1, 1, 8000, 12, 2)) + Chunk("data", "")), "sample size"},
        {"64-bit float", Riff(Chunk("fmt ", Format(3, 1, 8000, 64)) + Chunk("data", "")), "sample size"},
        {"block size lies", Riff(Chunk("fmt ", Format(1, 2, 8000, 16, 2)) + Chunk("data", "")), "block size"},
        {"sample rate 0", Riff(Chunk("fmt ", Format(1, 1, 0, 16)) + Chunk("data", "")), "sample rate"},
        {"data ends inside a frame", Riff(Chunk("fmt ", Format(1, 2, 8000, 16)) + Chunk("data", "\x01\x02")),
         "inside a sample frame"},
        {"short extensible header", Riff(Chunk("fmt ", Format(0xFFFE, 1, 8000, 16))), "extensible"},
    };
    for (const auto& c : cases) {
        // A new string for each case, so a reason left by the case before can't satisfy the
        // search.
        std::string why;
        EXPECT_EQ(DecodeWav(c.bytes, "x", &why), nullptr) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": reason was \"" << why << "\"";
    }

    // Every prefix of a valid file is either a valid clip or refused, never read past its end.
    const std::string whole = EncodeWav16(MakeClip(2, 8000, std::vector<float>(64, 0.25f)));
    // The loop stops short of the whole file, so each prefix lacks at least one byte. A cut
    // between two frames must be refused as well, because the header still declares the full
    // length.
    for (size_t n = 0; n < whole.size(); ++n) {
        std::string prefix = whole.substr(0, n);
        std::string why;
        EXPECT_EQ(DecodeWav(prefix, "x", &why), nullptr) << "prefix of " << n << " bytes";
        EXPECT_FALSE(why.empty()) << "prefix of " << n << " bytes has a reason";
    }
}

// Files of 16-bit samples stay 16-bit in memory (half the floats' size) and read as the very
// floats that decoding gives; writing such a clip gives the file back.
TEST(AudioWavTest, SixteenBitFilesStaySixteenBitAndReadAsTheirDecodedFloats) {
    TempFolder folder;
    const std::string bytes = EncodeWav16(MakeClip(2, 22050, {0.5f, -0.25f, 1.0f, -1.0f, 0.001f, 0.0f}));
    folder.Write("s.wav", bytes);
    AudioClipPtr floats = DecodeWav(bytes, "s");
    // The third argument asks for 16-bit samples. The clip comes from the file while the floats
    // come from the same bytes in memory, so the two ways in are compared with each other.
    AudioClipPtr kept = LoadAudioClip(folder.path() + "/s.wav", nullptr, true);
    ASSERT_EQ(LoadAllClips(folder.path(), true).size(), 1u);
    // The list returned by the call lasts until the end of the statement, which keeps the clip and
    // its samples alive during the comparison. The size check above makes the index valid.
    EXPECT_TRUE(std::ranges::equal(LoadAllClips(folder.path(), true)[0]->pcm16, kept->pcm16))
        << "a folder kept 16-bit";
    EXPECT_EQ(LoadAudioClip(folder.path() + "/s.wav")->samples, floats->samples) << "floats unless asked";
    ASSERT_TRUE(floats && kept);
    // A clip holds its values in one of two places: here samples is empty and pcm16 is filled.
    // Code that may meet either kind has to read through sample().
    EXPECT_TRUE(kept->samples.empty());
    ASSERT_EQ(kept->pcm16.size(), 6u) << "kept as 16-bit";
    EXPECT_EQ(kept->frames(), 3);
    EXPECT_EQ(kept->length(), floats->length());
    // Exact equality, not a tolerance: sample() must turn a 16-bit value into the same float as
    // decoding does.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(kept->sample(i), floats->samples[i]) << "sample " << i;
    EXPECT_EQ(EncodeWav16(*kept), bytes) << "written back unchanged";
}

// A clip kept 16-bit plays from its file mapped into memory: it keeps the samples it was loaded
// with when the file is replaced (as the build's clip writer replaces it) or removed, and a clip
// decoded from bytes in memory keeps its own copy once those bytes are gone.
TEST(AudioWavTest, SixteenBitClipsKeepTheirSamplesWhenTheFileChangesOrGoes) {
    TempFolder folder;
    // Both lists hold multiples of 1/32768, which 16 bits can store without rounding, so the
    // checks below can ask for equality. They differ at every index, so a clip reading the wrong
    // file fails at each sample.
    const std::vector<float> first{0.5f, -0.25f, 0.125f, 0.0f};
    const std::vector<float> second{-0.5f, 0.25f, -0.125f, -0.25f};
    folder.Write("c.wav", EncodeWav16(MakeClip(1, 8000, first)));
    AudioClipPtr before = LoadAudioClip(folder.path() + "/c.wav", nullptr, true);
    ASSERT_NE(before, nullptr);
    // The first clip is still held while its file is replaced, and its samples are not read until
    // both changes to the file are done.
    ASSERT_TRUE(WriteWholeFileAtomic(folder.path() + "/c.wav", EncodeWav16(MakeClip(1, 8000, second))));
    AudioClipPtr after = LoadAudioClip(folder.path() + "/c.wav", nullptr, true);
    std::filesystem::remove(std::filesystem::path(folder.path()) / "c.wav");
    ASSERT_NE(after, nullptr);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(before->sample(i), first[i]) << "the replaced file's clip, sample " << i;
        EXPECT_EQ(after->sample(i), second[i]) << "the new file's clip, sample " << i;
    }
    AudioClipPtr fromBytes;
    {
        std::string bytes = EncodeWav16(MakeClip(1, 8000, first));
        fromBytes = DecodeWav(bytes, "m", nullptr, true);
        // The buffer is overwritten at the same size before it is freed. A clip that still pointed
        // into it would then read zeros, where memory merely freed might still show the right
        // values.
        bytes.assign(bytes.size(), '\0');
    }
    ASSERT_NE(fromBytes, nullptr);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(fromBytes->sample(i), first[i]) << "decoded from bytes since overwritten, sample " << i;
}

TEST(AudioWavTest, LoadsFoldersInNameOrderAndSkipsBadFiles) {
    TempFolder folder;
    const std::string good = EncodeWav16(MakeClip(1, 8000, {0.1f, 0.2f}));
    folder.Write("b.wav", good);
    folder.Write("a.wav", good);
    // An upper-case extension counts too. The name also fixes the kind of sorting: by character
    // code "Z" comes before "a", where an order that ignores case would put it last.
    folder.Write("Z.WAV", good);
    folder.Write("notes.txt", "not a clip");
    folder.Write("broken.wav", "garbage");
    // A folder whose name looks like a clip must be passed over without a message.
    std::filesystem::create_directories(std::filesystem::path(folder.path()) / "sub.wav");

    LogCapture log;
    std::vector<AudioClipPtr> clips = LoadAllClips(folder.path());
    std::vector<std::string> names;
    for (const auto& clip : clips) names.push_back(clip->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Z", "a", "b"})) << "sorted by file name, extension dropped";
    EXPECT_TRUE(log.Contains("Audio: skipped " + folder.path() + "/broken.wav: not a RIFF/WAVE file"))
        << "the broken file is logged";
    // One line in all also shows that the text file and the subfolder were left out silently: only
    // a file that has the extension and fails to decode is worth a message.
    EXPECT_EQ(log.lines().size(), 1u) << "only the broken file is logged";

    EXPECT_TRUE(LoadAllClips(folder.path() + "/missing").empty()) << "a missing folder";
    std::string why;
    EXPECT_EQ(LoadAudioClip(folder.path() + "/none.wav", &why), nullptr) << "a missing file";
    // The reason begins with the path, so a caller can show it without adding the name itself.
    EXPECT_EQ(why, folder.path() + "/none.wav: cannot read the file") << "a missing file's reason";
    AudioClipPtr a = LoadAudioClip(folder.path() + "/a.wav", &why);
    ASSERT_NE(a, nullptr) << "a single file";
    EXPECT_EQ(a->name, "a") << "a single file's name";
}

}  // namespace
}  // namespace platform
