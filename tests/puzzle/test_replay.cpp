// Replays: the line format and its errors, recording a live play and playing it back, and the
// program's flags.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "flow/scene_change_manager.h"
#include "platform/files.h"
#include "puzzle/replay.h"
#include "puzzle_fixture.h"
#include "tables/const.h"

using namespace puzzletest;

namespace {

TEST(PuzzleReplayFormat, ReadsLinesCommentsAndBlankLines) {
    // A null error pointer is accepted here. The text covers a comment line, a blank line, a
    // trailing comment, leading spaces and an exponent, so three events must come out of five
    // lines.
    auto events = PuzzleReplay::Parse(
        "# a play\n\n130 down -90 -70.5\n131 move -60.25 -70.5  # toward the next\n  132 up 1e1 -3\n",
        "r.txt", nullptr);
    ASSERT_TRUE(events.has_value());
    ASSERT_EQ(events->size(), 3u);
    // The coordinates are values a float holds exactly (-70.5, -60.25, 1e1 as 10), so comparing
    // whole events with == needs no tolerance.
    EXPECT_EQ((*events)[0], (PuzzleReplay::Event{130, PuzzleReplay::Kind::Down, -90, -70.5f}));
    EXPECT_EQ((*events)[1], (PuzzleReplay::Event{131, PuzzleReplay::Kind::Move, -60.25f, -70.5f}));
    EXPECT_EQ((*events)[2], (PuzzleReplay::Event{132, PuzzleReplay::Kind::Up, 10, -3}));
    auto again = PuzzleReplay::Parse(PuzzleReplay::Format(*events), "r2.txt", nullptr);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *events) << "what is written reads back the same";
}

TEST(PuzzleReplayFormat, UnreadableLinesAreNamedByLine) {
    const std::pair<const char*, const char*> bad[] = {
        {"1 down 0 0\nx down 0 0\n", "r.txt:2: FRAME"},
        {"1 press 0 0\n", "r.txt:1: expected down, move or up"},
        {"1 down 0\n", "r.txt:1: expected"},
        {"1 down 0 0 0\n", "r.txt:1: expected"},
        {"1 down zero 0\n", "r.txt:1: X"},
        {"1 down 0 nan\n", "r.txt:1: Y"},
        {"-1 down 0 0\n", "r.txt:1: FRAME"},
        {"5 down 0 0\n\n# c\n4 up 0 0\n", "r.txt:4: frame 4 comes before"},
    };
    for (const auto& [text, message] : bad) {
        std::string error;
        EXPECT_FALSE(PuzzleReplay::Parse(text, "r.txt", &error).has_value()) << text;
        // rfind with position 0 can match only at the very start, so this is a prefix test; the
        // rest of the message is free to change.
        EXPECT_EQ(error.rfind(message, 0), 0u) << text << " gave: " << error;
    }
}

// Plays a few chains by looking at the board: two resting neighbours of the same colour.
void PlayByHand(test::Harness& h, PuzzleReplay::Session& s, int chains) {
    PuzzleManager* pm = PuzzleManager::Current();
    for (int n = 0; n < chains; ++n) {
        // No chain is started while pieces are still being created. The result is not checked:
        // after 120 frames the round goes on with the board as it stands.
        h.StepUntil([&] { return !pm->isCreatePiece; }, 120);
        h.Step(20);
        s.AfterFrame(h.engine());
        GameObject* a = nullptr;
        GameObject* b = nullptr;
        for (const auto& p : pm->puzzleBoard->children())
            for (const auto& q : pm->puzzleBoard->children()) {
                // The first matching pair in child order is kept and later pairs are skipped, so
                // the choice depends on the board alone.
                if (a != nullptr || p == q || p->tag != "puzzle" || q->tag != "puzzle") continue;
                Vec2 d = q->localPosition() - p->localPosition();
                // Neighbours are at most 37 apart across and 36 up or down. Pairs less than 1
                // apart in height are left out, so a chosen link always leads to a higher or lower
                // piece.
                if (std::fabs(d.x) > 37 || std::fabs(d.y) > 36 || std::fabs(d.y) < 1) continue;
                // Without this check substr would be given npos for a name with no underscore and
                // throw.
                if (p->name.find('_') == std::string::npos || q->name.find('_') == std::string::npos)
                    continue;
                // The part from the underscore on is compared, so Heart_Red and Flower_Red match
                // through "_Red" although their first parts differ.
                if (p->name.substr(p->name.find('_')) == q->name.substr(q->name.find('_')))
                    a = p.get(), b = q.get();
            }
        // A board with no such pair costs the round but sends no events, so fewer chains than
        // asked for may be played.
        if (a == nullptr) continue;
        // Input goes through the session, which is what records it. A step after each event gives
        // the four events of a chain a frame of their own.
        s.Pointer(h.engine(), PuzzleReplay::Kind::Down, a->position());
        h.Step();
        s.Pointer(h.engine(), PuzzleReplay::Kind::Move, Vec2::Lerp(a->position(), b->position(), 0.6f));
        h.Step();
        s.Pointer(h.engine(), PuzzleReplay::Kind::Move, b->position());
        h.Step();
        s.Pointer(h.engine(), PuzzleReplay::Kind::Up, b->position());
        h.Step();
    }
    // Gives the last clear time to play out before the caller takes its dump.
    h.Step(200);
}

std::string Replay(const std::vector<PuzzleReplay::Event>& events, int frames) {
    // The options must equal those of the live play in ARecordedPlayReplaysToTheSameState; another
    // value could deal another board, and the recorded positions would then hit other pieces.
    test::Harness h(test::Harness::Options{true, 11, 540, 960});
    PuzzleReplay::Session s;
    s.SetEvents(events);
    h.BootGame("puzzle");
    for (int i = 0; i < frames; ++i) {
        h.Step();
        // Called after every single step, because events are tied to frame numbers; stepping
        // several frames at once could miss the frame an event names.
        s.AfterFrame(h.engine());
    }
    EXPECT_TRUE(s.replayDone()) << "every event was played";
    // The session records during a replay too, so comparing both lists checks frame, kind and
    // position of every event.
    EXPECT_EQ(s.recorded(), events) << "events reach the game in the frames they name";
    // The dump takes no argument and reads the running game, so it has to be made while the
    // harness is still alive.
    return PuzzleReplay::Dump().dump();
}

TEST(PuzzleReplaySession, ARecordedPlayReplaysToTheSameState) {
    std::vector<PuzzleReplay::Event> recorded;
    std::string live;
    int frames = 0;
    {
        // The inner scope ends the live game before Replay builds a harness of its own; only the
        // events, the dump and the frame count outlive it.
        test::Harness h(test::Harness::Options{true, 11, 540, 960});
        PuzzleReplay::Session s;
        h.BootGame("puzzle");
        ASSERT_TRUE(h.StepUntil([] { return PuzzleManager::Current()->startFlag; }, 200));
        PlayByHand(h, s, 6);
        recorded = s.recorded();
        live = PuzzleReplay::Dump().dump();
        // Replay steps this many frames, so that both dumps are taken at the same point of the
        // play. The dump holds running values such as the clock, which a different length would
        // change.
        frames = static_cast<int>(h.engine().time().frameCount);
    }
    // A chain is four events, so 8 means at least two chains were found; otherwise equal dumps
    // would prove little.
    ASSERT_GE(recorded.size(), 8u) << "the hand play made chains";
    EXPECT_NE(live.find("\"score\":"), std::string::npos);
    // The comma makes the search match a score of exactly 0.
    EXPECT_EQ(live.find("\"score\":0,"), std::string::npos) << "the hand play scored";
    const std::string first = Replay(recorded, frames);
    const std::string second = Replay(recorded, frames);
    EXPECT_EQ(first, live) << "the replay reaches the state of the live play";
    EXPECT_EQ(second, first) << "a replay played twice gives the same dump";
}

TEST(PuzzleReplayProgram, TheGameReplaysAFileTwiceToTheSameDumpAndRefusesABadOne) {
    test::TempDir dir;
    const std::string game = std::string(GAME_BINARY_DIR) + "/game";
    const std::string replay = dir.path() + "/play.txt";
    {
        std::ofstream f(replay);
        f << "# a few taps and slides on the board\n";
        for (int i = 0; i < 6; ++i) {
            // Taps start at frames 140, 180 and so on to 340. The last event falls in frame 343,
            // well inside the 500 frames of the run.
            const int base = 140 + i * 40;
            // The six columns are each used once; the row wraps, so column 5 starts at row 0
            // again.
            const float x = PuzzleConst::ColumnX(i), y = RowY(i % 5);
            f << base << " down " << x << " " << y << "\n"
              << base + 1 << " move " << x << " " << y + 22 << "\n"
              << base + 2 << " move " << x << " " << y + 35 << "\n"
              << base + 3 << " up " << x << " " << y + 35 << "\n";
        }
    }
    auto run = [&](const std::string& out, const std::string& extra) {
        // Both runs share seed, replay and data directory, so the second starts with whatever the
        // first saved there and must still give the same dump.
        const std::string cmd =
            "'" + game + "' --headless --scene puzzle --seed 5 --frames 500 --data-dir '" + dir.path() +
            "/data' --replay '" + replay + "' --dump-json '" + out + "' " + extra + " > /dev/null 2>&1";
        return std::system(cmd.c_str());
    };
    // Only the first run records, so the comparison below also shows that recording does not alter
    // the play.
    ASSERT_EQ(run(dir.path() + "/a.json", "--record '" + dir.path() + "/rec.txt'"), 0);
    ASSERT_EQ(run(dir.path() + "/b.json", ""), 0);
    auto a = platform::ReadWholeFile(dir.path() + "/a.json");
    auto b = platform::ReadWholeFile(dir.path() + "/b.json");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b) << "the same replay gives the same dump";
    // The quotes are part of each key, so "score" is not satisfied by "addScore". The spellings
    // must match the dump as written.
    for (const char* key : {"\"score\"", "\"addScore\"", "\"maxCombo\"", "\"clearPiece\"", "\"bomUseCount\"",
                            "\"blockerVanishCount\"", "\"tikectCount\"", "\"nowSeconds\"", "\"seconds\"",
                            "\"heart\"", "\"_FillAmount\"", "\"startFlag\"", "\"finishFlag\"",
                            "\"pieceChain\"", "\"formBonus\"", "\"board\"", "\"name\"", "\"tag\""})
        EXPECT_NE(a->find(key), std::string::npos) << key << " is in the dump";
    auto rec = platform::ReadWholeFile(dir.path() + "/rec.txt");
    ASSERT_TRUE(rec.has_value());
    auto events = PuzzleReplay::Parse(*rec, "rec.txt", nullptr);
    ASSERT_TRUE(events.has_value()) << "the recording reads back";
    // Six taps of four events each: down, two moves and up.
    EXPECT_EQ(events->size(), 24u) << "every event was recorded";
    {
        // Opening the stream again empties the file, and the scope closes it so that its text is
        // written out before the program reads it.
        std::ofstream f(replay);
        f << "140 down 0 0\n141 wiggle 0 0\n";
    }
    // Standard output goes to the file first and the error stream is then joined to it, so the
    // message is caught on either one.
    const std::string cmd = "'" + game + "' --headless --scene puzzle --replay '" + replay +
                            "' --data-dir '" + dir.path() + "/data' > '" + dir.path() + "/err.txt' 2>&1";
    EXPECT_NE(std::system(cmd.c_str()), 0) << "an unreadable replay stops the run";
    auto err = platform::ReadWholeFile(dir.path() + "/err.txt");
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find(":2:"), std::string::npos) << "the message names the line: " << *err;
}

}  // namespace

namespace {

// The board's pieces in child order once the fresh fill has come to rest.
std::vector<std::string> FreshBoard(test::Harness& h) {
    // Until a wipe has brought the scene in there may be no manager, hence the null test and the
    // long limit. EXPECT is used because ASSERT cannot return from a function that yields a value.
    EXPECT_TRUE(h.StepUntil(
        [] { return PuzzleManager::Current() != nullptr && PuzzleManager::Current()->startFlag; }, 900));
    h.Step(30);
    std::vector<std::string> names;
    // If the scene never came up, an empty list is returned and the caller's size check fails
    // instead of the test crashing.
    if (PuzzleManager* pm = PuzzleManager::Current())
        for (const auto& c : pm->puzzleBoard->children()) names.push_back(c->name);
    return names;
}

TEST(PuzzleReplaySeed, APlayEnteredThroughAWipeHasTheBoardOfOneOpenedDirectly) {
    std::vector<std::string> direct, wiped;
    {
        test::Harness h(test::Harness::Options{true, 42, 540, 960});
        h.BootGame("puzzle");
        direct = FreshBoard(h);
    }
    {
        test::Harness h(test::Harness::Options{true, 42, 540, 960});
        // A nearly empty scene to start from, registered before BootGame asks for it by name.
        h.engine().RegisterScene("Before",
                                 [](platform::Scene&) { platform::Game().CreateObject("BeforeRoot"); });
        h.BootGame("Before");
        h.Step(5);
        auto* manager = h.Find("Manager")->GetComponent<SceneChangeManager>();
        ASSERT_NE(manager, nullptr);
        // Both looks are set before ChangeScene starts the change, and they differ so that two
        // kinds of wipe are covered.
        manager->feedOutChange = Const::SCENE_CHANGE::RADIAL90;
        manager->feedInChange = Const::SCENE_CHANGE::RADIAL360;
        manager->ChangeScene("puzzle");
        wiped = FreshBoard(h);
    }
    // A full board is 6 columns of 5. Checking the size first keeps two empty lists from passing
    // as equal.
    ASSERT_EQ(direct.size(), 30u);
    EXPECT_EQ(wiped, direct) << "the wipes' looks take nothing from the play's random source";
}

}  // namespace
