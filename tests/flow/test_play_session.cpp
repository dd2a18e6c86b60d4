// The state that crosses scenes belongs to the running game: each engine has its own play session
// and resident set-up, so a new game (a new test) starts from the start values.
#include <gtest/gtest.h>

#include <string>

#include "flow/manager_scene.h"
#include "flow/play_session.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "record/save_data.h"
#include "support/harness.h"

namespace {

TEST(PlaySession, ANewGameStartsFromTheStartValues) {
    {
        test::Harness first;
        PlaySession& s = PlaySession::Current();
        EXPECT_EQ(&s, &PlaySession::Of(first.engine())) << "the current game's session";
        s.selectCharactorIndex = 3;
        s.baseScore = 300;
        s.comboMagnification = 1.5f;
        s.addScoreFlag = s.doubleScoreFlag = s.secondPlus = s.wildPlus = s.blokLess = true;
        s.SELECT_STORY_INDEX = 1002;
        s.gameEventID = 7;
        s.gameEventKind = 2;
        s.gameEventPlayingFlag = true;
        s.finishedPlay = PlayFigures{.score = 1234};
        SetFirstContentScene(first.engine(), "puzzle");
    }
    test::Harness second;
    const PlaySession& s = PlaySession::Current();
    EXPECT_EQ(s.selectCharactorIndex, 1) << "the first heroine";
    EXPECT_EQ(s.baseScore, 100);
    EXPECT_FLOAT_EQ(s.comboMagnification, 1.1f);
    EXPECT_FALSE(s.addScoreFlag || s.doubleScoreFlag || s.secondPlus || s.wildPlus || s.blokLess)
        << "no booster";
    EXPECT_EQ(s.SELECT_STORY_INDEX, 0) << "no story";
    EXPECT_EQ(s.gameEventID, 0);
    EXPECT_EQ(s.gameEventKind, 0);
    EXPECT_FALSE(s.gameEventPlayingFlag);
    EXPECT_FALSE(s.finishedPlay.has_value()) << "no play has finished in this game";
    EXPECT_EQ(second.engine().Service<ResidentSetup>().firstSceneName, "Logo") << "the first scene too";
}

TEST(PlaySession, TwoEnginesAliveAtOnceKeepTheirOwn) {
    test::Harness a;
    PlaySession::Of(a.engine()).selectCharactorIndex = 2;
    test::Harness b;
    EXPECT_EQ(PlaySession::Of(b.engine()).selectCharactorIndex, 1);
    PlaySession::Of(b.engine()).selectCharactorIndex = 3;
    EXPECT_EQ(PlaySession::Of(a.engine()).selectCharactorIndex, 2);
}

// The record, the settings, the data folder and the draws are the running game's too: a second
// game alive beside the first starts from nothing and leaves the first one's as they were.
TEST(RunningGame, TwoGamesAliveAtOnceShareNothing) {
    test::Harness a;
    const std::string folderA = platform::DataDirectory();
    SaveData::Instance().ticketCount = 7;
    platform::Prefs::SetInt("PP_HEART", 2);
    platform::Random().Seed(5);
    const uint32_t firstDraw = platform::Random().NextU32();
    platform::Random().Seed(5);
    {
        test::Harness b;
        EXPECT_NE(platform::DataDirectory(), folderA) << "its own data folder";
        EXPECT_EQ(SaveData::Instance().ticketCount, 0) << "its own record";
        EXPECT_EQ(platform::Prefs::GetInt("PP_HEART"), 0) << "its own settings";
        SaveData::Instance().ticketCount = 99;
        platform::Prefs::SetInt("PP_HEART", 4);
        for (int i = 0; i < 10; ++i) platform::Random().NextU32();
    }
    EXPECT_EQ(platform::DataDirectory(), folderA);
    EXPECT_EQ(SaveData::Instance().ticketCount, 7);
    EXPECT_EQ(platform::Prefs::GetInt("PP_HEART"), 2);
    EXPECT_EQ(platform::Random().NextU32(), firstDraw) << "the other game's draws took none of this one's";
}

}  // namespace
