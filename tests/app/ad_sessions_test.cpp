// The report's per-impression answers, its totals over many sessions, and the ad limits that
// the placement policy holds when a release asks it to.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ads/ad_guard.h"
#include "app/ad_report.h"
#include "app/runner.h"

namespace haul {
namespace {

// A player's way through the game that meets every unasked ad once: the play countdown (the
// ad clicked), a level's Play (closed), the pause button (closed), a lost level whose ad the
// secondary serves after the primary had no fill (skipped), and the return to the app.
// The rewarded preload fails with an error.
constexpr const char* kRoad = R"(sdk primary rewarded error "down"
start
wait 9.5
menus click MainMenuCanvas/MainMenu/PlayButton
wait 3
sdk primary click if-shown
sdk primary close if-shown
wait 1
menus click MainMenuCanvas/ModeSelection/CareerButton
wait 2
menus click MainMenuCanvas/SelectionScreen/ContinueButton
wait 8.5
menus click LevelSelectionCanvas/Grid/Level1
menus click LevelSelectionCanvas/PlayButton
wait 3
sdk primary close if-shown
wait 10
call GameplayButtonsHandler.LevelObjectiveOKButtonPressed
drive throttle 1 steer 0 brake 0
wait 3
drive throttle 0 steer 0 brake 1
wait 1
menus click HUD/PauseButton
wait 2
sdk primary close if-shown
sdk primary interstitial nofill
menus click ValuePasser/PausePanel/ResumeButton
wait 3
call GameplayButtonsHandler.LevelFailed
wait 2
sdk secondary skip if-shown
sdk primary close if-shown
wait 1
app background
wait 2
app foreground
wait 2
sdk primary close if-shown
wait 1
)";

// Free driving until the timer's countdown brings its interstitial.
constexpr const char* kFreeDrive = R"(start
wait 10
call ValuePasser.ModeSelected 1
call LoadingManager.LoadScene "Gameplay"
wait 76
sdk primary close if-shown
wait 1
)";

// Rewarded views: one watched to its reward on the primary, one completed and one skipped on
// the secondary.
constexpr const char* kRewarded = R"(start
wait 9.5
call AdsHandler.GivesCoinsRewardVideoAd 100
wait 0.1
sdk primary earn 10
wait 0.1
sdk primary close
wait 0.6
call AdsHandler.ShowZarvoRewardedAd 50
wait 0.1
sdk secondary complete
wait 0.6
call AdsHandler.ShowZarvoRewardedAd 50
wait 0.1
sdk secondary skip
wait 1
)";

AdReport Measure(const std::string& script, const std::string& name = "test.haul") {
    std::istringstream in(script);
    std::ostringstream err;
    AdReport r = MeasureAds(in, name, RunOptions{}, err);
    EXPECT_EQ(r.status, 0) << err.str();
    return r;
}

std::vector<const AdImpression*> FullScreen(const AdReport& r) {
    std::vector<const AdImpression*> out;
    for (const AdImpression& a : r.impressions)
        if (a.full_screen()) out.push_back(&a);
    return out;
}

TEST(AdImpressions, EachTriggerAndOutcomeOfAKnownRoad) {
    const AdReport road = Measure(kRoad);
    const AdReport free = Measure(kFreeDrive);
    const AdReport rewarded = Measure(kRewarded);
    struct Want {
        double time;
        const char* format;
        const char* network;
        const char* trigger;
        const char* scene;
        double up;
        const char* outcome;
    };
    const Want road_want[] = {
        {12.2, "interstitial", "primary", "play countdown", "MainMenu", 0.3, "clicked"},
        {24.0, "interstitial", "primary", "level play", "LevelSelection", 3.0, "closed"},
        {41.0, "interstitial", "primary", "pause button", "Gameplay", 2.0, "closed"},
        {46.0, "interstitial", "secondary", "level end", "Gameplay", 2.0, "skipped"},
        {51.017, "appopen", "primary", "return to app", "Gameplay", 1.983, "closed"},
    };
    const Want free_want[] = {
        {83.717, "interstitial", "primary", "free-drive timer", "Gameplay", 2.283, "closed"}};
    const Want rewarded_want[] = {
        {9.5, "rewarded", "primary", "rewarded offer", "MainMenu", 0.2, "completed"},
        {10.3, "rewarded", "secondary", "rewarded offer", "MainMenu", 0.1, "completed"},
        {11.0, "rewarded", "secondary", "rewarded offer", "MainMenu", 0.1, "skipped"},
    };
    auto check = [](const AdReport& r, const auto& want) {
        const auto full = FullScreen(r);
        ASSERT_EQ(full.size(), std::size(want));
        for (std::size_t i = 0; i < full.size(); ++i) {
            SCOPED_TRACE(want[i].trigger);
            const AdImpression& a = *full[i];
            EXPECT_NEAR(a.time, want[i].time, 1e-6);
            EXPECT_EQ(a.format, want[i].format);
            EXPECT_EQ(a.network, want[i].network);
            EXPECT_EQ(a.trigger, want[i].trigger);
            EXPECT_EQ(a.scene, want[i].scene);
            ASSERT_TRUE(a.on_screen);
            EXPECT_NEAR(*a.on_screen, want[i].up, 1e-6);
            EXPECT_EQ(a.outcome, want[i].outcome);
        }
    };
    check(road, road_want);
    check(free, free_want);
    check(rewarded, rewarded_want);

    // The primary had no fill for the reload after the pause, so the secondary stood in.
    EXPECT_EQ(road.summary.secondary_fallbacks, 1);
    EXPECT_EQ(road.summary.secondary_fallbacks_shown, 1);

    // Rewarded views: the pending amount, the promise and the payment.
    ASSERT_EQ(rewarded.rewarded.size(), 3u);
    EXPECT_EQ(rewarded.rewarded[0].pending, 100);
    EXPECT_EQ(rewarded.rewarded[0].promised, 100);
    EXPECT_EQ(rewarded.rewarded[0].paid, 100);
    EXPECT_EQ(rewarded.rewarded[2].pending, 50);
    EXPECT_EQ(rewarded.rewarded[2].paid, 0);
}

TEST(AdImpressions, RequestsAnswerLoadedNoFillAndError) {
    const AdReport road = Measure(kRoad);
    std::map<std::string, std::vector<std::string>> by;  // "network format" -> results
    for (const AdRequest& q : road.requests) {
        by[q.network + " " + q.format].push_back(q.result);
        if (q.result == "loaded" || q.result == "no-fill" || q.result == "error") {
            ASSERT_TRUE(q.load_time);
            // The simulated network answers every load half a second after it was asked (to
            // the millisecond the lines carry).
            EXPECT_NEAR(*q.load_time, 0.5, 1e-3) << q.network << " " << q.format;
        } else {
            EXPECT_FALSE(q.load_time);
        }
    }
    EXPECT_EQ(by["primary interstitial"],
              (std::vector<std::string>{"loaded", "loaded", "loaded", "no-fill"}));
    EXPECT_EQ(by["primary rewarded"], (std::vector<std::string>{"error"}));
    EXPECT_EQ(by["secondary interstitial"], (std::vector<std::string>{"loaded"}));
    EXPECT_EQ(by["primary appopen"], (std::vector<std::string>{"loaded"}));
    // Every banner load is answered, or was overtaken by the next request for its slot.
    for (const std::string& r : by["primary banner"])
        EXPECT_TRUE(r == "loaded" || r == "replaced") << r;
}

TEST(AdImpressions, AFullScreenAdOverABannerHidesIt) {
    // The top banner is up in the menu; the countdown's interstitial covers it for a while.
    const AdReport r = Measure(R"(start
wait 9.5
call AdsHandler.ActivatCountingPanel
wait 3
sdk primary close
wait 20
)");
    const AdSummary& s = r.summary;
    const auto full = FullScreen(r);
    ASSERT_EQ(full.size(), 1u);
    ASSERT_TRUE(full[0]->on_screen);
    EXPECT_NEAR((s.top_banner_share - s.top_banner_visible_share) * s.session, *full[0]->on_screen,
                1.0 / 60 + 1e-6);

    // The rule counts what the player saw: a limit between the two figures holds.
    std::vector<AdRule> rules{
        {"max-banner-share", 100.0 * (s.top_banner_share + s.top_banner_visible_share) / 2.0}};
    EXPECT_TRUE(CheckAdRules(r, rules)[0].ok);
}

class ManySessions : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("haul-many-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_ / "sessions");
        std::ofstream(dir_ / "sessions" / "a-road.haul") << kRoad;
        std::ofstream(dir_ / "sessions" / "b-free.haul") << kFreeDrive;
        std::ofstream(dir_ / "sessions" / "c-rewarded.haul") << kRewarded;
        std::ofstream(dir_ / "sessions" / "notes.txt") << "not a session\n";
        std::ofstream(dir_ / "rules.txt")
            << "min-gap 10\nnone-while-driving\nmax-banner-share 90\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(ManySessions, AFolderAddsUpToItsSessions) {
    std::vector<AdRule> rules;
    std::ifstream in(dir_ / "rules.txt");
    std::string error;
    ASSERT_TRUE(ReadAdRules(in, "rules", rules, error)) << error;

    AdTotals parts;
    double seconds = 0;
    int full = 0;
    for (const char* script : {kRoad, kFreeDrive, kRewarded}) {
        const AdReport r = Measure(script);
        parts.Add(r, CheckAdRules(r, rules));
        seconds += r.summary.session;
        full += r.summary.full_screen;
    }
    EXPECT_EQ(parts.sessions, 3);
    EXPECT_NEAR(parts.seconds, seconds, 1e-9);
    EXPECT_EQ(parts.full_screen, full);
    EXPECT_NEAR(parts.per_10_minutes(), full * 600.0 / seconds, 1e-9);
    EXPECT_EQ(parts.by_trigger.at("rewarded offer"), 3);
    EXPECT_EQ(parts.by_trigger.at("free-drive timer"), 1);
    EXPECT_EQ(parts.by_outcome.at("skipped"), 2);
    // Gaps: road 11.8, 17.0, 5.0, 5.0; rewarded 0.9, 0.7; to the tenth below.
    EXPECT_EQ(parts.gap_count, 6u);
    EXPECT_NEAR(*parts.GapPercentile(0.5), 5.0, 1e-9);
    EXPECT_NEAR(*parts.GapPercentile(1.0), 17.0, 1e-9);
    EXPECT_NEAR(*parts.shortest_gap, 0.7, 1e-6);
    ASSERT_EQ(parts.rules.size(), 3u);
    EXPECT_EQ(parts.rules[0].sessions_broken, 2);  // min-gap: the road and the rewarded views
    EXPECT_EQ(parts.rules[1].sessions_broken, 2);  // the pause ad and the free-drive timer's

    // The folder gives the same figures as its parts, one session at a time.
    std::ostringstream whole, parts_out, err;
    EXPECT_EQ(ReportCommand({"ads", (dir_ / "sessions").string(), "--json", "--rules",
                             (dir_ / "rules.txt").string()},
                            RunOptions{}, whole, err),
              1)
        << err.str();
    PrintAdTotalsJson(parts, true, parts_out);
    // The names differ (the folder's files, the parts' test.haul); the figures may not.
    auto figures = [](std::string json) { return json.substr(0, json.find("\"session_rows\"")); };
    EXPECT_EQ(figures(whole.str()), figures(parts_out.str()));
    EXPECT_NE(whole.str().find("\"sessions\": [\"" + (dir_ / "sessions" / "a-road.haul").string()),
              std::string::npos);

    // Listing the files gives the same as the folder.
    std::ostringstream listed;
    ReportCommand({"ads", (dir_ / "sessions" / "a-road.haul").string(),
                   (dir_ / "sessions" / "b-free.haul").string(),
                   (dir_ / "sessions" / "c-rewarded.haul").string(), "--json", "--rules",
                   (dir_ / "rules.txt").string()},
                  RunOptions{}, listed, err);
    EXPECT_EQ(listed.str(), whole.str());
}

// The ad limits on, for one test.
class Guarded : public ::testing::Test {
  protected:
    void TearDown() override { AdGuard::SetLimits(std::nullopt); }

    static std::vector<AdRule> Rules(const std::string& text) {
        std::istringstream in(text);
        std::vector<AdRule> rules;
        std::string error;
        EXPECT_TRUE(ReadAdRules(in, "rules", rules, error)) << error;
        return rules;
    }
    // The run's lines and the report of the same session.
    struct Played {
        std::string lines;
        AdReport report;
    };
    static Played Play(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream out, err;
        EXPECT_EQ(RunScript(in, "test.haul", RunOptions{}, out, err), 0) << err.str();
        return {out.str(), Measure(script)};
    }
    static std::vector<std::string> Skips(const std::string& lines) {
        std::vector<std::string> out;
        std::istringstream in(lines);
        std::string line;
        while (std::getline(in, line))
            if (line.find(" log Ad skipped: ") != std::string::npos) out.push_back(line);
        return out;
    }
};

TEST_F(Guarded, SkipsExactlyTheAdsThatWouldBreakARule) {
    const Played free_play = Play(kRoad);
    ASSERT_TRUE(Skips(free_play.lines).empty());
    struct Case {
        const char* rules;
        std::vector<std::string> skips;  // the skip lines, in order
    };
    const Case cases[] = {
        // Each rule that looks at the moment skips exactly the ads the unguarded run breaks it
        // with.
        {"none-while-driving",
         {"41.000 log Ad skipped: interstitial would break none-while-driving"}},
        // The app-open ad on return would come up over the lost level's panel too.
        {"none-before-result",
         {"46.000 log Ad skipped: interstitial would break none-before-result",
          "51.017 log Ad skipped: appopen would break none-before-result"}},
        {"imposed-none-in-first 30",
         {"12.200 log Ad skipped: interstitial would break imposed-none-in-first 30",
          "24.000 log Ad skipped: interstitial would break imposed-none-in-first 30"}},
        {"no-unannounced",
         {"24.000 log Ad skipped: interstitial would break no-unannounced",
          "41.000 log Ad skipped: interstitial would break no-unannounced",
          "46.000 log Ad skipped: interstitial would break no-unannounced"}},
        // A gap rule counts from the ads that did show: 24.0 goes (11.8 s after 12.2), 41.0
        // stays (28.8 s), 46.0 and the app-open ad at 51.0 go (5.0 and 10.0 s after 41.0).
        {"imposed-min-gap 15",
         {"24.000 log Ad skipped: interstitial would break imposed-min-gap 15",
          "46.000 log Ad skipped: interstitial would break imposed-min-gap 15",
          "51.017 log Ad skipped: appopen would break imposed-min-gap 15"}},
        // Two shown, every later one within ten minutes of them goes.
        {"max-per-10-minutes 2",
         {"41.000 log Ad skipped: interstitial would break max-per-10-minutes 2",
          "46.000 log Ad skipped: interstitial would break max-per-10-minutes 2",
          "51.017 log Ad skipped: appopen would break max-per-10-minutes 2"}},
        // Limits the road keeps skip nothing.
        {"min-gap 1\nnone-in-first 5\nmax-per-10-minutes 5\nmax-banner-share 1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        const std::vector<AdRule> rules = Rules(c.rules);
        AdGuard::SetLimits(LimitsOf(rules));
        const Played held = Play(kRoad);
        EXPECT_EQ(Skips(held.lines), c.skips);
        // What was skipped is gone; everything else showed as before, and the limits held.
        const auto before = FullScreen(free_play.report);
        const auto after = FullScreen(held.report);
        EXPECT_EQ(after.size() + c.skips.size(), before.size());
        for (const RuleResult& r : CheckAdRules(held.report, rules))
            if (r.rule.name != "max-banner-share") {
                EXPECT_TRUE(r.ok) << r.rule.name << " " << r.measured;
            }
        // Without the skip lines, a limit that skips nothing leaves the run as it was.
        if (c.skips.empty()) {
            EXPECT_EQ(held.lines, free_play.lines);
        }
        AdGuard::SetLimits(std::nullopt);
    }
}

TEST_F(Guarded, RewardedViewsTheyAskForAlwaysShow) {
    AdGuard::SetLimits(LimitsOf(Rules("none-in-first 600\nmin-gap 600\nmax-per-10-minutes 0")));
    const Played held = Play(kRewarded);
    EXPECT_TRUE(Skips(held.lines).empty());
    EXPECT_EQ(FullScreen(held.report).size(), 3u);
}

TEST_F(Guarded, TheStoreSafeSetLeavesTheRoadWithinItsLimits) {
    std::ifstream in(std::filesystem::path(HAUL_SOURCE_DIR) / "docs" / "ad-rules-store-safe.txt");
    ASSERT_TRUE(in);
    std::vector<AdRule> rules;
    std::string error;
    ASSERT_TRUE(ReadAdRules(in, "store-safe", rules, error)) << error;
    AdGuard::SetLimits(LimitsOf(rules));
    for (const char* script : {kRoad, kFreeDrive}) {
        const Played held = Play(script);
        for (const RuleResult& r : CheckAdRules(held.report, rules))
            EXPECT_TRUE(r.ok) << r.rule.name << " " << r.measured;
    }
}

}  // namespace
}  // namespace haul
