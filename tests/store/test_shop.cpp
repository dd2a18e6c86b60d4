// The shop dialog: its buttons reach the screen that opened it, the legal notice opens above it,
// closing runs the daily check once and removes the shop, and the tickets held follow the record
// (a video watched from the shop shows its ticket at once).
#include <gtest/gtest.h>

#include "platform/resources.h"
#include "store/dialog_setting_shop.h"
#include "store/store_fixture.h"
#include "store/store_texts.h"
#include "store/ticket_video_offer.h"

using store_test::StoreFixture;

namespace {

/// Stands where the home screen controller stands: counts what the shop asks of it, and makes the
/// real offer on the video button.
class TestShopHost : public platform::Component, public ShopHost {
  public:
    void OnTapMovieButton() override {
        ++movieTaps;
        OfferTicketVideo(VideoAdController::Find(), SoundManager::Find());
    }
    void FirstPlayCheck() override { ++dailyChecks; }
    int movieTaps = 0;
    int dailyChecks = 0;
};

class ShopTest : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        host = h.Find("TestCanvas")->AddComponent<TestShopHost>();
        platform::GameObject* o = platform::Game().Instantiate(DialogSettingShop::TEMPLATE);
        ASSERT_NE(o, nullptr) << "the shop template";
        EXPECT_EQ(o->name, "ShopingDialog(Clone)");
        shop = o->GetComponent<DialogSettingShop>();
        ASSERT_NE(shop, nullptr);
        shop->SetInitialize(sound, host);
        h.Step(20);
    }
    platform::GameObject* Button(const char* path) {
        platform::GameObject* b = shop->window->FindChild(path);
        EXPECT_NE(b, nullptr) << path;
        return b;
    }
    TestShopHost* host = nullptr;
    DialogSettingShop* shop = nullptr;
};

TEST_F(ShopTest, TheVideoButtonMakesTheOpenersOfferAndTheTicketShowsAtOnce) {
    EXPECT_EQ(shop->ticketCountText->text, "× 0");
    h.Tap(Button("VideoOffer/MovieButton"));
    EXPECT_EQ(host->movieTaps, 1) << "the home screen's offer";
    TapDialog("YesButton");
    h.Step(1);
    EXPECT_EQ(Tickets(), 1) << "a watched video's ticket";
    EXPECT_EQ(shop->ticketCountText->text, "× 1") << "the shop shows it";
    EXPECT_EQ(Messages(), std::vector<std::string>{StoreText::GRANTED});
}

TEST_F(ShopTest, TheNoticeOpensAboveTheShopWithTheLegalText) {
    h.Tap(Button("HoureiButton"));
    h.Step(20);
    std::vector<DialogSetting*> open = Dialogs();
    ASSERT_EQ(open.size(), 1u) << "the notice";
    DialogSetting* notice = open.front();
    EXPECT_EQ(notice->titleText->text, StoreText::HOUREI_TITLE);
    auto text = platform::Resources::LoadText(StoreText::HOUREI_RESOURCE);
    ASSERT_TRUE(text.has_value()) << "the document is a resource";
    EXPECT_FALSE(text->empty());
    EXPECT_EQ(notice->ScrollText->text, *text) << "the whole document scrolls";
    EXPECT_TRUE(notice->ScrollWindowObject->activeSelf());
    EXPECT_GT(notice->canvas->sortingOrder, shop->canvas->sortingOrder) << "drawn above the shop";
    // Closing the notice leaves the shop open.
    TapDialog("CloseButton");
    h.Step(20);
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_NE(h.Find("ShopingDialog(Clone)"), nullptr) << "the shop stays";
    EXPECT_EQ(host->dailyChecks, 0);
}

TEST_F(ShopTest, ClosingRunsTheDailyCheckOnceAndRemovesTheShop) {
    platform::GameObject* close = Button("CloseButton");
    h.Tap(close);
    h.Tap(close);  // a second tap while it closes
    EXPECT_EQ(host->dailyChecks, 1);
    EXPECT_TRUE(h.StepUntil([&] { return h.Find("ShopingDialog(Clone)") == nullptr; }, 60))
        << "the shop goes";
    EXPECT_EQ(host->dailyChecks, 1);
    EXPECT_EQ(host->movieTaps, 0);
}

TEST_F(ShopTest, AnOpenerThatHasGoneIsNotCalled) {
    platform::Destroy(host);
    h.Step(1);
    h.Tap(Button("VideoOffer/MovieButton"));
    EXPECT_TRUE(Dialogs().empty()) << "no offer without its opener";
    h.Tap(Button("CloseButton"));
    EXPECT_TRUE(h.StepUntil([&] { return h.Find("ShopingDialog(Clone)") == nullptr; }, 60))
        << "the shop still closes";
}

TEST_F(ShopTest, TheShopFitsANarrowScreen) {
    for (auto [w, hgt] : {std::pair{540, 960}, std::pair{540, 1170}}) {
        h.engine().SetScreenPixels(w, hgt);
        h.Step(1);
        const float screen = h.engine().screenSize().x;
        EXPECT_LE(shop->window->size().x, screen - 2 * 8 + 0.01f) << w << "x" << hgt;
        EXPECT_GE(shop->window->size().x, std::min(340.0f, screen - 16) - 0.01f) << w << "x" << hgt;
    }
}

}  // namespace
