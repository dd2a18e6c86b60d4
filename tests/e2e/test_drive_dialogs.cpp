// The `dialog` steps of --drive against dialogs that open and close one after the other, and the
// dump's list of dialogs.
#include <gtest/gtest.h>

#include <string>

#include "app/drive.h"
#include "home/icon_manager.h"
#include "platform/engine.h"
#include "sound/sound_manager.h"
#include "support/harness.h"
#include "ui/dialog_setting.h"

using namespace platform;

namespace {

class DriveDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        h.BootGame("Gallery");
        ASSERT_TRUE(h.StepUntil([] { return SoundManager::Find() != nullptr; }, 30));
    }
    DialogSetting* Open() {
        auto* d = Game().Instantiate("Common/Dialog/BasicDialog")->GetComponent<DialogSetting>();
        d->SetInitialize(SoundManager::Find());
        return d;
    }
    /// Runs the script from the drawing hook, as the game does, until it is over.
    drive::Driver& Run(const std::string& text) {
        std::string error;
        auto script = drive::Parse(text, "drive.txt", &error);
        EXPECT_TRUE(script.has_value()) << error;
        driver_.emplace(h.engine(), std::move(*script), drive::Driver::Hooks{});
        h.engine().onRender = [this] {
            if (!driver_->done()) driver_->Frame();
        };
        EXPECT_TRUE(h.StepUntil([this] { return driver_->done(); }, 3000)) << "the script ends";
        h.engine().onRender = nullptr;
        return *driver_;
    }

    test::Harness h;
    std::optional<drive::Driver> driver_;
};

// Dialogs open at once, one over the other, and a dialog opened by the close of the one before
// while that one still closes: every step taps its own dialog's button once that button would
// take the tap (not while the dialog above still closes over it, nor while it opens).
TEST_F(DriveDialogs, ConsecutiveStepsEachAnswerTheirDialogRightAfterTheyOpen) {
    int closed[4] = {0, 0, 0, 0};
    Open()->SetCloseDialog("下", "先に開いた", [&] {
        ++closed[1];
        Open()->SetYesNoDialog("次", "閉じたときに開く", {}, [&] { ++closed[2]; });
    });
    Open()->SetCloseDialog("上", "後から開いた", [&] { ++closed[0]; });
    drive::Driver& d = Run("dialog close\ndialog close\ndialog no\n");
    EXPECT_FALSE(d.failed()) << d.error();
    EXPECT_EQ(closed[0], 1) << "the top one";
    EXPECT_EQ(closed[1], 1) << "the one below, while the top one still closed";
    EXPECT_EQ(closed[2], 1) << "the one its close opened";
    ASSERT_TRUE(h.StepUntil([&] { return OpenDialogs(h.engine()).empty(); }, 60));
}

// A close button that never takes a tap fails the step (and so the run) instead of passing by.
TEST_F(DriveDialogs, ACloseButtonThatTakesNoTapFailsTheStep) {
    DialogSetting* d = Open();
    int closed = 0;
    d->SetCloseDialog("おしらせ", "閉じられません", [&] { ++closed; });
    d->closeButtonObject->GetComponent<Button>()->interactable = false;
    drive::Driver& run = Run("dialog close\n");
    EXPECT_TRUE(run.failed());
    EXPECT_NE(run.error().find("drive.txt:1: the CloseButton of \"BasicDialog(Clone)\" takes no tap"),
              std::string::npos)
        << run.error();
    EXPECT_EQ(closed, 0);
}

// The icon list's rows are made from a dialog template too; the dump names the dialog only.
TEST_F(DriveDialogs, TheDumpListsDialogsNotTheRowsOfTheirLists) {
    ASSERT_NE(OpenIconDialog(SoundManager::Find()), nullptr);
    h.Step(30);
    auto dump = drive::GameDump(h.engine(), {});
    ASSERT_TRUE(dump["dialogs"].is_array());
    EXPECT_EQ(dump["dialogs"], nlohmann::ordered_json::array({"IconDialog(Clone)"}))
        << dump["dialogs"].dump();
}

}  // namespace
