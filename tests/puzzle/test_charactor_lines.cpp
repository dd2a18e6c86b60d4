// The heroine's lines: the lines files and their reader, which lines she may say where and when,
// the gates of each situation, the finish rule, and the typing in step with her voice.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "puzzle/puzzle_charactor_controller.h"
#include "sound/sound_manager.h"
#include "support/harness.h"
#include "tables/message_set.h"

using namespace platform;
using MT = MessageKind::MessageType;

namespace {

const std::string kHeader = "list\tstage\tthreshold\tvoice\tanimation\tmessage\treading\n";

TEST(MessageSetFile, ReadsEveryColumnIntoItsList) {
    // The sample also covers a comment ahead of the header, a row ending in \r\n, and "-" for a
    // line without animation.
    const std::string text = "# a comment\n" + kHeader +
                             "puzzleStart\tAll\t0\ta_start\tFaceId=2 PoseId=3\tはじめよう！\tはじめよう！\n"
                             "popBomb\tSchool_Gym\t500\ta_bomb\t-\tボム！\tぼむ！\r\n"
                             "other\tAll\t0\ta_other\tMouthId=1\tやあ\tやあ\n";
    std::string error;
    std::vector<message_set::VoiceRow> voices;
    auto set = message_set::Parse(text, "x.tsv", &error, &voices);
    ASSERT_TRUE(set) << error;
    // Sizes are asserted before indexing throughout, so a row that went to the wrong list ends the
    // test instead of reading past the end of a vector.
    ASSERT_EQ(set->puzzleStart.size(), 1u);
    const MessageKind& start = set->puzzleStart[0];
    EXPECT_EQ(start.message, "はじめよう！");
    EXPECT_EQ(start.voiceFileName, "a_start");
    // The field "FaceId=2 PoseId=3" is split at the space into two settings that keep their
    // written order.
    ASSERT_EQ(start.animationSetting.size(), 2u);
    EXPECT_EQ(start.animationSetting[1].paramaterName, "PoseId");
    EXPECT_EQ(start.animationSetting[1].paramaterNum, 3);
    ASSERT_EQ(set->popBomb.size(), 1u);
    EXPECT_EQ(set->popBomb[0].stageType, StageType::School_Gym);
    EXPECT_EQ(set->popBomb[0].lovePointFlag, 500);
    // "-" is the explicit way to say no animation; leaving the field blank is an error, as the
    // malformed rows show.
    EXPECT_TRUE(set->popBomb[0].animationSetting.empty());
    ASSERT_EQ(set->AllList().size(), 3u);
    EXPECT_EQ(set->AllList()[2].voiceFileName, "a_other") << "AllList keeps the lists' order";
    // The optional fourth argument receives one entry per row in file order. The reading is kept
    // apart from the message: this row displays ボム！ but reads ぼむ！, and the comparison would fail
    // if the \r stayed attached.
    ASSERT_EQ(voices.size(), 3u);
    EXPECT_EQ(voices[1].reading, "ぼむ！");
}

TEST(MessageSetFile, AMalformedRowNamesItsFileAndLine) {
    struct Case {
        std::string row;
        // Only a part of the message, looked up with find, so the wording around it may change.
        const char* reason;
    } cases[] = {
        {"puzzleBegin\tAll\t0\tv\t-\tm\tr", "unknown list"},
        {"puzzleStart\tSchool_Pool\t0\tv\t-\tm\tr", "unknown stage"},
        {"puzzleStart\tAll\t-5\tv\t-\tm\tr", "not a score"},
        {"puzzleStart\tAll\tten\tv\t-\tm\tr", "not a score"},
        {"puzzleStart\tAll\t0\t../../etc/passwd\t-\tm\tr", "not a clip name"},
        {"puzzleStart\tAll\t0\tv\tFaceId\tm\tr", "NAME=NUMBER"},
        {"puzzleStart\tAll\t0\tv\t\tm\tr", "animation is empty"},
        {"puzzleStart\tAll\t0\tv\t-\t\tr", "message is empty"},
        {"puzzleStart\tAll\t0\tv\t-\tm\t", "reading is empty"},
        {"puzzleStart\tAll\t0\tv\t-\tm", "expected 7 fields"},
        {"puzzleStart\tAll\t0\tfirst\t-\tm\tr", "used on line 2 too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::string error;
        auto set = message_set::Parse(kHeader + "other\tAll\t0\tfirst\t-\tm\tr\n" + c.row + "\n", "lines.tsv",
                                      &error);
        EXPECT_FALSE(set);
        // rfind with position 0 can match only at the start, so this checks that the error begins
        // with the location.
        EXPECT_EQ(error.rfind("lines.tsv:3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(message_set::Parse("list\tstage\n", "h.tsv", &error));
    EXPECT_NE(error.find("h.tsv:1: expected the header"), std::string::npos) << error;
}

// The shipped sets: every heroine has lines in every situation, some that only unlock later and
// some bound to a stage, and a voice clip was generated for each line.
TEST(MessageSetFile, TheShippedSetsAreCompleteAndVoiced) {
    platform::Engine engine;  // the lines a running game read
    for (int chara = 1; chara <= 3; ++chara) {
        SCOPED_TRACE(chara);
        MessageSet set = message_set::ForHeroine(chara);
        // These two gather over all lists of one heroine, since a locked or stage-bound line
        // somewhere in her set is enough. The flag "always" below starts afresh for each list,
        // because every situation needs its own.
        bool locked = false, staged = false;
        for (const std::string& name : message_set::ListNames()) {
            const auto* list = message_set::List(set, name);
            ASSERT_NE(list, nullptr);
            EXPECT_GE(list->size(), 3u) << name;
            // A line with threshold 0 and stage All is eligible at any score on any stage. A list
            // lacking one could leave a new player with silence in that situation.
            bool always = false;
            for (const MessageKind& m : *list) {
                always = always || (m.lovePointFlag == 0 && m.stageType == StageType::All);
                locked = locked || m.lovePointFlag > 0;
                staged = staged || m.stageType != StageType::All;
                // Resolve returns an empty path when no search root holds the file.
                EXPECT_FALSE(Resources::Resolve("Audio/Voice/" + m.voiceFileName + ".wav").empty())
                    << "no voice for " << m.voiceFileName;
            }
            EXPECT_TRUE(always) << name << " has a line for a new player on any stage";
        }
        EXPECT_TRUE(locked);
        EXPECT_TRUE(staged);
    }
    // Numbers on either side of 1 to 3 give an empty set, not an error.
    EXPECT_TRUE(message_set::ForHeroine(0).AllList().empty());
    EXPECT_TRUE(message_set::ForHeroine(4).AllList().empty());
}

// A voice fixture: a loud tone, a silent clip and a missing name, under a resource root of its own.
class LinesTest : public ::testing::Test {
  protected:
    // Writes the clips and registers their folder before the game boots, then builds a heroine
    // with a message box by hand, so the tests need no scene. The t_missing clip is deliberately
    // never written.
    void SetUp() override {
        AudioClip loud;
        loud.sampleRate = 22050;
        loud.channels = 1;
        for (int i = 0; i < 11025; ++i)  // 0.5 s
            loud.samples.push_back(0.5f *
                                   static_cast<float>(std::sin(2.0 * 3.14159265 * 220.0 * i / 22050.0)));
        // Copied from the loud clip so that both last 11025 / 22050 = 0.5 s and differ in loudness
        // only.
        AudioClip quiet = loud;
        std::fill(quiet.samples.begin(), quiet.samples.end(), 0.0f);
        const std::string folder = dir.path() + "/Audio/Voice";
        MakeDirectories(folder);
        WriteWholeFileAtomic(folder + "/t_loud.wav", EncodeWav16(loud));
        WriteWholeFileAtomic(folder + "/t_quiet.wav", EncodeWav16(quiet));
        Resources::AddSearchRoot(dir.path());

        h.BootGame();
        h.Step(2);
        GameObject* o = h.engine().CreateObject("Heroine");
        box = h.engine().CreateObject("Box", o);
        text = box->AddComponent<Text>();
        // Starts hidden, so an active box in a test means that a line opened it.
        box->SetActive(false);
        c = o->AddComponent<PuzzleCharactorController>();
        c->puzzleScene = false;
        c->messageBox = box;
        c->messageText = text;
        // The component gets its first frame before the message set and heroine are replaced, so
        // nothing it does in that frame can overwrite them.
        h.Step();
        c->rupinaMessageSet = MessageSet{};
        c->chara = 1;
    }

    // The default message has 20 kana, about twice what a loud half-second voice can type, so
    // typing stops because the voice ends and not because the text runs out.
    static MessageKind Line(const std::string& voice, int threshold = 0, StageType stage = StageType::All,
                            const std::string& message = "あいうえおかきくけこさしすせそたちつてと") {
        MessageKind m;
        m.message = message;
        m.voiceFileName = voice;
        m.lovePointFlag = threshold;
        m.stageType = stage;
        return m;
    }
    // Counts the lines started by `n` calls of the situation.
    int Said(MT type, int n) {
        int said = 0;
        for (int i = 0; i < n; ++i) {
            c->voiceText(type);
            // Checked without a step in between: a line counts as started only if the box is in
            // use and already holds a character right after the call.
            const bool started = c->CheckDispMessage() && text->text.size() > 0;
            said += started ? 1 : 0;
            // Lets the line finish before the next call, up to 600 frames or 10 s, so no call
            // meets a line that is still being said.
            h.StepUntil([&] { return !c->CheckDispMessage(); }, 600);
        }
        return said;
    }
    size_t Shown() const { return text->text.size() / 3; }  // the fixture's kana are 3 bytes each

    // Declared before the harness, and members are destroyed in reverse order, so the clip files
    // outlast the game that plays them.
    test::TempDir dir;
    test::Harness h;
    GameObject* box = nullptr;
    Text* text = nullptr;
    PuzzleCharactorController* c = nullptr;
};

TEST_F(LinesTest, ThresholdsAndStagesDecideWhichLinesAreEligible) {
    const std::vector<MessageKind> list = {Line("a", 0), Line("b", 100), Line("c", 0, StageType::School_Gym)};
    c->sumScore = 0;
    c->playStageType = StageType::School_Library;
    auto eligible = c->getMessageKinds(list);
    ASSERT_EQ(eligible.size(), 1u) << "at score 0 only threshold-0 lines, and no line of another stage";
    EXPECT_EQ(eligible[0].voiceFileName, "a");
    // At 100 in the gym all three qualify: "a" needs nothing, "b" needs 100 or more, and "c" needs
    // that stage.
    c->sumScore = 100;
    c->playStageType = StageType::School_Gym;
    EXPECT_EQ(c->getMessageKinds(list).size(), 3u) << "a threshold is reached at exactly its score";

    // The home screen takes only lines of any stage, whatever the last play's stage was.
    c->rupinaMessageSet.other = {Line("t_loud", 0, StageType::School_Gym)};
    // The stage is made to match the line on purpose. The line would be eligible during a play
    // there, so only the home screen's own rule can keep it back.
    c->playStageType = StageType::School_Gym;
    c->SetSelectMenuVoiceText(true);
    EXPECT_FALSE(c->CheckDispMessage()) << "a stage-bound line is never said on the home screen";
    c->rupinaMessageSet.other.push_back(Line("t_loud"));
    c->SetSelectMenuVoiceText(true);
    ASSERT_TRUE(c->CheckDispMessage());
    EXPECT_EQ(c->lastLine()->voiceFileName, "t_loud");
    EXPECT_EQ(c->lastLine()->stageType, StageType::All);
}

TEST_F(LinesTest, GatesSayEachSituationAsOftenAsItShould) {
    MessageSet& s = c->rupinaMessageSet;
    // Each list holds a single line that is always eligible, so any silence below comes from the
    // random gate and not from an empty choice.
    s.deleteMarkBest = s.deleteMarkGreat = s.popBlocker =
        s.popBomb = {Line("t_loud", 0, StageType::All, "あ")};
    constexpr int kCalls = 240;
    const int marks = Said(MT::DeleteMark, kCalls);
    // Of 240 calls about 40 should speak; 16 to 64 are accepted, wide enough for chance yet well
    // clear of one in two. For the blockers the middle is 120 and the accepted range 86 to 154.
    EXPECT_GT(marks, kCalls / 6 - 25) << "about one time in six";
    EXPECT_LT(marks, kCalls / 6 + 25);
    const int blockers = Said(MT::PopBlocker, kCalls);
    EXPECT_GT(blockers, kCalls / 2 - 35) << "about one time in two";
    EXPECT_LT(blockers, kCalls / 2 + 35);
    EXPECT_EQ(Said(MT::DeleteGreat, 20), 20) << "always";
    EXPECT_EQ(Said(MT::PopBomb, 20), 20);
}

TEST_F(LinesTest, TheIdleLineNeverInterruptsAndOtherLinesDo) {
    MessageSet& s = c->rupinaMessageSet;
    s.popBomb = {Line("t_loud", 0, StageType::All, "ぼむだよ")};
    s.waitRandom = {Line("t_quiet", 0, StageType::All, "まってる")};
    s.deleteMarkGreat = {Line("t_loud", 0, StageType::All, "すごい")};
    c->voiceText(MT::PopBomb);
    // Three frames are 0.05 s, so the half-second bomb voice is still playing when the idle line
    // is asked for.
    h.Step(3);
    c->voiceText(MT::WaitRandom);
    h.Step(3);
    EXPECT_EQ(c->lastLine()->message, "ぼむだよ") << "the idle line waits for silence";
    EXPECT_EQ(text->text.rfind("ぼ", 0), 0u);
    c->voiceText(MT::DeleteGreat);
    h.Step(1);
    EXPECT_EQ(c->lastLine()->message, "すごい") << "a clear interrupts the line being typed";
    EXPECT_EQ(text->text.rfind("す", 0), 0u) << "the box is reused for the new line";
    ASSERT_TRUE(h.StepUntil([&] { return !c->CheckDispMessage(); }, 600));
    // Follows the wait for the box to close. The same call that was ignored earlier now succeeds,
    // which shows that silence was the missing condition.
    c->voiceText(MT::WaitRandom);
    EXPECT_EQ(c->lastLine()->message, "まってる") << "in silence the idle line is said";
}

TEST_F(LinesTest, AfterTheFinishLineNothingMoreIsSaid) {
    MessageSet& s = c->rupinaMessageSet;
    s.puzzleFinish = {Line("t_loud", 0, StageType::All, "おしまい")};
    // The other lists share a different text, so any later line that got through would show up in
    // lastLine.
    s.popBomb = s.deleteMarkAll = s.positiveHappening = {Line("t_loud", 0, StageType::All, "まだ")};
    c->voiceText(MT::FinishPuzzle);
    EXPECT_TRUE(c->finishFlag);
    for (MT later : {MT::PopBomb, MT::DeleteAll, MT::PositiveHappening, MT::FinishPuzzle})
        c->voiceText(later);
    EXPECT_EQ(c->lastLine()->message, "おしまい");
}

TEST_F(LinesTest, AHeroineOutsideOneToThreeSaysNothing) {
    // lastLine is still null here only because the fixture is new and no line has been said; a
    // valid heroine must not speak earlier in this test.
    for (int chara : {0, 4, -1}) {
        c->chara = chara;
        c->voiceText(MT::StartPuzzle);
        c->SetSelectMenuVoiceText(false);
        EXPECT_EQ(c->lastLine(), nullptr) << chara;
        EXPECT_FALSE(box->activeSelf());
    }
}

// The text grows one character every 0.05 s while the voice is loud, one every 0.15 s while it is
// silent, stops with the voice, and the box closes a second later; a missing voice shows the box
// empty for that second.
TEST_F(LinesTest, TypingFollowsTheVoice) {
    struct Case {
        const char* voice;
        // A loud voice types about 0.5 / 0.05 = 10 characters and a silent one about 0.5 / 0.15 =
        // 3, plus the one shown at the start. The ranges leave one character or so for frame
        // timing.
        size_t lowest, highest;  // characters shown when the 0.5 s voice has ended
    } cases[] = {{"t_loud", 9, 11}, {"t_quiet", 3, 5}, {"t_missing", 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.voice);
        c->rupinaMessageSet.popBomb = {Line(k.voice)};
        c->voiceText(MT::PopBomb);
        // Holds for the missing voice too: the line counts as being displayed although its box
        // stays empty.
        ASSERT_TRUE(c->CheckDispMessage());
        EXPECT_TRUE(box->activeSelf());
        h.Step(36);  // 0.6 s: the voice has ended
        EXPECT_GE(Shown(), k.lowest);
        EXPECT_LE(Shown(), k.highest);
        const size_t shown = Shown();
        // 36 + 20 = 56 frames, or 0.93 s, is still within the one second a box without a voice
        // stays open. A longer wait here would fail the t_missing case.
        h.Step(20);
        EXPECT_EQ(Shown(), shown) << "nothing is typed once the voice has ended";
        EXPECT_TRUE(box->activeSelf());
        // With a voice the box closes at 0.5 + 1 = 1.5 s, frame 90, which is 34 frames from here
        // and inside the limit of 60.
        ASSERT_TRUE(h.StepUntil([&] { return !box->activeSelf(); }, 60)) << "the box closes a second later";
        EXPECT_TRUE(text->text.empty());
        EXPECT_FALSE(c->CheckDispMessage());
    }
}

}  // namespace
