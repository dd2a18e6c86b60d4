/*
 * Decodes WAV data into clips and mixes playing clips into float output through volume and
 * low-pass groups, a master volume and a peak limiter. Mixers, groups, snapshots and sources are
 * thin handles: each shares one core and, apart from the mixer, names an entry in it by index.
 * Render and Advance step the core in blocks: channels first, then the group buses, then the
 * limiter, then the group fades. With no output buffer the voices still move on, and their recent
 * output is rebuilt later if someone asks for it. The handles take the core's mutex around
 * channel, group and snapshot state, while the core's own methods expect it to be held already.
 */
#include "platform/audio.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/files.h"
#include "platform/log.h"

namespace platform {

// ---------------------------------------------------------------------------------------------
// WAV files

namespace {

// The caller must know that p + 1 lies inside b. Going through uint8_t matters where char is
// signed: a byte of 0xAC would otherwise widen to a negative number. The bytes 0x44 0xAC give
// 0xAC44 = 44100.
uint16_t Le16(std::string_view b, size_t p) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[p]) | (static_cast<uint8_t>(b[p + 1]) << 8));
}

uint32_t Le32(std::string_view b, size_t p) {
    return static_cast<uint32_t>(Le16(b, p)) | (static_cast<uint32_t>(Le16(b, p + 2)) << 16);
}

// Chunk ids come straight from the file, so bytes outside printable ASCII become '?' before they
// reach an error message or the log.
std::string ChunkName(std::string_view id) {
    std::string out;
    for (char c : id) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    return out;
}

struct WavFormat {
    int tag = 0;  // 1 integer PCM, 3 float
    int channels = 0;
    int sampleRate = 0;
    int blockAlign = 0;
    int bits = 0;
};

// Fills f from the format chunk at p, or sets why and returns false. The caller has already
// checked that size bytes exist from p on. After success DecodeWavIn can rely on a non-zero
// blockAlign and on whole bytes per sample, and it divides by both.
bool ParseFormat(std::string_view b, size_t p, uint32_t size, WavFormat& f, std::string& why) {
    if (size < 16) {
        why = "format chunk too short";
        return false;
    }
    f.tag = Le16(b, p);
    f.channels = Le16(b, p + 2);
    uint32_t rate = Le32(b, p + 4);
    f.blockAlign = Le16(b, p + 12);
    f.bits = Le16(b, p + 14);
    // An extensible header carries the real sample format in its sub-format field at offset 24, so
    // the tag is replaced before the checks below see it.
    if (f.tag == 0xFFFE) {
        if (size < 40) {
            why = "extensible format chunk too short";
            return false;
        }
        f.tag = Le16(b, p + 24);  // first two bytes of the sub-format GUID
    }
    if (f.tag != 1 && f.tag != 3) {
        why = "unsupported sample format " + std::to_string(f.tag);
        return false;
    }
    if (f.channels != 1 && f.channels != 2) {
        why = std::to_string(f.channels) + " channels (only mono and stereo are played)";
        return false;
    }
    if (rate < 1000 || rate > 384000) {
        why = "sample rate " + std::to_string(rate) + " out of range";
        return false;
    }
    f.sampleRate = static_cast<int>(rate);
    bool bitsOk = f.tag == 1 ? (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32) : f.bits == 32;
    if (!bitsOk) {
        why = "unsupported sample size " + std::to_string(f.bits) + " bits";
        return false;
    }
    // The frame size must follow from the other fields: 16-bit stereo needs 2 * 16 / 8 = 4. This
    // also rules out zero, which would break the modulo on the data size.
    if (f.blockAlign != f.channels * f.bits / 8) {
        why = "block size " + std::to_string(f.blockAlign) + " does not match the format";
        return false;
    }
    return true;
}

// Turns one little-endian sample at s into a float from -1 to 1. Integer formats are divided by
// the size of their negative half, so the lowest code gives exactly -1 and the highest stays just
// below 1 for 8, 16 and 24 bits.
float DecodeSample(const WavFormat& f, const unsigned char* s) {
    float v = 0.0f;
    if (f.tag == 3) {
        uint32_t u = static_cast<uint32_t>(s[0]) | (static_cast<uint32_t>(s[1]) << 8) |
                     (static_cast<uint32_t>(s[2]) << 16) | (static_cast<uint32_t>(s[3]) << 24);
        std::memcpy(&v, &u, sizeof v);
        // A NaN would pass through the clamp below and then spread through the mix and the filter
        // states, so non-finite samples become silence.
        if (!std::isfinite(v)) v = 0.0f;
    } else if (f.bits == 8) {
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255
        // gives about 0.992.
        v = (static_cast<int>(s[0]) - 128) / 128.0f;
    } else if (f.bits == 16) {
        v = static_cast<int16_t>(static_cast<uint16_t>(s[0] | (s[1] << 8))) / 32768.0f;
    } else if (f.bits == 24) {
        // The three bytes go into the top of the word so that the arithmetic shift back down
        // copies the sign. Bytes 00 00 80 become 0x80000000, shift to -8388608 and give -1.
        int32_t x =
            static_cast<int32_t>(static_cast<uint32_t>(s[0]) << 8 | static_cast<uint32_t>(s[1]) << 16 |
                                 static_cast<uint32_t>(s[2]) << 24) >>
            8;
        v = static_cast<float>(x) / 8388608.0f;
    } else {
        int32_t x =
            static_cast<int32_t>(static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 |
                                 static_cast<uint32_t>(s[2]) << 16 | static_cast<uint32_t>(s[3]) << 24);
        v = static_cast<float>(static_cast<double>(x) / 2147483648.0);
    }
    return std::clamp(v, -1.0f, 1.0f);
}

}  // namespace

namespace {
// `backing`, when given, holds the memory of `b`: 16-bit samples kept 16-bit are then read there
// in place (no copy) when the machine's byte order and the data's alignment allow.
AudioClipPtr DecodeWavIn(std::string_view b, std::string name, std::string* error, bool keep16Bit,
                         const std::shared_ptr<const void>& backing) {
    // Every rejection goes through here, so the error text is set exactly when a null clip is
    // returned. On success error is left as it was.
    auto fail = [&](const std::string& why) -> AudioClipPtr {
        if (error != nullptr) *error = why;
        return nullptr;
    };
    // The length test comes first because the substr calls need those bytes. The size stored at
    // byte 4 is not compared with the real length; the chunk walk relies on b.size() alone.
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE")
        return fail("not a RIFF/WAVE file");
    WavFormat format;
    bool haveFormat = false;
    size_t p = 12;
    // p never passes b.size(): each chunk size is checked before it is skipped, and the padding
    // step stops at the end. The subtraction therefore can't wrap. Chunks with other ids are
    // skipped, and the first data chunk ends the walk.
    while (b.size() - p >= 8) {
        std::string_view id = b.substr(p, 4);
        uint32_t size = Le32(b, p + 4);
        p += 8;
        if (size > b.size() - p) {
            return fail("truncated: chunk '" + ChunkName(id) + "' declares " + std::to_string(size) +
                        " bytes, " + std::to_string(b.size() - p) + " remain");
        }
        if (id == "fmt ") {
            std::string why;
            if (!ParseFormat(b, p, size, format, why)) return fail(why);
            haveFormat = true;
        } else if (id == "data") {
            // The sample size and channel count are needed to interpret the data, so the format
            // chunk has to come first.
            if (!haveFormat) return fail("data chunk before the format chunk");
            if (size % static_cast<uint32_t>(format.blockAlign) != 0)
                return fail("data ends inside a sample frame");
            auto clip = std::make_shared<AudioClip>();
            clip->name = std::move(name);
            clip->sampleRate = format.sampleRate;
            clip->channels = format.channels;
            // Counts single samples, not frames: 4000 bytes of 16-bit stereo are 2000 samples, or
            // 1000 frames.
            size_t count = size / static_cast<uint32_t>(format.bits / 8);
            const auto* s = reinterpret_cast<const unsigned char*>(b.data() + p);
            if (keep16Bit && format.tag == 1 && format.bits == 16) {
                if (backing && std::endian::native == std::endian::little &&
                    reinterpret_cast<uintptr_t>(s) % alignof(int16_t) == 0) {
                    clip->pcm16 = {reinterpret_cast<const int16_t*>(s), count};
                    // Sharing ownership of the backing memory keeps the samples readable for as
                    // long as the clip lives, even after the loader has let go of the file.
                    clip->pcm16Owner = backing;
                    return clip;
                }
                auto own = std::make_shared<std::vector<int16_t>>(count);
                for (size_t i = 0; i < count; ++i)
                    (*own)[i] = static_cast<int16_t>(static_cast<uint16_t>(s[2 * i] | (s[2 * i + 1] << 8)));
                // The view must be taken before own is moved from on the next line. Moving the
                // shared_ptr doesn't move the vector's buffer, so the view stays valid.
                clip->pcm16 = *own;
                clip->pcm16Owner = std::move(own);
                return clip;
            }
            clip->samples.resize(count);
            if (format.tag == 1 && format.bits == 16) {
                // The common case, in one tight loop (the same values as DecodeSample).
                float* out = clip->samples.data();
                for (size_t i = 0; i < count; ++i)
                    out[i] = static_cast<int16_t>(static_cast<uint16_t>(s[2 * i] | (s[2 * i + 1] << 8))) /
                             32768.0f;
            } else {
                for (size_t i = 0; i < count; ++i)
                    clip->samples[i] = DecodeSample(format, s + i * (format.bits / 8));
            }
            return clip;
        }
        p += size;
        // An odd chunk is followed by one filler byte: a 5-byte chunk takes 6. A final odd chunk
        // whose filler is absent is accepted.
        if ((size & 1u) != 0 && p < b.size()) ++p;  // chunks are padded to even sizes
    }
    return fail(haveFormat ? "no data chunk" : "no format chunk");
}
}  // namespace

// Passes no backing, so the samples are copied even when kept 16-bit, and the caller may release b
// as soon as this returns.
AudioClipPtr DecodeWav(std::string_view b, std::string name, std::string* error, bool keep16Bit) {
    return DecodeWavIn(b, std::move(name), error, keep16Bit, nullptr);
}

AudioClipPtr LoadAudioClip(const std::string& path, std::string* error, bool keep16Bit) {
    std::string why;
    // NOTE: mapped, not read: the music is megabytes, and a clip kept 16-bit plays from the
    // mapping itself, so loading every track costs neither the reads nor the copies.
    auto file = MappedFile::Open(path, &why);
    if (!file) {
        if (error != nullptr) *error = path + ": cannot read the file";
        return nullptr;
    }
    // The clip is named after the file without folder or extension, so "music/theme.wav" becomes
    // "theme". Passing file as the backing lets a 16-bit clip hold on to the mapping; otherwise
    // the mapping is dropped when this function returns.
    auto clip =
        DecodeWavIn(file->bytes(), std::filesystem::path(path).stem().string(), &why, keep16Bit, file);
    if (!clip && error != nullptr) *error = path + ": " + why;
    return clip;
}

// Loads the .wav files directly inside folder, without descending into subfolders. A folder that
// can't be opened gives an empty list, and a file that fails to decode is logged and left out, so
// the result can be shorter than the number of files.
std::vector<AudioClipPtr> LoadAllClips(const std::string& folder, bool keep16Bit) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Uses its own error code: a failure on one entry skips that entry, whereas an error in ec
        // would end the whole walk.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string ext = it->path().extension().string();
        // The lambda takes unsigned char because tolower is undefined for negative values, which a
        // plain char may hold in a non-ASCII name.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".wav") files.push_back(it->path().filename().string());
    }
    // Directory order is unspecified, so sorting by file name makes the clip order repeatable.
    std::sort(files.begin(), files.end());
    std::vector<AudioClipPtr> clips;
    for (const std::string& file : files) {
        std::string why;
        if (auto clip = LoadAudioClip(folder + "/" + file, &why, keep16Bit)) {
            clips.push_back(std::move(clip));
        } else {
            Log("Audio: skipped " + why);
        }
    }
    return clips;
}

std::string EncodeWav16(const AudioClip& clip) {
    auto put16 = [](std::string& s, uint32_t v) {
        s += static_cast<char>(v & 0xff);
        s += static_cast<char>((v >> 8) & 0xff);
    };
    auto put32 = [&](std::string& s, uint32_t v) {
        put16(s, v & 0xffff);
        put16(s, v >> 16);
    };
    const uint32_t channels = static_cast<uint32_t>(std::clamp(clip.channels, 1, 2));
    const size_t count = clip.samples.empty() ? clip.pcm16.size() : clip.samples.size();
    const uint32_t dataBytes = static_cast<uint32_t>(count * 2);
    std::string s;
    s.reserve(44 + dataBytes);
    s += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36. For 100 stereo frames the data is 400 bytes and this field is
    // 436.
    put32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, channels);
    put32(s, static_cast<uint32_t>(clip.sampleRate));
    put32(s, static_cast<uint32_t>(clip.sampleRate) * channels * 2);
    put16(s, channels * 2);
    put16(s, 16);
    s += "data";
    put32(s, dataBytes);
    // At most one of the two loops writes anything: this one is silent when float samples exist,
    // and the next one has nothing to do when they don't.
    for (int16_t v : clip.pcm16)
        if (clip.samples.empty()) put16(s, static_cast<uint16_t>(v));
    for (float v : clip.samples) {
        float c = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        put16(s, static_cast<uint16_t>(static_cast<int16_t>(std::lrint(c * 32767.0f))));
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// The mixer

namespace audio_detail {

// Largest step Render takes. Group volume and cut-off stay constant within a block, so this is
// also how finely fades move: about 5.8 ms at 44100 Hz.
constexpr int kBlockFrames = 256;
constexpr float kLimiterCeiling = 0.891f;  // -1 dBFS
constexpr float kLimiterReleaseSeconds = 0.1f;
constexpr int kMaxOneShots = 32;

// One overlapping sound on a channel. It holds its own reference to the clip, so changing the
// channel's main clip doesn't disturb it. The position counts frames of this clip and may be
// fractional; the gain is multiplied with the channel's current volume.
struct OneShot {
    AudioClipPtr clip;
    double position = 0.0;
    float gain = 1.0f;
};

// The state behind one AudioSource. Slots are reused: a source that goes away resets its slot to a
// default Channel, whose alive flag is false, and CreateSource may hand the same index out again.
struct Channel {
    bool alive = false;
    AudioClipPtr clip;
    bool loop = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    // Index into MixerCore::groups; -1 sends the channel straight to the master mix.
    int group = -1;
    bool playing = false;
    bool paused = false;
    double position = 0.0;  // in frames of the main clip
    std::vector<OneShot> shots;
    std::vector<float> tap;                                // ring of kOutputTapFrames frames
    int tapHead = 0;                                       // the frame written next
    int64_t silentFrames = AudioSource::kOutputTapFrames;  // the whole ring is zero once it reaches the size
    // Blocks advanced without output whose tap samples are made when someone reads the tap: the
    // channel's state at the start of each block (only the blocks that still reach the tap).
    struct PendingBlock {
        int frames = 0;
        bool silent = true;
        AudioClipPtr clip;
        bool loop = false, playing = false;
        double position = 0.0;
        float volume = 1.0f, pitch = 1.0f;
        std::vector<OneShot> shots;
    };
    // Oldest block first. pendingFrames is the sum of their frame counts and must change together
    // with the list.
    std::vector<PendingBlock> pending;
    int64_t pendingFrames = 0;
};

// Mixing reads current. While moving is set, AdvanceGroups recomputes current from from, to,
// elapsed and duration; otherwise those four have no effect.
struct Group {
    std::string name;
    AudioGroupParams current, from, to;
    double elapsed = 0.0;
    double duration = 0.0;
    bool moving = false;
    // The low-pass filter's last output per output channel, taken before the group volume, so
    // volume changes don't disturb the filter.
    float filterState[2] = {0.0f, 0.0f};
};

// Each entry pairs a group index with its settings. A group without an entry is simply not named
// by the snapshot.
struct Snapshot {
    std::string name;
    std::vector<std::pair<int, AudioGroupParams>> entries;
};

// State shared through a shared_ptr by the mixer and its handles, so it outlives the mixer object
// while a handle remains. The mutex isn't recursive: the methods below don't lock it, and code
// that holds it must not call a public method that does.
struct MixerCore {
    mutable std::mutex mutex;
    int sampleRate = 44100;
    int outChannels = 2;
    float master = 1.0f;
    // The part of a frame that Advance couldn't play yet, carried into its next call.
    double carry = 0.0;
    int64_t elapsed = 0;
    std::vector<Channel> channels;
    std::vector<Group> groups;
    std::vector<Snapshot> snapshots;
    // Work buffers kept between blocks: the master sum, one stretch per group laid end to end, and
    // the output of a single channel.
    std::vector<float> mix, bus, scratch;

    // Gives null for an index out of range or a slot not in use. The pointer is good only while
    // the lock is held, because CreateSource can grow the vector and move the channels.
    Channel* Find(int id) {
        return id >= 0 && id < static_cast<int>(channels.size()) && channels[id].alive ? &channels[id]
                                                                                       : nullptr;
    }
    const Channel* Find(int id) const { return const_cast<MixerCore*>(this)->Find(id); }
    float Nyquist() const { return sampleRate * 0.5f; }
    // Open filters blend as if their cut-off were the Nyquist frequency.
    float Cutoff(float lowpass) const { return lowpass <= 0.0f ? Nyquist() : std::min(lowpass, Nyquist()); }

    void RenderBlock(float* out, int frames, bool dry = false);
    bool RenderChannel(Channel& ch, float* buf, int frames);
    /// Makes the tap samples of the blocks that were advanced without output.
    void FlushTap(Channel& ch);
    void AdvanceGroups(int frames);
    /// The master stage: the mix times the master volume through a peak limiter into `out`.
    void Limit(float* out, int frames);
    // Persists between blocks so that the recovery after a loud moment carries on smoothly across
    // their borders.
    float limiterGain = 1.0f;
    bool MixVoice(const AudioClip& clip, double& position, bool loop, float gain, float pitch, float* buf,
                  int frames) const;
    void ProcessGroup(Group& g, float* buf, int frames);
    void WriteTap(Channel& ch, const float* buf, int frames);
};

bool MixerCore::MixVoice(const AudioClip& clip, double& position, bool loop, float gain, float pitch,
                         float* buf, int frames) const {
    const int64_t length = clip.frames();
    if (length <= 0) return true;
    const double step = static_cast<double>(clip.sampleRate) / sampleRate * pitch;
    const int cc = clip.channels;
    auto sample = [&](int64_t k) { return clip.sample(static_cast<size_t>(k)); };
    for (int i = 0; i < frames; ++i) {
        if (position >= static_cast<double>(length)) {
            if (!loop) return true;
            // The remainder keeps the fraction, so the loop stays in time: with 1000 frames,
            // position 1000.5 continues at 0.5. It also copes with a step longer than the clip.
            position = std::fmod(position, static_cast<double>(length));
        }
        // Without a buffer the position goes through the same additions and wraps as when mixed,
        // so both ways end at the identical value. A single multiplication could round
        // differently.
        if (buf == nullptr) {
            position += step;
            continue;
        }
        const int64_t i0 = static_cast<int64_t>(position);
        const float t = static_cast<float>(position - static_cast<double>(i0));
        int64_t i1 = i0 + 1;
        bool haveNext = true;
        // On the last frame a looping clip blends towards its first frame, which hides the seam;
        // one that doesn't loop blends towards silence.
        if (i1 >= length) {
            i1 = 0;
            haveNext = loop;
        }
        float left = sample(i0 * cc);
        float leftNext = haveNext ? sample(i1 * cc) : 0.0f;
        float l = (left + (leftNext - left) * t) * gain;
        float r = l;
        if (cc == 2) {
            float right = sample(i0 * cc + 1);
            float rightNext = haveNext ? sample(i1 * cc + 1) : 0.0f;
            r = (right + (rightNext - right) * t) * gain;
        }
        if (outChannels == 2) {
            buf[2 * i] += l;
            buf[2 * i + 1] += r;
        } else {
            // Mono output averages the two sides of a stereo clip. In stereo output a mono clip
            // reaches both sides, since r starts as a copy of l.
            buf[i] += cc == 2 ? 0.5f * (l + r) : l;
        }
        position += step;
    }
    // Checked again after the last step so that a voice ending exactly with the block is reported
    // now, and not one block later.
    if (position >= static_cast<double>(length)) {
        if (!loop) return true;
        position = std::fmod(position, static_cast<double>(length));
    }
    return false;
}

// Renders the main clip and the one-shots of a channel into buf, or only moves them on when buf is
// null. Returns false, leaving buf untouched, if the channel is paused or has nothing to play. A
// block in which a voice ends still returns true, because it may hold that voice's last samples.
bool MixerCore::RenderChannel(Channel& ch, float* buf, int frames) {
    if (ch.paused || (!ch.playing && ch.shots.empty())) return false;
    // MixVoice adds to what is there, so the buffer has to start at zero.
    if (buf != nullptr) std::fill(buf, buf + static_cast<size_t>(frames) * outChannels, 0.0f);
    if (ch.playing) {
        if (!ch.clip || MixVoice(*ch.clip, ch.position, ch.loop, ch.volume, ch.pitch, buf, frames)) {
            ch.playing = false;
            ch.position = 0.0;
        }
    }
    // Erasing moves the next shot into slot k, so k advances only when the shot is kept.
    for (size_t k = 0; k < ch.shots.size();) {
        OneShot& shot = ch.shots[k];
        if (MixVoice(*shot.clip, shot.position, false, ch.volume * shot.gain, ch.pitch, buf, frames)) {
            ch.shots.erase(ch.shots.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            ++k;
        }
    }
    return true;
}

// Appends a block to the channel's ring of recent output; a null buf stands for silence.
void MixerCore::WriteTap(Channel& ch, const float* buf, int frames) {
    const int cap = AudioSource::kOutputTapFrames;
    if (buf == nullptr) {
        // With the ring all zero, more silence changes nothing a reader could see, so the head may
        // stay where it is.
        if (ch.silentFrames >= cap) return;
        ch.silentFrames += frames;
    } else {
        ch.silentFrames = 0;
    }
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < outChannels; ++c)
            ch.tap[static_cast<size_t>(ch.tapHead) * outChannels + c] = buf ? buf[i * outChannels + c] : 0.0f;
        ch.tapHead = (ch.tapHead + 1) % cap;
    }
}

// Applies the group's one-pole low-pass and its volume to the bus, in place. The filter state
// carries over from block to block.
void MixerCore::ProcessGroup(Group& g, float* buf, int frames) {
    const float cutoff = Cutoff(g.current.lowpass);
    const float gain = g.current.volume;
    // Close to the Nyquist frequency the filter is bypassed: at 44100 Hz that means a cut-off of
    // 20947.5 Hz or more.
    if (cutoff >= Nyquist() * 0.95f) {
        // Open: the filter follows the signal so that closing it later starts without a step.
        for (int c = 0; c < outChannels && frames > 0; ++c)
            g.filterState[c] = buf[(frames - 1) * outChannels + c];
        for (int i = 0; i < frames * outChannels; ++i) buf[i] *= gain;
        return;
    }
    // The share of the distance to the input that the filter covers per frame. A 1000 Hz cut-off
    // at 44100 Hz gives about 0.133; a lower cut-off gives a smaller share and a duller sound.
    const float a = 1.0f - std::exp(-2.0f * 3.14159265f * cutoff / static_cast<float>(sampleRate));
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < outChannels; ++c) {
            float& y = g.filterState[c];
            y += a * (buf[i * outChannels + c] - y);
            buf[i * outChannels + c] = y * gain;
        }
    }
}

// Replays the kept blocks, oldest first, into the ring and then forgets them. It overwrites
// scratch, so a caller must not have anything it still needs there.
void MixerCore::FlushTap(Channel& ch) {
    if (ch.pending.empty()) return;
    scratch.resize(static_cast<size_t>(kBlockFrames) * outChannels);
    for (Channel::PendingBlock& b : ch.pending) {
        if (b.silent) {
            WriteTap(ch, nullptr, b.frames);
            continue;
        }
        // The real channel has already moved past these blocks, so the replay runs on a temporary
        // one built from the saved state. Its paused flag stays false, which fits: blocks of a
        // paused channel were saved as silent.
        Channel voice;
        voice.clip = std::move(b.clip);
        voice.loop = b.loop;
        voice.playing = b.playing;
        voice.position = b.position;
        voice.volume = b.volume;
        voice.pitch = b.pitch;
        voice.shots = std::move(b.shots);
        scratch.resize(static_cast<size_t>(b.frames) * outChannels);
        RenderChannel(voice, scratch.data(), b.frames);
        WriteTap(ch, scratch.data(), b.frames);
    }
    ch.pending.clear();
    ch.pendingFrames = 0;
}

// Processes one block: a dry one moves voices and fades on without mixing, while a normal one sums
// the channels into their group or the master mix, runs the groups and limits the result. frames
// is at most kBlockFrames when called from Render.
void MixerCore::RenderBlock(float* out, int frames, bool dry) {
    const size_t n = static_cast<size_t>(frames) * outChannels;
    if (dry) {
        // NOTE: no output: every voice moves on exactly as when mixed, and the tap is made later
        // from the kept block states, only if someone reads it.
        const int64_t cap = AudioSource::kOutputTapFrames;
        for (Channel& ch : channels) {
            if (!ch.alive) continue;
            Channel::PendingBlock b;
            b.frames = frames;
            // Same test as the early return in RenderChannel. The state has to be saved before
            // that call, which moves the positions and may drop finished shots.
            b.silent = ch.paused || (!ch.playing && ch.shots.empty());
            if (b.silent && ch.pending.empty() && ch.silentFrames >= cap) {
                // The tap is all zero already and stays so.
            } else {
                if (!b.silent) {
                    b.clip = ch.clip;
                    b.loop = ch.loop;
                    b.playing = ch.playing;
                    b.position = ch.position;
                    b.volume = ch.volume;
                    b.pitch = ch.pitch;
                    b.shots = ch.shots;
                }
                ch.pending.push_back(std::move(b));
                ch.pendingFrames += frames;
                // Drops the oldest block while the others alone still fill the ring. If the ring
                // held 1000 frames, five blocks of 256 would shrink to four (1024), and those
                // would stay, since three hold only 768. Long dry runs therefore don't grow the
                // list without bound.
                while (ch.pendingFrames - ch.pending.front().frames >= cap) {
                    ch.pendingFrames -= ch.pending.front().frames;
                    ch.pending.erase(ch.pending.begin());
                }
            }
            RenderChannel(ch, nullptr, frames);
        }
    } else {
        // Kept blocks are older than the one about to be mixed, so they must enter the ring first
        // or its samples would be out of order.
        for (Channel& ch : channels)
            if (ch.alive) FlushTap(ch);
    }
    if (dry) {
        AdvanceGroups(frames);
        return;
    }
    mix.assign(n, 0.0f);
    bus.assign(n * groups.size(), 0.0f);
    scratch.resize(n);
    for (Channel& ch : channels) {
        if (!ch.alive) continue;
        if (RenderChannel(ch, scratch.data(), frames)) {
            WriteTap(ch, scratch.data(), frames);
            // Channels of one group add up in that group's stretch of bus, so the filter below
            // runs once per group and not once per channel.
            float* dst = ch.group >= 0 ? bus.data() + n * static_cast<size_t>(ch.group) : mix.data();
            for (size_t i = 0; i < n; ++i) dst[i] += scratch[i];
        } else {
            WriteTap(ch, nullptr, frames);
        }
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        float* b = bus.data() + n * g;
        ProcessGroup(groups[g], b, frames);
        for (size_t i = 0; i < n; ++i) mix[i] += b[i];
    }
    if (out != nullptr) Limit(out, frames);
    // Fades move after mixing, so a block is heard with the settings that held at its start.
    AdvanceGroups(frames);
}

void MixerCore::Limit(float* out, int frames) {
    // NOTE: a loud moment (many sounds at once) is turned down to the ceiling at once and let back
    // up over about a tenth of a second, instead of being clipped; below the ceiling the mix passes
    // unchanged. Left and right share one gain, so the stereo image holds.
    const float release = 1.0f - std::exp(-1.0f / (kLimiterReleaseSeconds * static_cast<float>(sampleRate)));
    for (int i = 0; i < frames; ++i) {
        float peak = 0.0f;
        for (int c = 0; c < outChannels; ++c)
            peak = std::max(peak, std::fabs(mix[i * outChannels + c] * master));
        // Recovery comes before the peak test, so the gain raised here is cut again in the same
        // frame if it would push this peak over the ceiling. Each frame closes a fixed share of
        // the gap to 1, leaving about 37% of it after 0.1 s.
        if (limiterGain < 1.0f) {
            limiterGain += (1.0f - limiterGain) * release;
            if (limiterGain > 0.999f) limiterGain = 1.0f;  // within 0.01 dB: back to unity
        }
        // Picks the gain that puts this peak exactly on the ceiling: a peak of 1.782 gives 0.5.
        // The division can't meet zero, because a zero peak fails the test.
        if (peak * limiterGain > kLimiterCeiling) limiterGain = kLimiterCeiling / peak;
        for (int c = 0; c < outChannels; ++c) {
            const float v = mix[i * outChannels + c] * master;
            out[i * outChannels + c] = std::clamp(limiterGain < 1.0f ? v * limiterGain : v, -1.0f, 1.0f);
        }
    }
}

// Moves running fades on by one block and counts the frames. A moving group has a duration above
// zero, since TransitionToSnapshots applies other times at once.
void MixerCore::AdvanceGroups(int frames) {
    const double seconds = static_cast<double>(frames) / sampleRate;
    for (Group& g : groups) {
        if (!g.moving) continue;
        g.elapsed += seconds;
        const float t = static_cast<float>(std::min(1.0, g.elapsed / g.duration));
        g.current.volume = g.from.volume + (g.to.volume - g.from.volume) * t;
        // A lowpass of 0 means open, so it is blended as the Nyquist frequency and not as 0 Hz.
        // Halfway from open to 1000 Hz at 44100 Hz the cut-off is (22050 + 1000) / 2 = 11525 Hz.
        const float c0 = Cutoff(g.from.lowpass), c1 = Cutoff(g.to.lowpass);
        g.current.lowpass = c0 + (c1 - c0) * t;
        if (t >= 1.0f) {
            // Copies the target itself, which removes rounding and brings back the 0 that marks an
            // open filter.
            g.current = g.to;
            g.moving = false;
        }
    }
    elapsed += frames;
}

}  // namespace audio_detail

using audio_detail::MixerCore;

// AudioMixer ----------------------------------------------------------------------------------

AudioMixer::AudioMixer(int sampleRate, int channels) : core_(std::make_shared<MixerCore>()) {
    // Both values are set here and then stay fixed, which is why the getters below read them
    // without the lock. Channel counts other than 1 become stereo.
    core_->sampleRate = std::clamp(sampleRate, 1000, 384000);
    core_->outChannels = channels == 1 ? 1 : 2;
}

int AudioMixer::sampleRate() const {
    return core_->sampleRate;
}
int AudioMixer::channels() const {
    return core_->outChannels;
}

// Takes the first unused slot, or appends one, and prepares a silent ring sized for the mixer's
// output channels.
AudioSource AudioMixer::CreateSource() {
    std::lock_guard lock(core_->mutex);
    int id = 0;
    while (id < static_cast<int>(core_->channels.size()) && core_->channels[id].alive) ++id;
    if (id == static_cast<int>(core_->channels.size())) core_->channels.emplace_back();
    audio_detail::Channel& ch = core_->channels[id];
    ch = audio_detail::Channel{};
    ch.alive = true;
    ch.tap.assign(static_cast<size_t>(AudioSource::kOutputTapFrames) * core_->outChannels, 0.0f);
    return AudioSource(core_, id);
}

// The handle's id is the position in the list. Names aren't checked for duplicates; FindGroup
// returns the first match.
AudioMixerGroup AudioMixer::AddGroup(std::string name) {
    std::lock_guard lock(core_->mutex);
    core_->groups.push_back(audio_detail::Group{std::move(name)});
    return AudioMixerGroup(core_, static_cast<int>(core_->groups.size()) - 1);
}

AudioMixerGroup AudioMixer::FindGroup(std::string_view name) const {
    std::lock_guard lock(core_->mutex);
    for (size_t i = 0; i < core_->groups.size(); ++i)
        if (core_->groups[i].name == name) return AudioMixerGroup(core_, static_cast<int>(i));
    // An unknown name gives an empty handle, on which the group's methods do nothing or return
    // defaults.
    return {};
}

AudioMixerSnapshot AudioMixer::AddSnapshot(std::string name) {
    std::lock_guard lock(core_->mutex);
    core_->snapshots.push_back(audio_detail::Snapshot{std::move(name), {}});
    return AudioMixerSnapshot(core_, static_cast<int>(core_->snapshots.size()) - 1);
}

AudioMixerSnapshot AudioMixer::FindSnapshot(std::string_view name) const {
    std::lock_guard lock(core_->mutex);
    for (size_t i = 0; i < core_->snapshots.size(); ++i)
        if (core_->snapshots[i].name == name) return AudioMixerSnapshot(core_, static_cast<int>(i));
    return {};
}

// Moves each group named by a counted snapshot to the weighted average of the snapshots' settings.
// Weights needn't add up to 1: volumes 1.0 and 0.5 with weights 1 and 3 give 2.5 / 4 = 0.625.
// Extra entries in the longer span are ignored.
void AudioMixer::TransitionToSnapshots(std::span<const AudioMixerSnapshot> snapshots,
                                       std::span<const float> weights, float timeToReach) {
    std::lock_guard lock(core_->mutex);
    MixerCore& c = *core_;
    const size_t count = std::min(snapshots.size(), weights.size());
    double total = 0.0;
    // Snapshots of another mixer and weights that are zero, negative or not finite don't count.
    // The loop further down has to skip the same ones, or the averages would be divided by the
    // wrong total.
    for (size_t i = 0; i < count; ++i)
        if (snapshots[i].core_ == core_ && std::isfinite(weights[i]) && weights[i] > 0.0f)
            total += weights[i];
    if (total <= 0.0) return;
    for (size_t g = 0; g < c.groups.size(); ++g) {
        audio_detail::Group& group = c.groups[g];
        bool named = false;
        double volume = 0.0, cutoff = 0.0;
        for (size_t i = 0; i < count; ++i) {
            if (snapshots[i].core_ != core_ || !std::isfinite(weights[i]) || weights[i] <= 0.0f) continue;
            // A snapshot that doesn't name this group votes for the group's current settings, with
            // its full weight.
            AudioGroupParams p = group.current;
            for (const auto& [id, params] : c.snapshots[snapshots[i].id_].entries) {
                if (id == static_cast<int>(g)) {
                    p = params;
                    named = true;
                }
            }
            volume += weights[i] * p.volume;
            cutoff += weights[i] * c.Cutoff(p.lowpass);
        }
        // Groups that no counted snapshot names are left alone, including a fade they may be in.
        if (!named) continue;
        AudioGroupParams target{static_cast<float>(volume / total), static_cast<float>(cutoff / total)};
        // An average close to the Nyquist frequency is stored as 0, the mark for an open filter.
        if (target.lowpass >= c.Nyquist() * 0.95f) target.lowpass = 0.0f;
        // Written as a negation so that a NaN time also applies the target at once.
        if (!(timeToReach > 0.0f)) {
            group.current = target;
            group.moving = false;
        } else {
            // Starting from the current values lets a new transition take over in the middle of an
            // old one without a jump.
            group.from = group.current;
            group.to = target;
            group.elapsed = 0.0;
            group.duration = timeToReach;
            group.moving = true;
        }
    }
}

float AudioMixer::masterVolume() const {
    std::lock_guard lock(core_->mutex);
    return core_->master;
}

void AudioMixer::setMasterVolume(float volume) {
    std::lock_guard lock(core_->mutex);
    core_->master = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

// Fills frames * channels interleaved floats, or only moves time on when out is null. The lock is
// held for the whole call, so changes from other threads take effect between calls.
void AudioMixer::Render(float* out, int frames) {
    std::lock_guard lock(core_->mutex);
    for (int done = 0; done < frames;) {
        int n = std::min(audio_detail::kBlockFrames, frames - done);
        core_->RenderBlock(out ? out + static_cast<size_t>(done) * core_->outChannels : nullptr, n,
                           out == nullptr);
        done += n;
    }
}

void AudioMixer::Advance(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0) return;
    int64_t frames = 0;
    {
        std::lock_guard lock(core_->mutex);
        double total = seconds * core_->sampleRate + core_->carry;
        // NOTE: the small allowance keeps sums like 60 x 1/60 s from falling one frame short.
        frames = static_cast<int64_t>(std::floor(total + 1e-6));
        // When the allowance rounded up, this is slightly negative, so the next call pays the
        // difference back and no drift builds up.
        core_->carry = total - static_cast<double>(frames);
    }
    // The lock was released above because Render takes it itself. Pieces of at most 65536 frames
    // fit Render's int and let other threads in between them.
    while (frames > 0) {
        int n = static_cast<int>(std::min<int64_t>(frames, 1 << 16));
        Render(nullptr, n);
        frames -= n;
    }
}

int64_t AudioMixer::framesElapsed() const {
    std::lock_guard lock(core_->mutex);
    return core_->elapsed;
}

// AudioMixerGroup -----------------------------------------------------------------------------

std::string AudioMixerGroup::name() const {
    if (!core_) return {};
    std::lock_guard lock(core_->mutex);
    return core_->groups[id_].name;
}

// An empty handle yields a new default mixer, not an empty one.
AudioMixer AudioMixerGroup::audioMixer() const {
    return core_ ? AudioMixer(core_) : AudioMixer();
}

AudioGroupParams AudioMixerGroup::params() const {
    if (!core_) return {};
    std::lock_guard lock(core_->mutex);
    return core_->groups[id_].current;
}

// Takes effect at once and cancels a running fade, which would otherwise overwrite the values at
// the next block. Negative and non-finite numbers become 0; a volume above 1 is allowed here.
void AudioMixerGroup::setParams(AudioGroupParams params) {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    auto& g = core_->groups[id_];
    g.current.volume = std::isfinite(params.volume) ? std::max(params.volume, 0.0f) : 0.0f;
    g.current.lowpass = std::isfinite(params.lowpass) ? std::max(params.lowpass, 0.0f) : 0.0f;
    g.moving = false;
}

// Built on params and setParams, so it too ends a running fade and leaves the cut-off at the value
// it had reached.
void AudioMixerGroup::setVolume(float volume) {
    if (!core_) return;
    AudioGroupParams p = params();
    p.volume = volume;
    setParams(p);
}

// AudioMixerSnapshot --------------------------------------------------------------------------

std::string AudioMixerSnapshot::name() const {
    if (!core_) return {};
    std::lock_guard lock(core_->mutex);
    return core_->snapshots[id_].name;
}

// Records settings for a later transition; nothing is heard yet. Setting the same group again
// replaces its entry, so each group has at most one. A group of another mixer is ignored, since
// its id would mean a different group here.
void AudioMixerSnapshot::Set(const AudioMixerGroup& group, AudioGroupParams params) {
    if (!core_ || group.core_ != core_) return;
    params.volume = std::isfinite(params.volume) ? std::max(params.volume, 0.0f) : 0.0f;
    params.lowpass = std::isfinite(params.lowpass) ? std::max(params.lowpass, 0.0f) : 0.0f;
    std::lock_guard lock(core_->mutex);
    auto& entries = core_->snapshots[id_].entries;
    for (auto& entry : entries) {
        if (entry.first == group.id_) {
            entry.second = params;
            return;
        }
    }
    entries.emplace_back(group.id_, params);
}

void AudioMixerSnapshot::TransitionTo(float timeToReach) {
    if (!core_) return;
    const AudioMixerSnapshot self = *this;
    const float weight = 1.0f;
    AudioMixer(core_).TransitionToSnapshots(std::span(&self, 1), std::span(&weight, 1), timeToReach);
}

// AudioSource ---------------------------------------------------------------------------------

namespace {
using audio_detail::Channel;

// Runs `f` on the source's channel under the mixer's lock; without a channel gives `fallback`.
template <typename R, typename F>
R WithChannel(const std::shared_ptr<MixerCore>& core, int id, R fallback, F&& f) {
    if (!core) return fallback;
    // f runs with the lock held, so it must work on the channel directly: calling another source
    // or mixer method that locks from inside it would deadlock.
    std::lock_guard lock(core->mutex);
    Channel* ch = core->Find(id);
    return ch != nullptr ? f(*ch) : fallback;
}

template <typename F>
void WithChannel(const std::shared_ptr<MixerCore>& core, int id, F&& f) {
    if (!core) return;
    std::lock_guard lock(core->mutex);
    if (Channel* ch = core->Find(id)) f(*ch);
}
}  // namespace

// Resetting the slot silences the channel, releases its clips and frees the index for
// CreateSource. A moved-from source has no core and leaves the slot alone.
AudioSource::~AudioSource() {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    if (auto* ch = core_->Find(id_)) *ch = audio_detail::Channel{};
}

// The other source is emptied so that its destructor doesn't reset the channel that now belongs to
// this one.
AudioSource::AudioSource(AudioSource&& other) noexcept : core_(std::move(other.core_)), id_(other.id_) {
    other.core_.reset();
    other.id_ = -1;
}

AudioSource& AudioSource::operator=(AudioSource&& other) noexcept {
    if (this != &other) {
        // The old channel moves into a temporary whose destructor frees it at the end of this
        // block; merely overwriting core_ and id_ would leave that slot alive.
        AudioSource old(std::move(*this));
        core_ = std::move(other.core_);
        id_ = other.id_;
        other.core_.reset();
        other.id_ = -1;
    }
    return *this;
}

AudioClipPtr AudioSource::clip() const {
    return WithChannel(core_, id_, AudioClipPtr(), [](Channel& ch) { return ch.clip; });
}

// Stops and rewinds the main clip, so Play is needed to hear the new one. One-shots already
// running continue.
void AudioSource::setClip(AudioClipPtr clip) {
    WithChannel(core_, id_, [&](Channel& ch) {
        ch.clip = std::move(clip);
        ch.playing = false;
        ch.position = 0.0;
    });
}

bool AudioSource::loop() const {
    return WithChannel(core_, id_, false, [](Channel& ch) { return ch.loop; });
}

void AudioSource::setLoop(bool loop) {
    WithChannel(core_, id_, [&](Channel& ch) { ch.loop = loop; });
}

float AudioSource::volume() const {
    return WithChannel(core_, id_, 0.0f, [](Channel& ch) { return ch.volume; });
}

void AudioSource::setVolume(float volume) {
    WithChannel(core_, id_, [&](Channel& ch) {
        ch.volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    });
}

float AudioSource::pitch() const {
    return WithChannel(core_, id_, 1.0f, [](Channel& ch) { return ch.pitch; });
}

// Scales the speed and with it the pitch, for the main clip and the one-shots alike. At 0 the
// voices stay in place without ending.
void AudioSource::setPitch(float pitch) {
    WithChannel(core_, id_,
                [&](Channel& ch) { ch.pitch = std::isfinite(pitch) ? std::clamp(pitch, 0.0f, 3.0f) : 1.0f; });
}

AudioMixerGroup AudioSource::outputAudioMixerGroup() const {
    return WithChannel(core_, id_, AudioMixerGroup(), [&](Channel& ch) {
        return ch.group >= 0 ? AudioMixerGroup(core_, ch.group) : AudioMixerGroup();
    });
}

// An empty handle routes the source straight to the master mix; a group of another mixer leaves
// the routing as it was.
void AudioSource::setOutputAudioMixerGroup(const AudioMixerGroup& group) {
    WithChannel(core_, id_, [&](Channel& ch) {
        if (!group) {
            ch.group = -1;
        } else if (group.core_ == core_) {
            ch.group = group.id_;
        }
    });
}

// Restarts the main clip from its beginning even if it is already playing, and lifts a pause,
// which also lets held one-shots go on. Without a clip, or with an empty one, nothing starts.
void AudioSource::Play() {
    WithChannel(core_, id_, [](Channel& ch) {
        ch.position = 0.0;
        ch.paused = false;
        ch.playing = ch.clip != nullptr && ch.clip->frames() > 0;
    });
}

// Plays clip on top of whatever the source is playing. It doesn't lift a pause: the shot then
// waits for UnPause or Play. The null check matters because RenderChannel uses the pointer without
// testing it.
void AudioSource::PlayOneShot(AudioClipPtr clip, float volumeScale) {
    if (!clip || clip->frames() <= 0) return;
    WithChannel(core_, id_, [&](Channel& ch) {
        // NOTE: a bounded number of overlapping one-shots keeps the mixing time bounded; the
        // oldest one gives way.
        if (ch.shots.size() >= static_cast<size_t>(audio_detail::kMaxOneShots))
            ch.shots.erase(ch.shots.begin());
        float gain = std::isfinite(volumeScale) ? std::clamp(volumeScale, 0.0f, 1.0f) : 0.0f;
        ch.shots.push_back(audio_detail::OneShot{std::move(clip), 0.0, gain});
    });
}

// Ends the one-shots as well, unlike setClip.
void AudioSource::Stop() {
    WithChannel(core_, id_, [](Channel& ch) {
        ch.playing = false;
        ch.paused = false;
        ch.position = 0.0;
        ch.shots.clear();
    });
}

void AudioSource::Pause() {
    WithChannel(core_, id_, [](Channel& ch) { ch.paused = true; });
}

void AudioSource::UnPause() {
    WithChannel(core_, id_, [](Channel& ch) { ch.paused = false; });
}

bool AudioSource::isPlaying() const {
    return WithChannel(core_, id_, false,
                       [](Channel& ch) { return !ch.paused && (ch.playing || !ch.shots.empty()); });
}

// Position of the main clip in seconds of its own sample rate, so pitch doesn't enter: frame 22050
// of a 44100 Hz clip is 0.5 s. One-shots aren't considered.
double AudioSource::time() const {
    return WithChannel(core_, id_, 0.0,
                       [](Channel& ch) { return ch.clip ? ch.position / ch.clip->sampleRate : 0.0; });
}

// Seeks in the main clip without starting it. Since Play rewinds to 0, a seek has to come after
// it. Times are held to the clip's length; at the very end a looping clip wraps and any other
// stops at the next block.
void AudioSource::setTime(double seconds) {
    WithChannel(core_, id_, [&](Channel& ch) {
        if (!ch.clip || !std::isfinite(seconds)) return;
        ch.position = std::clamp(seconds * ch.clip->sampleRate, 0.0, static_cast<double>(ch.clip->frames()));
    });
}

// Copies the newest output of one channel of this source, oldest sample first. It is taken after
// the source's volume but before group and master processing. Samples beyond what the ring holds
// stay zero, as does the whole span for an invalid channel or an empty source.
void AudioSource::GetOutputData(std::span<float> samples, int channel) const {
    std::fill(samples.begin(), samples.end(), 0.0f);
    const int outChannels = core_ ? core_->outChannels : 0;
    if (channel < 0 || channel >= outChannels) return;
    WithChannel(core_, id_, [&](Channel& ch) {
        // Blocks advanced without output must be rendered into the ring first, or the newest
        // samples would be missing.
        core_->FlushTap(ch);
        const size_t cap = kOutputTapFrames;
        const size_t count = samples.size();
        for (size_t k = 0; k < count; ++k) {
            const size_t age = count - 1 - k;  // 0 = the newest sample
            if (age >= cap) continue;
            // tapHead is the slot written next, so the newest frame sits just before it. Adding 2
            // * cap keeps the unsigned subtraction from wrapping. With a ring of 8 and the head at
            // 2, age 0 gives 17 % 8 = 1 and age 3 gives 14 % 8 = 6.
            const size_t frame = (static_cast<size_t>(ch.tapHead) + 2 * cap - 1 - age) % cap;
            samples[k] = ch.tap[frame * outChannels + channel];
        }
    });
}

}  // namespace platform
