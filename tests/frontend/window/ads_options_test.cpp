/*
 * Checks how a one-line ads spec becomes network commands. Each spec is parsed into a fresh
 * AdsOptions, whose commands are flattened to one string for comparison, while the
 * secondary_nofill flag is compared on its own. Specs that must be refused are checked for a
 * non-empty error.
 */
#include <gtest/gtest.h>

#include <string>

#include "frontend/window/ads_options.h"

namespace haul::frontend {
namespace {

// Quoted words get their quotes back and each command ends in "| ", so one comparison covers
// words, order, command boundaries and the quoted flag.
std::string Joined(const AdsOptions& o) {
    std::string out;
    for (const auto& words : o.commands) {
        for (const auto& w : words)
            out += (w.quoted ? "\"" + w.text + "\"" : w.text) + " ";
        out += "| ";
    }
    return out;
}

TEST(AdsOptionsTest, SpecsBecomeNetworkCommands) {
    struct Case {
        const char* spec;
        const char* commands;
        bool secondary_nofill;
    };
    // In the table, "fill" leaves the secondary flag alone, and one latency setting fans out to
    // three commands.
    const Case cases[] = {
        {"", "", false},
        {"fill",
         "sdk primary banner fill | sdk primary largebanner fill | sdk primary "
         "interstitial fill | sdk primary rewarded fill | sdk primary rewardedinterstitial "
         "fill | sdk primary appopen fill | ",
         false},
        {"nofill:rewarded", "sdk primary rewarded nofill | ", false},
        {"nofill:secondary", "", true},
        {"error:appopen", "sdk primary appopen error \"Internal error (test)\" | ", false},
        {"latency=2.5, consent=required",
         "sdk primary latency 2.5 | sdk secondary latency 2.5 | consent latency 2.5 | consent "
         "status required | ",
         false},
        {"sdk primary interstitial nofill", "sdk primary interstitial nofill | ", false},
    };
    for (const Case& c : cases) {
        AdsOptions o;
        std::string error;
        ASSERT_TRUE(ParseAdsSpec(c.spec, o, error)) << c.spec << ": " << error;
        EXPECT_EQ(Joined(o), c.commands) << c.spec;
        EXPECT_EQ(o.secondary_nofill, c.secondary_nofill) << c.spec;
    }
    // A bare "nofill" covers the six primary formats and sets the secondary flag too.
    AdsOptions all;
    std::string error;
    ASSERT_TRUE(ParseAdsSpec("nofill", all, error));
    EXPECT_EQ(all.commands.size(), 6u);
    EXPECT_TRUE(all.secondary_nofill);
}

TEST(AdsOptionsTest, UnreadableSpecsSayWhy) {
    for (const char* spec :
         {"sometimes", "nofill:video", "latency=", "latency=-1", "latency=x", "maybe:banner"}) {
        AdsOptions o;
        std::string error;
        EXPECT_FALSE(ParseAdsSpec(spec, o, error)) << spec;
        EXPECT_FALSE(error.empty()) << spec;
    }
}

}  // namespace
}  // namespace haul::frontend
