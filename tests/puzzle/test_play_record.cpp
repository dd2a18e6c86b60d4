// Play records: the binary form and its strict reader, base64 for the form field, the size of a
// busy play on the wire, and the headless replay that checks a record's score.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "flow/play_session.h"
#include "platform/files.h"
#include "platform/random.h"
#include "puzzle/play_record.h"
#include "puzzle/play_verify.h"
#include "puzzle/replay.h"
#include "puzzle_fixture.h"

using namespace puzzletest;

namespace {

// A record that puts values on the limits the reader accepts: heroine 3, forced happening 17,
// coordinates of a million and an event on the last allowed frame. The refusal tests start from it
// and go one step past such a limit, so a change here can shift what they prove.
PlayRecord::Record Sample() {
    PlayRecord::Record r;
    platform::RandomSource seed(12);
    r.setup.seed = seed.State();
    r.setup.heroine = 3;
    r.setup.icon = 41;
    r.setup.addScoreFlag = r.setup.wildPlus = r.setup.blokLess = true;
    r.setup.baseScore = 125;
    r.setup.comboMagnification = 1.2f;
    r.setup.story = 7;
    r.setup.gameEventID = -3;
    r.setup.gameEventKind = 2;
    r.setup.gameEventPlayingFlag = true;
    r.setup.forcedHappening = 17;
    r.setup.screenWidth = 720;
    r.setup.screenHeight = 1280;
    r.endFrame = 3900;
    r.hashEvery = 60;
    r.hashes = {0, 1, 0xFFFFFFFFu, 0x12345678u};
    using K = PlayRecord::Kind;
    // Frames do not go down along the list, though two events may share one. Other tests address
    // entries by position: index 5 is the negative zero, index 1 gets a coordinate that is too
    // large, and the last one is pushed past the final frame.
    r.events = {
        {0, K::Down, -90, -70.5f},        // on the grid
        {1, K::Move, -53.8f, -70.5f},     // off it: kept exactly
        {1, K::Move, 18.600006f, -0.5f},  // two in one frame
        {31, K::Move, -1e6f, 1e6f},       // the escape for a long step, the far edge
        {5000, K::Up, 0.125f, -0.375f},   // a long wait
        {5000, K::Down, -0.0f, 3.0e-8f},  // the sign of zero and a tiny number kept
        {PlayRecord::kMaxFrame, K::Up, 1, 2},
    };
    return r;
}

TEST(PlayRecordFormat, WhatIsWrittenReadsBackTheSameThroughBase64) {
    const PlayRecord::Record r = Sample();
    const std::string bytes = PlayRecord::Encode(r);
    EXPECT_TRUE(PlayRecord::LooksBinary(bytes));
    std::string error;
    auto back = PlayRecord::Decode(bytes, &error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(*back, r);
    // Floating-point comparison treats -0.0 and 0.0 as equal, so comparing the records would not
    // notice a lost sign; the sign bit has to be looked at itself.
    EXPECT_TRUE(std::signbit(back->events[5].x)) << "negative zero stays negative";
    auto unwrapped = PlayRecord::FromBase64(PlayRecord::ToBase64(bytes));
    ASSERT_TRUE(unwrapped.has_value());
    EXPECT_EQ(*unwrapped, bytes);
    // An empty play reads back too.
    PlayRecord::Record empty;
    // A seed is needed even for an empty play, because the reader refuses one whose bits are all
    // zero.
    empty.setup.seed = {1, 2};
    auto emptyBack = PlayRecord::Decode(PlayRecord::Encode(empty), &error);
    ASSERT_TRUE(emptyBack.has_value()) << error;
    EXPECT_EQ(*emptyBack, empty);
}

TEST(PlayRecordFormat, BadRecordsAreRefusedWithTheirReason) {
    const std::string good = PlayRecord::Encode(Sample());
    // Every cut of a good record is refused (and none is read past its end).
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(PlayRecord::Decode(std::string_view(good).substr(0, n)).has_value()) << "cut at " << n;
    struct Case {
        std::string bytes;
        const char* reason;
    };
    // The binary form starts with four letters, then the version in byte 4, then the payload size
    // from byte 5 on. The altered copies below each disturb one of these, or the length of the
    // whole.
    std::string otherVersion = good;
    otherVersion[4] = 2;
    std::string longer = good + "x";
    // A payload that is not what its size says: stated one byte larger.
    std::string wrongSize = good;
    wrongSize[5] = static_cast<char>(static_cast<uint8_t>(wrongSize[5]) + 1);
    // States an enormous payload and supplies none. The size must be refused by its range, before
    // anything relies on it.
    std::string huge = std::string("CPRC") + '\x01' + "\xFF\xFF\xFF\x7F";
    const Case cases[] = {
        {"", "not a play record"},
        {"# puzzle replay\n1 down 0 0\n", "not a play record"},
        {otherVersion, "play record version 2"},
        {longer, "payload"},
        {wrongSize, "payload"},
        {huge, "payload size out of range"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(PlayRecord::Decode(c.bytes, &error).has_value()) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << "gave: " << error;
    }
    // Values out of their ranges, each in a record otherwise good.
    auto refuses = [](PlayRecord::Record r, const char* reason) {
        // The writer stores such values without complaint; it is the reader that has to refuse
        // them, and with the expected reason, so that a record refused for something else does not
        // pass the test.
        std::string error;
        EXPECT_FALSE(PlayRecord::Decode(PlayRecord::Encode(r), &error).has_value()) << reason;
        EXPECT_NE(error.find(reason), std::string::npos) << "gave: " << error;
    };
    // Each case starts again from a new sample, so exactly one value is wrong at a time.
    PlayRecord::Record r = Sample();
    r.setup.heroine = 4;
    refuses(r, "the heroine out of range");
    r = Sample();
    r.setup.forcedHappening = 18;
    refuses(r, "the forced happening out of range");
    r = Sample();
    r.setup.seed = {0, 0};
    refuses(r, "a seed of all zero bits");
    r = Sample();
    r.setup.baseScore = NAN;
    refuses(r, "baseScore is not a finite number");
    r = Sample();
    // The last sample event is already on kMaxFrame, so one more is the smallest frame that must
    // be refused.
    r.events.back().frame = PlayRecord::kMaxFrame + 1;
    refuses(r, "an event past the last frame");
    r = Sample();
    // The four hashes stay in the record; without an interval there is no telling which frames
    // they belong to.
    r.hashEvery = 0;
    refuses(r, "hashes without an interval");
    r = Sample();
    r.events[1].x = 2e6f;
    refuses(r, "far off the screen");
}

TEST(PlayRecordFormat, Base64IsReadStrictly) {
    const std::pair<const char*, const char*> good[] = {
        {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}};
    for (const auto& [text, bytes] : good) {
        EXPECT_EQ(PlayRecord::ToBase64(bytes), text);
        EXPECT_EQ(PlayRecord::FromBase64(text), std::optional<std::string>(bytes)) << text;
    }
    // Each byte string has one accepted spelling. Zh== would decode to the same f as Zg==, but its
    // unused low bits are not zero, and Zm9= fails in the same way beside Zm8=. Missing or
    // misplaced padding, white space and the URL alphabet's - and _ are refused as well.
    for (const char* bad :
         {"Zg=", "Zg", "Z===", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "Zg==Zg==", "Zm-v", "Zm9_"})
        EXPECT_FALSE(PlayRecord::FromBase64(bad).has_value()) << bad;
}

TEST(PlayRecordFormat, TheFirstDivergentFrameIsNamedByTheHashes) {
    PlayRecord::Record r;
    r.hashEvery = 60;
    r.hashes = {1, 2, 3, 4};
    EXPECT_EQ(PlayRecord::FirstDivergentFrame(r, {1, 2, 3, 4}), std::nullopt);
    EXPECT_EQ(PlayRecord::FirstDivergentFrame(r, {1, 2}), std::nullopt) << "a shorter run agrees so far";
    // Hash number i is taken at the end of its interval, on frame (i + 1) x 60 - 1. A difference
    // at index 2 therefore names frame 179, and one at index 0 names frame 59. Just the hashes
    // that both lists have are compared.
    EXPECT_EQ(PlayRecord::FirstDivergentFrame(r, {1, 2, 9, 4}), std::optional<int64_t>(179));
    EXPECT_EQ(PlayRecord::FirstDivergentFrame(r, {0}), std::optional<int64_t>(59));
}

// A finger that traces loops over the board for a whole play, pressing and lifting every second:
// a move every frame it is down, as a phone reports them.
TEST(PlayRecordLive, ABusyPlayOnTheWireIsWellUnderEightKilobytesAndReplaysToItsScore) {
    // These outlive the block below, which ends the live game before the replay begins; the replay
    // can then draw on nothing but the text in wire.
    std::string wire;
    int32_t liveScore = 0;
    int32_t liveClear = 0;
    {
        test::Harness h(test::Harness::Options{true, 21, 540, 960});
        h.BootGame("puzzle");
        ASSERT_TRUE(h.StepUntil([] { return PuzzleManager::Current() != nullptr; }, 10));
        PuzzleManager* pm = PuzzleManager::Current();
        platform::GameObject* board = pm->puzzleBoard.get();
        // The play is over when finishFlag is set and startFlag is cleared. The frame limit stops
        // the loop if that does not happen, and the assertion after it then fails.
        for (int frame = 0; frame < 4200 && !(pm->finishFlag && !pm->startFlag); ++frame) {
            const float t = static_cast<float>(frame) / 60.0f;
            // The two rates differ, so the path keeps shifting over the board and does not retrace
            // one small loop. It spans x from -90 to 90 and y from -85 to 25 in board coordinates.
            const Vec2 local{90.0f * std::sin(t * 2.3f), -30.0f + 55.0f * std::cos(t * 3.1f)};
            const Vec2 root = board->LocalToRoot(local);
            // Each second has one press at phase 0, moves from 1 to 49, a lift at 50 and a pause
            // up to 59.
            const int phase = frame % 60;
            if (phase == 0)
                h.engine().PointerDown(root);
            else if (phase < 50)
                h.engine().PointerMove(root);
            else if (phase == 50)
                h.engine().PointerUp(root);
            h.Step();
        }
        ASSERT_TRUE(pm->finishFlag && !pm->startFlag) << "the play ended";
        liveScore = pm->score;
        liveClear = pm->clearPiece;
        wire = PlayRecord::ToBase64(PlaySession::Of(h.engine()).finishedPlayRecord);
    }
    EXPECT_GT(liveClear, 0) << "the finger cleared pieces";
    // Base64 turns three bytes into four characters, so 8192 characters correspond to 6144 bytes
    // of record.
    EXPECT_LT(wire.size(), 8192u) << "a busy play on the wire";
    RecordProperty("wire_bytes", static_cast<int>(wire.size()));
    auto bytes = PlayRecord::FromBase64(wire);
    ASSERT_TRUE(bytes.has_value());
    std::string error;
    auto record = PlayRecord::Decode(*bytes, &error);
    ASSERT_TRUE(record.has_value()) << error;
    // A second of the finger gives 51 events, so a play of 60 seconds gives about 3060; the limit
    // leaves some slack but would catch moves that were dropped or merged.
    EXPECT_GT(record->events.size(), 2500u) << "every event of the finger is in the record";
    const PlayVerify::Outcome out = PlayVerify::Replay(*record);
    EXPECT_TRUE(out.finished) << out.error;
    EXPECT_EQ(out.score, liveScore) << "the replay reaches the live play's score";
    EXPECT_EQ(out.clearPiece, liveClear);
}

// The fixed busy play as a record: its seed is the state seed 12 leaves.
PlayRecord::Record BusyPlay() {
    auto loaded = PuzzleReplay::LoadFile(std::string(GAME_TEST_FIXTURES) + "/replays/busy_play.txt", nullptr);
    // A function that returns a value cannot use the ASSERT macros, so a missing file is noted
    // here and an empty record is returned, without dereferencing the absent result.
    EXPECT_TRUE(loaded.has_value());
    PlayRecord::Record r = loaded ? loaded->record : PlayRecord::Record{};
    r.setup.seed = platform::RandomSource(12).State();
    return r;
}

TEST(PlayVerifyReplay, ReplaysOnSeveralThreadsAtOnceToOneOutcome) {
    const PlayRecord::Record r = BusyPlay();
    const PlayVerify::Outcome alone = PlayVerify::Replay(r);
    ASSERT_TRUE(alone.finished) << alone.error;
    EXPECT_GT(alone.score, 352380) << "past the score at frame 3,000";
    std::vector<PlayVerify::Outcome> outs(3);
    {
        // The replays share the record, which they read, while each thread writes to its own
        // element of outs. The vector has its full size before the threads start, so the captured
        // references stay valid, and all threads are joined before the results are read.
        std::vector<std::thread> threads;
        for (auto& o : outs) threads.emplace_back([&r, &o] { o = PlayVerify::Replay(r); });
        for (auto& t : threads) t.join();
    }
    for (const auto& o : outs) {
        // Different plays could end on one score, so the frame count and the state hash are
        // compared too.
        EXPECT_EQ(o.score, alone.score);
        EXPECT_EQ(o.clearPiece, alone.clearPiece);
        EXPECT_EQ(o.frames, alone.frames);
        EXPECT_EQ(o.stateHash, alone.stateHash);
    }
}

TEST(PlayVerifyReplay, AnEditedRecordNamesTheFrameWhereItLeavesTheHashes) {
    PlayRecord::Record r = BusyPlay();
    // The first replay runs with this interval to collect the hashes, which then become the
    // record's own. The replay after that must agree with them, which shows that a later
    // difference stems from the edit.
    r.hashEvery = 60;
    const PlayVerify::Outcome honest = PlayVerify::Replay(r);
    ASSERT_TRUE(honest.finished);
    r.hashes = honest.hashes;
    EXPECT_EQ(PlayVerify::Replay(r).firstDivergentFrame, std::nullopt) << "its own hashes agree";
    // One move a little off, in the play's second half.
    for (auto& e : r.events)
        if (e.frame >= 2000 && e.kind == PlayRecord::Kind::Move) {
            // Shifts the first move at or after frame 2000 and stops, so a single event differs
            // from the play that produced the hashes.
            e.x += 36;
            break;
        }
    const PlayVerify::Outcome edited = PlayVerify::Replay(r);
    ASSERT_TRUE(edited.firstDivergentFrame.has_value());
    // Hashes fall on frames 1979, 2039, 2099 and so on, and an edit shows at the first one after
    // it changes the state. A shifted move need not do that at once, so the upper limit allows
    // several intervals, up to the hash on frame 2399.
    EXPECT_GE(*edited.firstDivergentFrame, 2000 - 60);
    EXPECT_LT(*edited.firstDivergentFrame, 2400) << "named soon after the edit";
}

}  // namespace
