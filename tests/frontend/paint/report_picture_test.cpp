#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ad_report.h"
#include "app/runner.h"
#include "frontend/paint/picture.h"
#include "frontend/report/report_picture.h"

namespace haul::frontend {
namespace {

// An unannounced interstitial 2 s after an announced one: the rules mark it, the picture
// shows it in the interstitial lane with the red cross over it.
TEST(ReportPicture, TimelineShowsTheLanesAndMarksTheAdThatBrokeARule) {
    TempFolder folder;
    ASSERT_TRUE(folder.Make());
    std::ofstream(folder.path() / "s.haul")
        << "start\nwait 9.5\ncall AdsHandler.ActivatCountingPanel\n"
           "wait 3\nsdk primary close\nwait 2\n"
           "call AdsHandler.showGameCompleteAd\nwait 0.1\n"
           "sdk primary close\nwait 1\n";
    std::ofstream(folder.path() / "rules.txt") << "min-gap 5\n";
    const auto png = folder.path() / "t.png";
    std::ostringstream out, err;
    EXPECT_EQ(ReportCommand({"ads", (folder.path() / "s.haul").string(), "--rules",
                             (folder.path() / "rules.txt").string(), "--png", png.string()},
                            RunOptions{}, out, err, DrawAdTimeline),
              1)
        << err.str();
    EXPECT_GT(std::filesystem::file_size(png), 1000u);

    std::ifstream in(folder.path() / "s.haul");
    const AdReport report = MeasureAds(in, "s.haul", RunOptions{}, err);
    std::istringstream rules_text("min-gap 5\n");
    std::vector<AdRule> rules;
    std::string error;
    ASSERT_TRUE(ReadAdRules(rules_text, "rules", rules, error));
    const auto results = CheckAdRules(report, rules);
    const Picture pic = AdTimeline(report, &results);
    ASSERT_EQ(pic.width(), 1280);
    ASSERT_EQ(pic.height(), 720);
    // Red where the second interstitial is marked; none at the first one.
    auto reddish = [&pic](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Pixel c = pic.At(x, y);
                n += c.r > 200 && c.g < 90 && c.b < 90;
            }
        return n;
    };
    // Lanes run from x 232 to 1250; the interstitial lane's marks sit above its bar, at the
    // top of the lane (canvas y 640 down to 566, picture rows 80 to 154).
    const double length = report.summary.session;
    std::vector<double> shown;
    for (const AdImpression& a : report.impressions)
        if (a.format == "interstitial") shown.push_back(a.time);
    ASSERT_EQ(shown.size(), 2u);
    auto x_of = [length](double t) { return static_cast<int>(232 + t / length * (1250 - 232)); };
    EXPECT_GT(reddish(x_of(shown[1]) - 14, 80, x_of(shown[1]) + 14, 120), 10);
    EXPECT_EQ(reddish(x_of(shown[0]) - 14, 80, x_of(shown[0]) + 14, 120), 0);
}

// The totals picture: a rule's bar is red in proportion to the sessions that broke it.
TEST(ReportPicture, TotalsShowTheShareOfSessionsThatBrokeEachRule) {
    std::ostringstream err;
    std::istringstream rules_text("min-gap 5\nnone-in-first 1\n");
    std::vector<AdRule> rules;
    std::string error;
    ASSERT_TRUE(ReadAdRules(rules_text, "rules", rules, error));
    AdTotals totals;
    for (const char* script : {"start\nwait 9.5\ncall AdsHandler.ActivatCountingPanel\n"
                               "wait 3\nsdk primary close\nwait 2\n"
                               "call AdsHandler.showGameCompleteAd\nwait 0.1\n"
                               "sdk primary close\nwait 1\n",
                               "start\nwait 5\n"}) {
        std::istringstream in(script);
        const AdReport r = MeasureAds(in, "s.haul", RunOptions{}, err);
        totals.Add(r, CheckAdRules(r, rules));
    }
    ASSERT_EQ(totals.rules.size(), 2u);
    EXPECT_EQ(totals.rules[0].sessions_broken, 1);
    EXPECT_EQ(totals.rules[1].sessions_broken, 0);
    const Picture pic = AdTotalsPicture(totals, true);
    ASSERT_EQ(pic.width(), 1280);
    auto red_in_row = [&pic](int y) {
        int n = 0;
        for (int x = 860; x < 1180; ++x) {
            const Pixel c = pic.At(x, y);
            n += c.r > 200 && c.g < 90 && c.b < 90;
        }
        return n;
    };
    // The rules panel's bars: the first rule's row (canvas y 287 to 302), then the next one
    // 24 px below; picture rows count from the top.
    EXPECT_NEAR(red_in_row(720 - 295), 160, 4);  // half the bar: one session of two
    EXPECT_EQ(red_in_row(720 - 271), 0);
}

}  // namespace
}  // namespace haul::frontend
