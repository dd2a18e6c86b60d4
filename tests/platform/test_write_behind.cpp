// Background writes: the running game's files are written on a worker thread, newest content
// last, failures reported on the main thread, and nothing is lost when they are turned off.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/prefs.h"
#include "platform/write_behind.h"
#include "support/harness.h"

namespace {

using platform::FileAccess;

// Background writes on for one test, off (and waited for) at its end whatever happens.
struct WritesOn {
    WritesOn() { platform::SetBackgroundWrites(true); }
    // Runs on an early return from a failed ASSERT too. The failure switch is cleared first,
    // because turning the writes off waits for those still queued, and they would otherwise fail.
    ~WritesOn() {
        platform::SetAtomicWriteFailBeforeRename(false);
        platform::SetBackgroundWrites(false);
    }
};

TEST(BackgroundWrites, EachFileEndsWithItsNewestContent) {
    test::TempDir dir;
    // Declared after the directory, so it is destroyed first and the queued writes finish while
    // the directory still exists.
    WritesOn on;
    ASSERT_TRUE(platform::BackgroundWritesOn());
    const std::vector<std::string> paths{dir.path() + "/a", dir.path() + "/b"};
    // Alternating between two files keeps writes of both in the queue together. The text carries
    // its own path and round number, so a mixed-up file or a stale round shows in the final
    // comparison with " 199".
    for (int i = 0; i < 200; ++i)
        for (const std::string& path : paths) {
            std::string why;
            EXPECT_TRUE(platform::WriteWholeFileAtomicSoon(path, path + " " + std::to_string(i),
                                                           FileAccess::Private, &why, nullptr))
                << "handed over";
        }
    // Without this wait the files could still hold an earlier round, or not exist yet, when they
    // are read.
    platform::FlushBackgroundWrites();
    for (const std::string& path : paths)
        EXPECT_EQ(platform::ReadWholeFile(path), path + " 199") << "the last content written: " << path;
}

TEST(BackgroundWrites, AFailureIsReportedOnTheMainThreadAndTheFileKeepsItsContent) {
    test::TempDir dir;
    const std::string path = dir.path() + "/record";
    ASSERT_TRUE(platform::WriteWholeFileAtomic(path, "old"));
    WritesOn on;
    std::vector<std::string> reasons;
    std::vector<std::thread::id> threads;
    // Set before the write is handed over, since the worker may start on it at once.
    platform::SetAtomicWriteFailBeforeRename(true);
    std::string why;
    EXPECT_TRUE(platform::WriteWholeFileAtomicSoon(path, "new", FileAccess::Private, &why,
                                                   [&](const std::string& reason) {
                                                       reasons.push_back(reason);
                                                       threads.push_back(std::this_thread::get_id());
                                                   }))
        << "handed over: the outcome is not known yet";
    // Waits for the worker and also runs the failure handler on this thread, which is why the two
    // vectors need no lock.
    platform::FlushBackgroundWrites();
    // Cleared only after the flush: any earlier, the worker might reach the write with the switch
    // off, and it would succeed.
    platform::SetAtomicWriteFailBeforeRename(false);
    ASSERT_EQ(reasons.size(), 1u) << "the failure is reported once";
    EXPECT_NE(reasons[0].find("interrupted before rename"), std::string::npos) << reasons[0];
    EXPECT_EQ(threads[0], std::this_thread::get_id()) << "on the thread that collects the reports";
    EXPECT_EQ(platform::ReadWholeFile(path), "old") << "the file keeps its previous content";
    // A second collection finds nothing, because a report is dropped once it has been delivered.
    platform::ReportBackgroundWrites();
    EXPECT_EQ(reasons.size(), 1u) << "and never again";
}

TEST(BackgroundWrites, TurnedOffTheyWaitForWhatWasHandedOverAndThenWriteAtOnce) {
    test::TempDir dir;
    const std::string path = dir.path() + "/settings";
    // Switched by hand instead of through WritesOn, because turning the writes off halfway is what
    // is being tested.
    platform::SetBackgroundWrites(true);
    std::string why;
    ASSERT_TRUE(platform::WriteWholeFileAtomicSoon(path, "handed over", FileAccess::Private, &why, nullptr));
    // No flush comes before this, so the content read below proves that the switch itself waits
    // for the queue.
    platform::SetBackgroundWrites(false);
    EXPECT_FALSE(platform::BackgroundWritesOn());
    EXPECT_EQ(platform::ReadWholeFile(path), "handed over") << "written before the writer stopped";
    platform::SetAtomicWriteFailBeforeRename(true);
    bool reported = false;
    // The same call now works synchronously: it returns false and fills the reason, where with the
    // writer on it returned true and left the outcome to the handler.
    EXPECT_FALSE(platform::WriteWholeFileAtomicSoon(path, "now", FileAccess::Private, &why,
                                                    [&](const std::string&) { reported = true; }))
        << "off: written (and failed) before the call returns";
    platform::SetAtomicWriteFailBeforeRename(false);
    EXPECT_NE(why.find("interrupted before rename"), std::string::npos) << why;
    EXPECT_FALSE(reported) << "the result is the return value, not the handler";
}

// The preferences go through the writer: a changed setting reaches the file after a flush, and a
// new reading of the file (another data directory and back) sees what was written last.
TEST(BackgroundWrites, PreferencesWrittenInTheBackgroundAreReadBack) {
    test::Harness h;
    // Declared after the harness, so the writer has stopped before the harness is torn down.
    WritesOn on;
    platform::Prefs::SetInt("Volume", 3);
    platform::Prefs::Save();
    platform::Prefs::SetInt("Volume", 4);
    // Two saves of one file with no flush between them, so the first may still be queued when the
    // second is handed over.
    platform::Prefs::Save();
    // Also called without a flush: the reload has to see the newest content handed over, 4, even
    // if the worker has not written it yet.
    platform::Prefs::Reload();
    EXPECT_EQ(platform::Prefs::GetInt("Volume"), 4) << "read again from the file";
    platform::FlushBackgroundWrites();
    auto text = platform::ReadWholeFile(h.dataDir() + "/prefs.json");
    ASSERT_TRUE(text.has_value());
    // An integer is stored as an object whose member "i" holds the number, so the type is kept
    // along with the value.
    EXPECT_NE(text->find("\"Volume\":{\"i\":4}"), std::string::npos) << *text;
}

}  // namespace
