/*
 * Plays simulated ads and a consent form over a small game scene and checks where clicks go, what
 * is paid and what gets painted. Two clocks run side by side: view.Tick moves the overlay's
 * countdowns, while Settle moves now_, which the shared services read, and has them deliver their
 * callbacks. A test therefore ticks or clicks first, settles, and only then reads the counters.
 * Some tests also route the view's commands through Keep, which records each line before running
 * it, so the order of the player's actions can be compared as text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "ad_services/consent_service.h"
#include "ad_services/primary_network.h"
#include "ad_services/secondary_network.h"
#include "frontend/frontend_fixture.h"
#include "frontend/views/ad_view.h"
#include "frontend/views/game_view.h"
#include "scenes/scene_kit.h"

namespace haul::frontend {
namespace {

using namespace haul::frontend::testing;
using sim::AdFormat;

// Averages the two edges of each axis, so a rect at 480, 670 of size 320 by 50 gives 640, 695.
Vec2 Middle(const Rect& r) {
    return {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
}

// The three simulated networks on a clock the test moves, with one game button underneath.
class AdViewTest : public WorldTest {
  protected:
    // The services are process-wide objects shared by the tests, so each test gives them its own
    // clock and clears what an earlier one left before the scene boots.
    void SetUp() override {
        WorldTest::SetUp();
        for (sim::SimulatedService* s : Services())
            s->SetClock([this] { return now_; });
        Primary().Reset();
        Secondary().Reset();
        Consent().Reset();
        Boot([this](Scene& s) {
            GameObject& root = kit::CanvasRoot(s, "Root", 0);
            // Fills the whole 1280 by 720 canvas, so a click that leaks through an ad anywhere is
            // counted in game_clicks_.
            kit::MakeButton(root, "Everywhere", "", kit::kCenter, {}, {1280, 720},
                            [this] { ++game_clicks_; });
        });
    }
    // The clock lambdas capture this fixture, and the services outlive it, so the clocks must be
    // taken away before the fixture is destroyed.
    void TearDown() override {
        Primary().Reset();
        Secondary().Reset();
        Consent().Reset();
        for (sim::SimulatedService* s : Services())
            s->SetClock({});
        WorldTest::TearDown();
    }
    static sim::PrimaryAdNetwork& Primary() { return sim::PrimaryAdNetwork::Shared(); }
    static sim::SecondaryAdNetwork& Secondary() { return sim::SecondaryAdNetwork::Shared(); }
    static sim::ConsentService& Consent() { return sim::ConsentService::Shared(); }
    static std::vector<sim::SimulatedService*> Services() {
        return {&Primary(), &Secondary(), &Consent()};
    }
    // Moves the time before settling, so callbacks see the new now_ through the clock. Settle(0.0)
    // leaves the time alone and only lets the services catch up with what is already due.
    void Settle(double seconds) {
        now_ += seconds;
        for (sim::SimulatedService* s : Services())
            s->SettleUntil(now_);
    }
    // Loads a full-screen ad of `format` and puts it on screen.
    void ShowPrimary(AdFormat format) {
        // The load callback writes into this local by reference, so the answer has to arrive
        // during the Settle below, before the function returns.
        std::optional<sim::FullScreenAd> ad;
        auto done = [&ad](std::optional<sim::FullScreenAd> a, std::optional<sim::AdError>) {
            ad = a;
        };
        // Any format other than Rewarded loads the interstitial, and the last check then compares
        // what is on screen with the format asked for. An ASSERT here leaves only this helper, not
        // the calling test.
        if (format == AdFormat::Rewarded) {
            Primary().LoadRewarded(sim::test_ad_units::kRewarded, {}, done);
        } else {
            Primary().LoadInterstitial(sim::test_ad_units::kInterstitial, {}, done);
        }
        Settle(1.0);
        ASSERT_TRUE(ad.has_value());
        ad->Show([this](const sim::Reward&) { ++rewards_; });
        ASSERT_EQ(Primary().OnScreen(), format);
    }
    // Asks for consent, as a first start does.
    void ShowConsentForm() {
        std::optional<sim::ConsentForm> form;
        // The order matters: the status is set to Required before the update asks for it, and the
        // form is loaded once the update has settled. Both loaded results arrive through Settle,
        // so form is still empty until the second one.
        Consent().SetStatus(sim::ConsentStatus::Required);
        Consent().Update({}, [](std::optional<sim::FormError>) {});
        Settle(1.0);
        Consent().LoadForm([&form](std::optional<sim::ConsentForm> f,
                                   std::optional<sim::FormError>) { form = f; });
        Settle(1.0);
        ASSERT_TRUE(form.has_value());
        form->Show([this](std::optional<sim::FormError>) { ++dismissed_; });
        Settle(0.0);
    }
    // Presses and releases at one point, then settles without moving time, so that dismissals and
    // rewards caused by the click have reached the counters when the test reads them.
    void Click(GameView& view, Vec2 at) {
        view.PointerDown(at);
        view.PointerUp(at);
        Settle(0.0);
    }

    // Keeps the commands the view sends, and runs them as the window's session would.
    CommandSink Keep() {
        // The line is stored before it runs, so sent_ keeps the order in which the view asked. The
        // sink captures the fixture, which outlives the views because they are locals of the test
        // bodies.
        return [this](const std::string& line) {
            sent_.push_back(line);
            return RunCommandNow(line);
        };
    }

    std::vector<std::string> sent_;
    // Seconds on the services' clock, changed only by Settle; view.Tick does not touch it.
    double now_ = 0.0;
    std::atomic<int> rewards_{0};
    int game_clicks_ = 0;
    int dismissed_ = 0;
};

TEST_F(AdViewTest, RewardedAdPaysOnlyAfterItsCountdownAndCloses) {
    GameView view;
    view.SetCommands(Keep());
    ShowPrimary(AdFormat::Rewarded);
    // Stops half a second short of the countdown; the one-second tick that follows ends half a
    // second past it, so the payment must fall between the two checks.
    view.Tick(AdView::kRewardSeconds - 0.5);
    Settle(0.0);
    EXPECT_EQ(rewards_, 0);
    EXPECT_FALSE(view.ads().RewardEarned());
    view.Tick(1.0);
    Settle(0.0);
    EXPECT_EQ(rewards_, 1);
    view.Tick(3.0);  // paid once only
    Settle(0.0);
    EXPECT_EQ(rewards_, 1);

    // The game button lies under this point too, so a count of zero shows that the ad took the
    // click. It appears in the command list as a click on the ad, with no pointer command.
    Click(view, {640, 360});  // the ad's body is the advertiser's, not the game's
    EXPECT_EQ(game_clicks_, 0);
    EXPECT_TRUE(Primary().OnScreen().has_value());
    Click(view, Middle(AdView::CloseButton()));
    EXPECT_FALSE(Primary().OnScreen().has_value());
    EXPECT_EQ(game_clicks_, 0);
    // With the ad gone the pointer reaches the game again.
    Click(view, {640, 360});
    EXPECT_EQ(game_clicks_, 1);
    // The player's hand, as the commands a recording replays.
    EXPECT_EQ(sent_, (std::vector<std::string>{"sdk primary earn 10", "sdk primary click",
                                               "sdk primary close", "pointer down 640 360",
                                               "pointer up"}));
}

TEST_F(AdViewTest, ClosingARewardedAdEarlyPaysNothing) {
    GameView view;
    ShowPrimary(AdFormat::Rewarded);
    view.Tick(1.0);
    Click(view, Middle(AdView::CloseButton()));
    // Runs on long after closing, to catch a countdown that would still pay once its ad is gone.
    view.Tick(10.0);
    Settle(0.0);
    EXPECT_FALSE(Primary().OnScreen().has_value());
    EXPECT_EQ(rewards_, 0);
}

TEST_F(AdViewTest, FullScreenAdCoversTheGameAndBannersSitAtTheirPlaces) {
    GameView view;
    auto top = Primary().CreateBanner(sim::test_ad_units::kBanner, sim::BannerSize::Standard(),
                                      sim::BannerPosition::Top);
    auto large =
        Primary().CreateBanner(sim::test_ad_units::kBanner, sim::BannerSize::MediumRectangle(),
                               sim::BannerPosition::BottomRight);
    // Both banners must exist before they are loaded through their handles.
    ASSERT_TRUE(top && large);
    top->Load({});
    large->Load({});
    Settle(1.0);
    ASSERT_TRUE(view.Draw(1280, 720)) << view.error();
    Picture pic = view.Snapshot();
    const Rect top_rect = AdView::BannerRect(sim::BannerSize::Standard(), sim::BannerPosition::Top);
    // Canvas y grows upwards: a banner 50 high at the top of 720 starts at 670, and one 320 wide
    // centred in 1280 starts at 480.
    EXPECT_FLOAT_EQ(top_rect.x, 480.f);
    EXPECT_FLOAT_EQ(top_rect.y, 670.f);
    EXPECT_GT(Brightness(pic.MeanInCanvas(top_rect.x, top_rect.y, top_rect.w, top_rect.h)), 0.75f);
    // Samples 990 to 1270 across and 10 to 70 up, inside the bottom-right corner.
    EXPECT_GT(Brightness(pic.MeanInCanvas(990, 10, 280, 60)), 0.6f) << "large banner";
    const Color game = pic.MeanInCanvas(100, 300, 200, 100);
    // This patch ends at x 400, left of the banner's 480, at about the same height. Its lower
    // brightness shows that the light seen above comes from the banner and not from the game.
    EXPECT_LT(Brightness(pic.MeanInCanvas(100, 620, 300, 90)), 0.75f) << "nothing top left";

    // A tap on a banner stays with the banner.
    Click(view, Middle(top_rect));
    EXPECT_EQ(game_clicks_, 0);
    large->Hide();
    view.Draw(1280, 720);
    pic = view.Snapshot();
    // The game button has one look across the canvas, so once the banner is hidden its corner must
    // match a patch that was not covered.
    EXPECT_TRUE(Near(pic.MeanInCanvas(990, 10, 280, 60), pic.MeanInCanvas(100, 300, 200, 100)))
        << "hidden banner";

    ShowPrimary(AdFormat::Interstitial);
    view.Draw(1280, 720);
    // Compared with the game colour taken before the ad was shown; the corner must be darker by
    // more than 0.2.
    EXPECT_LT(Brightness(view.Snapshot().MeanInCanvas(20, 20, 150, 100)), Brightness(game) - 0.2f)
        << "the game is covered";
    Click(view, Middle(AdView::CloseButton()));
    EXPECT_FALSE(Primary().OnScreen().has_value());
}

TEST_F(AdViewTest, SecondaryVideoSkipsOrFinishesAndConsentFormIsAnswered) {
    GameView view;
    view.SetCommands(Keep());
    std::vector<sim::CompletionState> ends;
    Secondary().Initialize("1", true, {});
    Settle(1.0);
    sim::SecondaryLoadListener load;
    sim::SecondaryShowListener show;
    show.completed = [&ends](const std::string&, sim::CompletionState s) { ends.push_back(s); };
    // Loads and shows one video; the second call proves that the placement can be played again
    // after a skip. The ASSERT inside leaves only the lambda.
    auto play = [&] {
        Secondary().Load("Rewarded_Android", load);
        Settle(1.0);
        Secondary().Show("Rewarded_Android", show);
        Settle(0.0);
        ASSERT_TRUE(Secondary().OnScreen().has_value());
    };
    play();
    view.Tick(1.0);
    // Lands 20 units left of the close button's edge, so it is outside that button and has to hit
    // the skip control, one second into the video.
    Click(view, {AdView::CloseButton().x - 20.f, AdView::CloseButton().y + 28.f});  // Skip
    play();
    // Goes 0.1 seconds past the end, so the same video now counts as completed and its close
    // button is used.
    view.Tick(AdView::kVideoSeconds + 0.1);
    Click(view, Middle(AdView::CloseButton()));
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], sim::CompletionState::Skipped);
    EXPECT_EQ(ends[1], sim::CompletionState::Completed);

    ShowConsentForm();
    ASSERT_TRUE(Consent().FormOnScreen());
    Click(view, {640, 500});  // the dialog's text: nothing happens
    EXPECT_TRUE(Consent().FormOnScreen());
    Click(view, Middle(AdView::ConsentButton()));
    EXPECT_FALSE(Consent().FormOnScreen());
    EXPECT_EQ(dismissed_, 1);
    EXPECT_EQ(Consent().Status(), sim::ConsentStatus::Obtained);
    EXPECT_EQ(game_clicks_, 0);
    EXPECT_EQ(sent_, (std::vector<std::string>{"sdk secondary skip", "sdk secondary complete",
                                               "consent dismiss obtained"}));
}

// The consent form waits for the player without moving: left alone it is painted once, and
// the answer shows at once.
TEST_F(AdViewTest, TheConsentFormIsPaintedOnceWhileItWaits) {
    GameView view;
    view.SetCommands(Keep());
    ShowConsentForm();
    ASSERT_TRUE(Consent().FormOnScreen());
    // Adds full and partial repaints, so either kind of needless painting while the form waits
    // raises the sum.
    auto paintings = [&view] { return view.repaints() + view.partial_repaints(); };
    ASSERT_TRUE(view.Prepare(1280, 720));
    const long first = paintings();
    for (int i = 0; i < 5; ++i) {
        view.Tick(0.1);
        ASSERT_TRUE(view.Prepare(1280, 720));
        EXPECT_FALSE(view.changed());
    }
    EXPECT_EQ(paintings(), first);
    Click(view, Middle(AdView::ConsentButton()));
    ASSERT_FALSE(Consent().FormOnScreen());
    ASSERT_TRUE(view.Prepare(1280, 720));
    EXPECT_TRUE(view.changed());
    view.Render();
    // A second view that never saw the form gives the expected picture, and the comparison is
    // exact, pixel for pixel. Without the pointer move the button would be lit in one view only.
    GameView fresh;  // with the pointer where the player's was: the button under it lights
    fresh.PointerMove(Middle(AdView::ConsentButton()));
    fresh.Draw(1280, 720);
    EXPECT_TRUE(view.Snapshot().pixels() == fresh.Snapshot().pixels());
}

}  // namespace
}  // namespace haul::frontend
