/*
 * Turns an ads SPEC into command word lists plus two flags for the secondary network, then replays
 * them through a command sink. Primary outcomes, latency and consent become commands at parse
 * time, while a secondary outcome stays a flag because its commands need unit ids held by the live
 * ZarvoAds instance. So parsing comes first, ApplyAdsOptions next, and ApplySecondaryPlacements
 * once that instance exists.
 */
#include "frontend/window/ads_options.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "ad_services/primary_network.h"
#include "ad_services/secondary_network.h"
#include "ads/zarvo_ads.h"
#include "engine/script.h"

namespace haul::frontend {
namespace {

std::vector<ScriptWord> Words(const std::string& line) {
    std::vector<ScriptWord> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        words.push_back({w, false});
    return words;
}

constexpr const char* kFormats[] = {"banner",   "largebanner",          "interstitial",
                                    "rewarded", "rewardedinterstitial", "appopen"};

// The npos test covers a blank or empty string; past it, both ends are known to be found.
std::string Trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    auto e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

// Items are handled left to right and appended to `out`, so on a false return the items before the
// bad one are already in it. Empty items, as in `fill,,latency=2`, are skipped.
bool ParseAdsSpec(const std::string& spec, AdsOptions& out, std::string& error) {
    std::stringstream in(spec);
    std::string item;
    while (std::getline(in, item, ',')) {
        item = Trim(item);
        if (item.empty()) continue;
        // An empty `which` means both networks: plain `error` adds one command per entry of
        // kFormats and sets secondary_error. With `nofill:interstitial` only `sdk primary
        // interstitial nofill` is added and the secondary flags stay as they were.
        auto outcome = [&](const std::string& what, const std::string& which) {
            auto primary = [&](const std::string& format) {
                auto words = Words("sdk primary " + format + " " + what);
                // The message is pushed as one quoted word, since Words would split it at its
                // spaces.
                if (what == "error") words.push_back({"Internal error (test)", true});
                out.commands.push_back(std::move(words));
            };
            if (which.empty() || which == "primary") {
                for (const char* f : kFormats)
                    primary(f);
            }
            if (which.empty() || which == "secondary") {
                // Both flags are rewritten together, so at most one is set and the last secondary
                // outcome in the SPEC wins.
                out.secondary_nofill = what == "nofill";
                out.secondary_error = what == "error";
                if (what == "fill") out.secondary_nofill = out.secondary_error = false;
            }
            if (!which.empty() && which != "primary" && which != "secondary") primary(which);
        };
        if (item == "fill" || item == "nofill" || item == "error") {
            outcome(item, "");
        } else if (auto colon = item.find(':'); colon != std::string::npos) {
            std::string what = item.substr(0, colon);
            std::string which = item.substr(colon + 1);
            bool known = which == "primary" || which == "secondary";
            for (const char* f : kFormats)
                known = known || which == f;
            if ((what != "fill" && what != "nofill" && what != "error") || !known) {
                error = "cannot read `" + item + "` (try nofill:interstitial)";
                return false;
            }
            outcome(what, which);
        } else if (item.rfind("latency=", 0) == 0) {
            std::string v = item.substr(8);
            char* end = nullptr;
            double s = std::strtod(v.c_str(), &end);
            // `*end` refuses trailing text such as `2s`, and isfinite refuses `inf` and `nan`,
            // which strtod accepts. The text itself, not the parsed number, goes into the
            // commands.
            if (v.empty() || !end || *end || !std::isfinite(s) || s < 0) {
                error = "latency needs seconds, e.g. latency=2";
                return false;
            }
            for (const char* who : {"sdk primary", "sdk secondary", "consent"})
                out.commands.push_back(Words(std::string(who) + " latency " + v));
        } else if (item == "consent=required" || item == "consent=notrequired") {
            out.commands.push_back(Words("consent status " + item.substr(8)));
            out.consent_given = true;
        } else if (item.rfind("sdk ", 0) == 0 || item.rfind("consent ", 0) == 0) {
            out.commands.push_back(Words(item));
            if (item.rfind("consent status", 0) == 0) out.consent_given = true;
        } else {
            error = "cannot read `" + item +
                    "` (fill, nofill, error, nofill:FORMAT, latency=S, consent=required, or an "
                    "sdk/consent command)";
            return false;
        }
    }
    return true;
}

// Stops at the first command that the sink refuses and returns its message; the commands after it
// are not run. Empty means that all ran.
std::string ApplyAdsOptions(const AdsOptions& options, const CommandSink& run) {
    for (const auto& words : options.commands) {
        if (words.empty()) continue;
        std::string line;
        for (const auto& w : words) {
            if (!line.empty()) line += ' ';
            // Quoting is put back here so that a message with spaces is still one word when the
            // line is parsed again.
            line += w.quoted ? QuotedWord(w.text) : w.text;
        }
        std::string problem = run(line);
        if (!problem.empty()) return problem;
    }
    return {};
}

void ApplySecondaryPlacements(const AdsOptions& options, const CommandSink& run) {
    if (!options.secondary_nofill && !options.secondary_error) return;
    ZarvoAds* zarvo = ZarvoAds::_instance.get();
    if (!zarvo) return;
    // Error takes precedence should a caller set both flags.
    const std::string failure =
        options.secondary_error ? "Internal \"test error\"" : "NoFill \"no fill\"";
    for (const std::string* unit :
         {&zarvo->_RewardedAndroidAdUnitId, &zarvo->_InterstitialAndroidAdUnitId,
          &zarvo->_BannerAndroidAdUnitId, &zarvo->_BanneradUnitId, &zarvo->_InterstitaladUnitId,
          &zarvo->rewarded_AdUnitID}) {
        // An empty id would drop a word from the command and shift the ones after it, so unset
        // placements are passed over.
        if (!unit->empty()) run("sdk secondary " + *unit + " error " + failure);
    }
}

}  // namespace haul::frontend
