/*
 * Plays two short scripted sessions through the ad report and holds its impressions, summary,
 * rewarded views and rule verdicts to figures worked out from the scripts' waits. The measured
 * sessions are cached and shared by the tests that read them. Rule texts go through the same
 * parser a user's rules file does before they are checked against a report. The last tests drive
 * the command itself on files in a temporary folder, where exit status 0 means the rules held, 1 a
 * broken rule and 2 bad arguments.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ad_report.h"

namespace haul {
namespace {

// Every kind of full-screen ad the game shows: an interstitial after the countdown, a primary
// rewarded view watched and paid, a secondary one watched and one skipped, the app-open ad on
// return, an interstitial without the countdown, and the secondary's interstitial when the
// primary has no fill.
constexpr const char* kKnownAds = R"(start
wait 9.5
call AdsHandler.ActivatCountingPanel
wait 3
sdk primary close
wait 2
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
app background
wait 0.5
app foreground
wait 0.5
sdk primary close
wait 1
sdk primary interstitial nofill
call AdsHandler.showGameCompleteAd
wait 0.1
sdk primary close
wait 2.5
call AdsHandler.AdmobThenZarvo
wait 0.1
sdk secondary complete
wait 1
)";

// One announced interstitial, then a rewarded ad shown with no offer behind it: watched, and
// nothing pays for it.
constexpr const char* kCalm = R"(start
wait 9.5
call AdsHandler.ActivatCountingPanel
wait 3
sdk primary close
wait 2
call Adscalling.ShowRewardedAd
wait 0.1
sdk primary earn 10
wait 0.1
sdk primary close
wait 1
)";

AdReport Measure(const std::string& script) {
    std::istringstream in(script);
    std::ostringstream err;
    AdReport r = MeasureAds(in, "test.haul", RunOptions{}, err);
    // A failed run doesn't stop here: the report is still returned, so later expectations may fail
    // as well. The message printed with this one is the run's own error text.
    EXPECT_EQ(r.status, 0) << err.str();
    return r;
}

// The function-local static plays the session on the first call and hands out the same report
// afterwards. Tests must treat it as read-only, since another test may already hold or later ask
// for it.
const AdReport& Known() {
    static const AdReport r = Measure(kKnownAds);
    return r;
}
const AdReport& Calm() {
    static const AdReport r = Measure(kCalm);
    return r;
}

TEST(AdReport, CountsEveryImpressionOfAKnownSession) {
    const AdReport& r = Known();
    std::vector<std::string> full;
    int banners = 0, large = 0;
    for (const AdImpression& a : r.impressions) {
        // Banners are kept out of the ordered list and merely counted, so a change in how often
        // they load doesn't disturb the sequence compared below.
        if (a.full_screen())
            full.push_back(a.format + " " + a.network + " " + a.placement +
                           (a.announced ? " announced" : ""));
        banners += a.format == "banner";
        large += a.format == "largebanner";
    }
    EXPECT_EQ(full, (std::vector<std::string>{
                        "interstitial primary ca-app-pub-0000000000000000/1000000002 announced",
                        "rewarded primary ca-app-pub-0000000000000000/1000000003",
                        "rewarded secondary Rewarded_Android",
                        "rewarded secondary Rewarded_Android",
                        "appopen primary ca-app-pub-0000000000000000/1000000005",
                        "interstitial primary ca-app-pub-0000000000000000/1000000002",
                        "interstitial secondary Interstitial_Android",
                    }));
    EXPECT_GE(banners, 1);
    EXPECT_GE(large, 1);

    const AdSummary& s = r.summary;
    EXPECT_EQ(s.full_screen, 7);
    EXPECT_EQ(s.unannounced_interstitials, 1 + 1);  // the one after the app-open ad, the fallback
    EXPECT_EQ(s.before_driving, 7);
    // Both figures are optional, having no value when there are too few ads to measure, so this
    // must be fatal before they are dereferenced.
    ASSERT_TRUE(s.shortest_gap && s.first_full_screen);
    EXPECT_NEAR(*s.shortest_gap, 0.7, 1e-6);  // the two secondary rewarded views
    // The countdown is started at 9.5 s and its ad comes up 2.7 s later.
    EXPECT_NEAR(*s.first_full_screen, 12.2, 1e-6);
    // This is a rate stretched to ten minutes, so a session of some twenty seconds with 7 ads
    // gives a figure far above 7. The max-per-10-minutes rule doesn't use it: it compares the
    // number of ads really shown.
    EXPECT_NEAR(s.per_10_minutes, 7 * 600.0 / s.session, 1e-9);
    EXPECT_GT(s.top_banner_share, 0.3);
    EXPECT_LT(s.top_banner_share, 1.0);

    // Fatal because the loop below indexes three entries.
    ASSERT_EQ(r.rewarded.size(), 3u);
    struct Want {
        const char* network;
        int promised, paid, payments;
        bool watched;
        const char* flag;
    };
    // The coins come from the offer, not from the network: the script's primary view earns 10, yet
    // 100 is promised and paid. A skipped view keeps its promise of 50 but owes nothing, hence the
    // flag "skipped" and not "unpaid".
    const Want want[] = {{"primary", 100, 100, 1, true, "ok"},
                         {"secondary", 50, 50, 1, true, "ok"},
                         {"secondary", 50, 0, 0, false, "skipped"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RewardedView& v = r.rewarded[i];
        EXPECT_EQ(v.network, want[i].network);
        EXPECT_EQ(v.promised, want[i].promised);
        EXPECT_EQ(v.paid, want[i].paid);
        EXPECT_EQ(v.payments, want[i].payments);
        EXPECT_EQ(v.watched, want[i].watched);
        EXPECT_EQ(v.flag(), want[i].flag);
    }
    // The calm session's view is earned with no offer waiting, so promise and payment are both 0.
    // It is flagged all the same, because a view watched to its reward must lead to a payment.
    EXPECT_EQ(Calm().rewarded.size(), 1u);
    EXPECT_EQ(Calm().rewarded[0].flag(), "unpaid");
}

// Limits are inclusive: a gap of 0.7 s keeps min-gap 0.7, and a first ad at 12.2 s keeps
// none-in-first 12.2. The banner limit is a percentage, while the summary holds a fraction, so a
// share of 0.3 would be compared as 30.
TEST(AdReport, EachRuleBreaksOnASessionMadeToBreakItAndOnlyThen) {
    struct Case {
        const char* rules;
        bool known_ok;
        bool calm_ok;
    };
    // Each limit just beyond and just within what the sessions measure.
    const Case cases[] = {
        {"min-gap 0.8", false, true},  // known: 0.7 s; calm: 2.3 s
        {"min-gap 0.7", true, true},           {"min-gap 2.4", false, false},
        {"max-per-10-minutes 6", false, true}, {"max-per-10-minutes 7", true, true},
        {"none-in-first 12.3", false, false},  {"none-in-first 12.2", true, true},
        {"no-unannounced", false, true},       {"max-banner-share 100", true, true},
        {"max-banner-share 1", false, false},  {"rewarded-paid-once", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        std::istringstream in(c.rules);
        std::vector<AdRule> rules;
        std::string error;
        ASSERT_TRUE(ReadAdRules(in, "rules", rules, error)) << error;
        const auto known = CheckAdRules(Known(), rules);
        const auto calm = CheckAdRules(Calm(), rules);
        // One rule in gives one result out, which is what lets index 0 stand for the rule under
        // test.
        ASSERT_EQ(known.size(), 1u);
        EXPECT_EQ(known[0].ok, c.known_ok) << known[0].measured;
        EXPECT_EQ(calm[0].ok, c.calm_ok) << calm[0].measured;
    }
}

TEST(AdReport, BadRulesFilesNameTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"min-gap 60\nfewer-ads 3\n", "rules:2: no rule fewer-ads"},
        {"# why\nmin-gap soon\n", "rules:2: min-gap needs a number"},
        {"min-gap -1\n", "rules:1: min-gap needs a number"},
        {"no-unannounced 3\n", "rules:1: no-unannounced takes nothing"},
        {"max-per-10-minutes 4 5\n", "rules:1: max-per-10-minutes takes one number"},
    };
    for (const auto& [text, message] : cases) {
        std::istringstream in(text);
        std::vector<AdRule> rules;
        std::string error;
        EXPECT_FALSE(ReadAdRules(in, "rules", rules, error));
        EXPECT_EQ(error, message);
    }
}

class ReportCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the folder's name, so tests of this fixture can run side by
        // side without removing each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("haul-report-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        // The temporary stream closes at the end of the statement, so the script is fully written
        // before a command reads it.
        std::ofstream(dir_ / "calm.haul") << kCalm;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Emptying both streams first lets a test run the command several times and look at the latest
    // output alone.
    int Run(std::vector<std::string> args) {
        out_.str("");
        err_.str("");
        return ReportCommand(args, RunOptions{}, out_, err_);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
    std::ostringstream out_, err_;
};

TEST_F(ReportCommandTest, JsonAndRulesAndTheExitStatus) {
    std::ofstream(dir_ / "kept.txt") << "max-per-10-minutes 4\nno-unannounced\n";
    // The calm session has two full-screen ads, within the limit of 4, and its interstitial is
    // announced. Its unpaid rewarded view is what breaks this second set.
    std::ofstream(dir_ / "broken.txt") << "max-per-10-minutes 4\nrewarded-paid-once\n";
    ASSERT_EQ(Run({"ads", Path("calm.haul"), "--json", "--rules", Path("kept.txt")}), 0)
        << err_.str();
    const std::string json = out_.str();
    // Fragments are searched for separately, so their order in the output isn't held, but fields
    // inside one fragment must stay adjacent. The 0.300 on screen runs from 12.2 s to the close at
    // 12.5 s. A rule without a number has a null limit.
    for (const char* part :
         {"\"schema\": \"haul-ad-report-2\"", "\"impressions\": [",
          "\"time_s\": 12.200, \"format\": \"interstitial\"", "\"network\": \"primary\"",
          "\"announced\": true", "\"trigger\": \"play countdown\"", "\"on_screen_s\": 0.300",
          "\"outcome\": \"closed\"", "\"summary\": {\"full_screen\": 2", "\"rewarded\": [",
          "\"promised_coins\": 0, \"paid_coins\": 0", "\"flag\": \"unpaid\"",
          "\"rule\": \"no-unannounced\", \"limit_ads\": null, \"measured_ads\": 0",
          "\"rule\": \"max-per-10-minutes\", \"limit_ads\": 4, \"measured_ads\": 2",
          "\"ok\": true, \"broken_by\": []", "\"requests\": ["})
        EXPECT_NE(json.find(part), std::string::npos) << part << " in\n" << json;

    // A broken rule changes the exit status but not the output: the JSON is still written and
    // points to the impression at fault by index.
    ASSERT_EQ(Run({"ads", Path("calm.haul"), "--json", "--rules", Path("broken.txt")}), 1);
    EXPECT_NE(out_.str().find("\"rule\": \"rewarded-paid-once\", \"limit_views\": null, "
                              "\"measured_views\": 1, \"ok\": false, \"broken_by\": [{\"index\": "),
              std::string::npos)
        << out_.str();
    EXPECT_EQ(Run({"ads", Path("calm.haul"), "--rules", Path("broken.txt")}), 1);
    EXPECT_NE(out_.str().find("broken  rewarded-paid-once"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("ok      max-per-10-minutes 4"), std::string::npos) << out_.str();
}

TEST_F(ReportCommandTest, BadArgumentsStopBeforeTheSessionRuns) {
    const std::vector<std::vector<std::string>> cases = {
        {"ads"},
        {"clicks", Path("calm.haul")},
        {"ads", Path("calm.haul"), "--frobnicate"},
        {"ads", Path("missing.haul")},
        {"ads", Path("calm.haul"), "--rules", Path("missing.txt")},
        {"ads", Path("calm.haul"), "--png", Path("no-folder/out.png")},
        {"ads", Path("calm.haul"), "--png", Path("out.png")},  // no painter in this program
        {"ads", Path("calm.haul"), Path("missing.haul")},
        {"ads", Path("calm.haul"), "-"},
        {"ads", Path("empty")},  // a folder without sessions
    };
    // Path only builds a string, so the folder named in the last case can be made after the list,
    // as long as it exists before the loop.
    std::filesystem::create_directories(dir_ / "empty");
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        EXPECT_EQ(Run(args), 2);
        // Even when the first session is good and a later argument is bad, no partial report may
        // come out.
        EXPECT_EQ(out_.str(), "") << "nothing measured";
        EXPECT_NE(err_.str(), "");
    }
}

}  // namespace
}  // namespace haul
