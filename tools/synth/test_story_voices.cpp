// The story's voices: a clip per spoken line under the name the player looks up, made again only
// for what changed, and gone when its line is.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/audio.h"
#include "platform/files.h"
#include "story/scenario_reader.h"
#include "story_voices.h"

namespace {

namespace fs = std::filesystem;

// The file name is what follows the first '/' of the voice name. Without a '/', find gives npos,
// npos + 1 wraps to 0 and the whole name is kept.
std::string Clip(const std::string& speaker, const std::string& line) {
    const std::string name = scenario::VoiceName(speaker, line);
    return name.substr(name.find('/') + 1) + ".wav";
}

TEST(StoryVoices, OneClipPerSpokenLineMadeOnlyWhenItChanges) {
    char pattern[] = "/tmp/story-voices-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern, scenarios = dir + "/Scenarios", out = dir + "/Voice/Story";
    ASSERT_TRUE(platform::MakeDirectories(scenarios));
    // One voiced line, one with an empty speaker field and one from an unnamed speaker. B.txt then
    // repeats the first, so four lines have to end as two clips.
    ASSERT_TRUE(platform::WriteWholeFileAtomic(
        scenarios + "/A.txt", "セリフ#るぴな#やっほー！\nセリフ##地の文\nセリフ#？？？#だれ？#だれ\n"));
    ASSERT_TRUE(platform::WriteWholeFileAtomic(scenarios + "/B.txt", "セリフ#るぴな#やっほー！\n"));
    ASSERT_EQ(synth::WriteStoryVoices(scenarios, out, nullptr), 0);
    EXPECT_TRUE(fs::exists(out + "/" + Clip("るぴな", "やっほー！")));
    EXPECT_TRUE(fs::exists(out + "/" + Clip("ねりか", "だれ？"))) << "？？？ speaks in nerika's voice";
    size_t clips = 0;
    for (const auto& e : fs::directory_iterator(out)) clips += e.path().extension() == ".wav" ? 1 : 0;
    EXPECT_EQ(clips, 2u) << "narration has no voice; a line said twice is one clip";
    auto clip = platform::LoadAudioClip(out + "/" + Clip("るぴな", "やっほー！"));
    ASSERT_TRUE(clip);
    EXPECT_GT(clip->samples.size(), 1000u);

    // Taken before the second run: a clip written again would carry a later time, which a check
    // for existence could not show.
    const auto before = fs::last_write_time(out + "/" + Clip("るぴな", "やっほー！"));
    // A.txt drops one line, gains another and keeps the shared one, so a single run has to delete,
    // make and keep.
    ASSERT_TRUE(platform::WriteWholeFileAtomic(scenarios + "/A.txt",
                                               "セリフ#るぴな#やっほー！\nセリフ#ゆのん#ねむい\n"));
    ASSERT_EQ(synth::WriteStoryVoices(scenarios, out, nullptr), 0);
    EXPECT_EQ(fs::last_write_time(out + "/" + Clip("るぴな", "やっほー！")), before)
        << "an unchanged line is kept";
    EXPECT_TRUE(fs::exists(out + "/" + Clip("ゆのん", "ねむい")));
    EXPECT_FALSE(fs::exists(out + "/" + Clip("ねりか", "だれ？")))
        << "a line that is gone takes its clip along";
    std::error_code ec;
    // With an error code the cleanup reports a failure there instead of throwing out of the test.
    fs::remove_all(dir, ec);
}

}  // namespace
