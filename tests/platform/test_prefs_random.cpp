// Stored preferences and the seedable random source.
#include <gtest/gtest.h>

#include <set>

#include "platform/engine.h"
#include "platform/files.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "support/harness.h"

using namespace platform;

// Exercises stored preferences, the seeded random source and atomic file writes. Prefs is reached
// through static calls, so the tests that build an Engine themselves first point it at a fresh
// temporary directory and reload, and save counts are compared with a figure taken at the start.
// Time is passed in through Tick, which lets the batching be checked without waiting. The file
// test forces a failure with a global switch that it has to turn off again.
TEST(Prefs, UnsetKeysReadAsZeroAndWritesSurviveAReload) {
    Engine engine;  // the settings belong to the running game
    test::TempDir dir;
    SetDataDirectory(dir.path());
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("PP_HEART"), 0);
    EXPECT_EQ(Prefs::GetFloat("PP_BGM_VOLUME"), 0.0f);
    EXPECT_EQ(Prefs::GetString("PP_HEART_TIME"), "");
    Prefs::SetInt("PP_HEART", 5);
    Prefs::SetFloat("PP_BGM_VOLUME", 0.3f);
    Prefs::SetString("PP_HEART_TIME", "-8585000000000000000");
    // Nothing has called Save, so the values below survive only if Reload puts pending changes on
    // file before it reads again.
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("PP_HEART"), 5);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("PP_BGM_VOLUME"), 0.3f);
    EXPECT_EQ(Prefs::GetString("PP_HEART_TIME"), "-8585000000000000000");
    EXPECT_EQ(Prefs::GetString("PP_HEART"), "") << "a value of another type reads as unset";
}

TEST(Prefs, AnUnreadableFileIsKeptAsideAndDefaultsUsed) {
    Engine engine;  // the settings belong to the running game
    test::TempDir dir;
    SetDataDirectory(dir.path());
    ASSERT_TRUE(WriteWholeFileAtomic(dir.path() + "/prefs.json", "{not json"));
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("PP_HEART"), 0);
    // The broken text is kept byte for byte under the added ".bad" ending.
    auto kept = ReadWholeFile(dir.path() + "/prefs.json.bad");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, "{not json");
    Prefs::Reload();
}

TEST(Prefs, WritesAreSavedInBatchesAndReadsNeverWrite) {
    Engine engine;  // the settings belong to the running game
    test::TempDir dir;
    SetDataDirectory(dir.path());
    Prefs::Reload();
    const std::string file = dir.path() + "/prefs.json";
    const int64_t saves = Prefs::SaveCount();
    Prefs::Tick(100.0);
    // The values run from 0.50 to 0.99, all as one pending change of the same key.
    for (int i = 0; i < 50; ++i) Prefs::SetFloat("PP_SE_VOLUME", 0.5f + 0.01f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(Prefs::GetFloat("PP_SE_VOLUME"), 0.99f) << "a write reads back at once";
    EXPECT_FALSE(ReadWholeFile(file).has_value()) << "not written per value";
    // This save sets the start of the one-second wait that the next two ticks measure.
    Prefs::Tick(100.5);
    EXPECT_EQ(Prefs::SaveCount(), saves + 1) << "one write for the batch, at the end of its frame";
    ASSERT_TRUE(ReadWholeFile(file).has_value());
    // The pair ends on the value already in the file, yet a save still follows: a change is judged
    // against the current value, not the saved one.
    Prefs::SetFloat("PP_SE_VOLUME", 0.98f);
    Prefs::SetFloat("PP_SE_VOLUME", 0.99f);
    Prefs::Tick(101.0);
    EXPECT_EQ(Prefs::SaveCount(), saves + 1) << "no write within a second of the last";
    // Exactly 1.0 after the save at 100.5, so the limit itself is enough.
    Prefs::Tick(101.5);
    EXPECT_EQ(Prefs::SaveCount(), saves + 2) << "written a second after the last";
    for (int i = 0; i < 20; ++i) {
        Prefs::GetFloat("PP_SE_VOLUME");
        Prefs::GetInt("PP_HEART");
        Prefs::SetFloat("PP_SE_VOLUME", 0.99f);  // the value it has
        // Ticks two seconds apart leave the wait no part in this: only the lack of a change holds
        // the save back.
        Prefs::Tick(200.0 + i * 2.0);
    }
    EXPECT_EQ(Prefs::SaveCount(), saves + 2) << "reads and unchanged values write nothing";
    EXPECT_FALSE(Prefs::HasUnsavedChanges());
    Prefs::SetInt("PP_HEART", 3);
    EXPECT_TRUE(Prefs::HasUnsavedChanges());
    Prefs::Save();
    EXPECT_EQ(Prefs::SaveCount(), saves + 3) << "Save writes at once";
    // Left pending on purpose, so that the switch of directory has something to write.
    Prefs::SetInt("PP_HEART", 4);
    test::TempDir other;
    SetDataDirectory(other.path());
    EXPECT_EQ(Prefs::GetInt("PP_HEART"), 0) << "another data directory has its own values";
    SetDataDirectory(dir.path());
    EXPECT_EQ(Prefs::GetInt("PP_HEART"), 4) << "a pending write went to its own directory";
    Prefs::Reload();
}

TEST(Prefs, TheEngineSavesOnPauseSceneChangeAndExit) {
    test::Harness h(test::Harness::Options{false, 1, 540, 960});
    h.engine().RegisterScene("Next", [](Scene&) {});
    const int64_t start = Prefs::SaveCount();
    Prefs::SetInt("PP_HEART", 1);
    h.engine().NotifyPause(true);
    h.Step();
    EXPECT_EQ(Prefs::SaveCount(), start + 1) << "saved when the game pauses";
    Prefs::SetInt("PP_HEART", 2);
    h.engine().LoadSceneAdditive("Next");
    // Checked with no Step in between, so the save happens inside the load call.
    EXPECT_EQ(Prefs::SaveCount(), start + 2) << "saved at a scene change";
    Prefs::SetInt("PP_HEART", 3);
    h.engine().Shutdown();
    EXPECT_EQ(Prefs::SaveCount(), start + 3) << "saved at exit";
    auto text = ReadWholeFile(h.dataDir() + "/prefs.json");
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("3"), std::string::npos) << *text;
}

TEST(Random, SeededSequencesRepeatAndRangesKeepTheirBounds) {
    RandomSource a(42), b(42);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.NextU32(), b.NextU32());
    RandomSource r(7);
    std::set<int> seen;
    // The seed is fixed, so the draws are the same on each run, and 2000 of them are ample for 0,
    // 1 and 2 all to turn up in the set.
    for (int i = 0; i < 2000; ++i) {
        int v = r.RangeInt(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3) << "upper bound excluded";
        seen.insert(v);
        int w = r.RangeIntInclusive(1, 4);
        ASSERT_GE(w, 1);
        ASSERT_LE(w, 4) << "both bounds included";
        float f = r.Range(0.5f, 1.5f);
        ASSERT_GE(f, 0.5f);
        ASSERT_LE(f, 1.5f);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(r.RangeInt(0, 1), 0) << "a draw over one value";
    EXPECT_EQ(r.RangeInt(5, 5), 5) << "an empty range gives its minimum";
}

TEST(Files, AtomicWriteInterruptedBeforeTheRenameKeepsTheOldFile) {
    test::TempDir dir;
    std::string path = dir.path() + "/file";
    ASSERT_TRUE(WriteWholeFileAtomic(path, "old"));
    // The failure comes before the rename, the step that would replace the target, so the old
    // content must still be there.
    SetAtomicWriteFailBeforeRename(true);
    std::string err;
    EXPECT_FALSE(WriteWholeFileAtomic(path, "new", &err));
    // Turned off before the last call, so that the failure there comes from the missing directory
    // alone.
    SetAtomicWriteFailBeforeRename(false);
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(ReadWholeFile(path).value_or(""), "old");
    EXPECT_FALSE(WriteWholeFileAtomic(dir.path() + "/no/such/dir/file", "x", &err))
        << "a failed write reports it";
}
