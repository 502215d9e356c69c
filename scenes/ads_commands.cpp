// Scripted-run control of the simulated networks: what they answer and what the player does
// with an ad on screen (`sdk`, `consent`), the app leaving and returning (`app`), and the
// `ads` dump of what the game holds.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ad_services/consent_service.h"
#include "ad_services/primary_network.h"
#include "ad_services/secondary_network.h"
#include "ads/admob_ads.h"
#include "ads/ads_handler.h"
#include "ads/rewards_script.h"
#include "ads/zarvo_ads.h"
#include "engine/device.h"
#include "scenes/ads_scenes.h"

namespace haul {
namespace {

using Words = std::vector<ScriptWord>;

sim::PrimaryAdNetwork& Primary() {
    return sim::PrimaryAdNetwork::Shared();
}
sim::SecondaryAdNetwork& Secondary() {
    return sim::SecondaryAdNetwork::Shared();
}
sim::ConsentService& Consent() {
    return sim::ConsentService::Shared();
}

bool ToNumber(const ScriptWord& word, double& out) {
    return ParseScriptNumber(word.text, out);
}

// Parses into a std::int64_t first because that type need not be long long, and a reference to one
// cannot bind to the other. `out` is left untouched on failure.
bool ToInteger(const ScriptWord& word, long long& out) {
    std::int64_t v = 0;
    if (!ParseScriptInteger(word.text, v)) return false;
    out = v;
    return true;
}

// `latency S` or `latency load|response S`, for any of the three networks.
template <class Network>
std::string Latency(Network& network, const Words& w, std::size_t at, const std::string& who) {
    // `at` is the index of the first word after "latency": 2 for the sdk commands, whose words
    // begin with the network name, and 1 for consent.
    const std::string usage = who + " latency [load|response] SECONDS";
    std::string which = "load";
    // The optional word moves `at` on to the number. For `sdk primary latency response 2` there
    // are four words and `at` is 2, so "response" is taken and `at` becomes 3, which the next
    // check expects to be the last index.
    if (w.size() == at + 2) {
        which = w[at].text;
        ++at;
    }
    double seconds;
    // The count is tested before w[at] is read, and `seconds` is compared only once parsing has
    // filled it in.
    if (w.size() != at + 1 || !ToNumber(w[at], seconds) || seconds < 0) return usage;
    if (which == "load") {
        network.SetLoadLatency(seconds);
    } else if (which == "response") {
        network.SetResponseLatency(seconds);
    } else {
        // The selector is checked after the number, and a wrong one changes neither latency.
        return usage;
    }
    return {};
}

// Here w[0] is the network name and w[1] the format or verb. An empty result means the command was
// carried out; other text is the usage or the reason it failed.
std::string PrimaryCommand(const Words& w) {
    const std::string usage =
        "sdk primary FORMAT fill|nofill|error \"MESSAGE\" | latency [load|response] S | close | "
        "click | earn N | showerror \"MESSAGE\" | paid FORMAT CURRENCY N | inspector ok|error "
        "\"MESSAGE\" | refuse";
    if (w.size() < 2) return usage;
    const std::string& what = w[1].text;
    // Format names are tried before the verbs, and this branch returns in every case, so a word
    // that parses as a format never reaches the checks below.
    if (auto format = sim::ParseFormat(what)) {
        if (w.size() == 3 && w[2].text == "fill") {
            Primary().SetLoadOutcome(*format, sim::LoadOutcome::Fill());
        } else if (w.size() == 3 && w[2].text == "nofill") {
            Primary().SetLoadOutcome(*format, sim::LoadOutcome::NoFill());
        } else if (w.size() == 4 && w[2].text == "error") {
            Primary().SetLoadOutcome(*format, sim::LoadOutcome::Error(w[3].text));
        } else {
            return "sdk primary " + what + " fill|nofill|error \"MESSAGE\"";
        }
        return {};
    }
    if (what == "latency") return Latency(Primary(), w, 2, "sdk primary");
    // `if-shown`: the player's hand only if an ad is up (a session played with and without the
    // ad limits closes whatever came up).
    const bool if_shown = w.size() == 3 && w[2].text == "if-shown";
    if (what == "close" && (w.size() == 2 || if_shown)) {
        // The call must stand left of `|| if_shown`: the other way round, short-circuiting would
        // skip the close itself. As written, the ad is closed if there is one, and `if-shown` only
        // turns a failure into success.
        return Primary().PlayerCloses() || if_shown
                   ? ""
                   : "sdk primary close: no full-screen ad on screen";
    }
    if (what == "click" && (w.size() == 2 || if_shown)) {
        // Same order as for close: the click is tried first, and `if-shown` only silences its
        // failure.
        return Primary().PlayerClicks() || if_shown
                   ? ""
                   : "sdk primary click: no full-screen ad on screen";
    }
    if (what == "earn") {
        double amount;
        if (w.size() != 3 || !ToNumber(w[2], amount)) return "sdk primary earn N";
        return Primary().PlayerEarns(amount) ? "" : "sdk primary earn: no rewarded ad on screen";
    }
    if (what == "showerror" && w.size() == 3) {
        Primary().FailNextShow(w[2].text);
        return {};
    }
    if (what == "paid") {
        long long amount;
        // A wrong word count is folded into an empty format, so the single test below covers both
        // and w[4] is read only when all five words are there.
        auto format = w.size() == 5 ? sim::ParseFormat(w[2].text) : std::nullopt;
        if (!format || !ToInteger(w[4], amount)) return "sdk primary paid FORMAT CURRENCY N";
        return Primary().ReportPaid(*format, {w[3].text, amount})
                   ? ""
                   : "sdk primary paid: no live " + w[2].text;
    }
    if (what == "inspector") {
        if (w.size() == 3 && w[2].text == "ok") {
            // No value means the inspector opens without an error; this also replaces an error set
            // by an earlier command.
            Primary().SetInspectorOutcome(std::nullopt);
        } else if (w.size() == 4 && w[2].text == "error") {
            Primary().SetInspectorOutcome(w[3].text);
        } else {
            return "sdk primary inspector ok|error \"MESSAGE\"";
        }
        return {};
    }
    if (what == "refuse" && w.size() == 2) {
        Primary().RefuseNextCall();
        return {};
    }
    return usage;
}

// KIND "MESSAGE" at w[at], w[at + 1].
bool SecondaryFailureAt(const Words& w, std::size_t at, sim::SecondaryFailure& out) {
    // `out` is written only after both the count and the kind pass, so a failed parse leaves the
    // caller's value alone. The exact count also rejects trailing words.
    if (w.size() != at + 2) return false;
    auto kind = sim::ParseSecondaryError(w[at].text);
    if (!kind) return false;
    out = {*kind, w[at + 1].text};
    return true;
}

// Word positions match PrimaryCommand, with the verb or placement at w[1], and so does the meaning
// of the returned text.
std::string SecondaryCommand(const Words& w) {
    const std::string usage =
        "sdk secondary init ok|error KIND \"MESSAGE\" | ID fill|error KIND \"MESSAGE\" | "
        "complete | skip | click | showerror KIND \"MESSAGE\" | latency [load|response] S";
    if (w.size() < 2) return usage;
    const std::string& what = w[1].text;
    sim::SecondaryFailure failure;
    if (what == "init") {
        if (w.size() == 3 && w[2].text == "ok") {
            Secondary().SetInitOutcome(std::nullopt);
        } else if (w.size() == 5 && w[2].text == "error" && SecondaryFailureAt(w, 3, failure)) {
            Secondary().SetInitOutcome(failure);
        } else {
            return "sdk secondary init ok|error KIND \"MESSAGE\"";
        }
        return {};
    }
    const bool if_shown = w.size() == 3 && w[2].text == "if-shown";
    if ((what == "complete" || what == "skip") && (w.size() == 2 || if_shown)) {
        const auto state =
            what == "complete" ? sim::CompletionState::Completed : sim::CompletionState::Skipped;
        // As with the primary network, the ad is finished first and `if-shown` only hides the case
        // where none was up.
        return Secondary().PlayerFinishes(state) || if_shown
                   ? ""
                   : "sdk secondary " + what + ": no ad on screen";
    }
    if (what == "click" && (w.size() == 2 || if_shown)) {
        return Secondary().PlayerClicks() || if_shown ? "" : "sdk secondary click: no ad on screen";
    }
    if (what == "showerror") {
        if (!SecondaryFailureAt(w, 2, failure)) return "sdk secondary showerror KIND \"MESSAGE\"";
        Secondary().FailNextShow(failure);
        return {};
    }
    if (what == "latency") return Latency(Secondary(), w, 2, "sdk secondary");
    // Anything else names a placement.
    if (w.size() == 3 && w[2].text == "fill") {
        // The fixed verbs are tested earlier, so a placement named init, showerror or latency
        // cannot be reached from here. No value stands for a fill.
        Secondary().SetPlacementOutcome(what, std::nullopt);
        return {};
    }
    if (w.size() == 5 && w[2].text == "error" && SecondaryFailureAt(w, 3, failure)) {
        Secondary().SetPlacementOutcome(what, failure);
        return {};
    }
    return usage;
}

// Passes the words on whole, network name included, which is why both handlers start reading at
// w[1].
std::string SdkCommand(const Words& w, ScriptContext&) {
    if (!w.empty() && w[0].text == "primary") return PrimaryCommand(w);
    if (!w.empty() && w[0].text == "secondary") return SecondaryCommand(w);
    return "sdk primary ... | sdk secondary ...";
}

// There is no network name in front here, so the verb is w[0] and its arguments start at index 1.
std::string ConsentCommand(const Words& w, ScriptContext&) {
    const std::string usage =
        "consent status unknown|notrequired|required|obtained | form available|none | error "
        "update|load|show CODE \"MESSAGE\" | dismiss [STATUS] | latency [load|response] S";
    if (w.empty()) return usage;
    const std::string& what = w[0].text;
    if (what == "status") {
        auto status = w.size() == 2 ? sim::ParseConsentStatus(w[1].text) : std::nullopt;
        if (!status) return "consent status unknown|notrequired|required|obtained";
        Consent().SetStatus(*status);
        return {};
    }
    if (what == "form") {
        // Both words are checked before the call, because the comparison below would turn a
        // misspelt one into "none".
        if (w.size() != 2 || (w[1].text != "available" && w[1].text != "none")) {
            return "consent form available|none";
        }
        Consent().SetFormAvailable(w[1].text == "available");
        return {};
    }
    if (what == "error") {
        long long code;
        // The code is parsed as a wide integer and its range checked before the cast to int
        // further down; 3000000000 is refused here instead of being turned into another number.
        if (w.size() != 4 || !ToInteger(w[2], code) || code < INT32_MIN || code > INT32_MAX) {
            return "consent error update|load|show CODE \"MESSAGE\"";
        }
        // Left without a value because each branch below either sets it or returns.
        sim::ConsentService::Step step;
        if (w[1].text == "update") {
            step = sim::ConsentService::Step::Update;
        } else if (w[1].text == "load") {
            step = sim::ConsentService::Step::Load;
        } else if (w[1].text == "show") {
            step = sim::ConsentService::Step::Show;
        } else {
            return "consent error update|load|show CODE \"MESSAGE\"";
        }
        Consent().FailNext(step, {static_cast<int>(code), w[3].text});
        return {};
    }
    if (what == "dismiss") {
        // A bare `dismiss` counts as the player having given an answer, so the status becomes
        // Obtained. A named status replaces it, and an unknown name returns before the form is
        // touched.
        auto status = sim::ConsentStatus::Obtained;
        if (w.size() == 2) {
            auto parsed = sim::ParseConsentStatus(w[1].text);
            if (!parsed) return "consent dismiss [unknown|notrequired|required|obtained]";
            status = *parsed;
        } else if (w.size() != 1) {
            return "consent dismiss [STATUS]";
        }
        return Consent().PlayerDismisses(status) ? "" : "consent dismiss: no form on screen";
    }
    if (what == "latency") return Latency(Consent(), w, 1, "consent");
    return usage;
}

// Moves the engine and the primary network together. The game gets its pause message before the
// network changes state, both when leaving and when returning.
std::string AppCommand(const Words& w, ScriptContext&) {
    if (w.size() != 1 || (w[0].text != "background" && w[0].text != "foreground")) {
        return "app background|foreground";
    }
    const bool leaving = w[0].text == "background";
    Engine::SendApplicationPause(leaving);
    Primary().ChangeAppState(leaving ? sim::AppState::Background : sim::AppState::Foreground);
    return {};
}

std::string BannerSlot(const std::optional<sim::BannerView>& view) {
    return view ? view->State() : "none";
}

std::string FullScreenSlot(const std::optional<sim::FullScreenAd>& ad) {
    return ad ? ad->State() : "none";
}

// Writes everything as one line in a fixed order of fields. A missing component gives its own
// "none" text, so a dump can be taken before the ad objects exist.
void DumpAds(ScriptContext& ctx) {
    std::string line = "ads";
    if (AdmobAds* admob = AdmobAds::_instance.get()) {
        std::string appopen = FullScreenSlot(admob->appOpenAd);
        // Only a ready ad is checked for expiry; other states are printed as they are.
        if (appopen == "ready") {
            const DeviceTime now = Device::Now();
            // The expiry is compared in local time, so the zone offset is added to the UTC ticks:
            // 120 minutes adds 7200 seconds' worth. The cast comes first so that the product is
            // worked out in 64 bits.
            const std::int64_t local =
                now.utc_ticks +
                static_cast<std::int64_t>(now.offset_minutes) * 60 * DeviceTime::kTicksPerSecond;
            if (local >= admob->appOpenExpireTime) appopen = "expired";
        }
        line += " top " + BannerSlot(admob->bannerView) + " large " +
                BannerSlot(admob->LargebannerView) + " interstitial " +
                FullScreenSlot(admob->interstitialAd) + " rewarded " +
                FullScreenSlot(admob->rewardedAd) + " rewardedinterstitial " +
                FullScreenSlot(admob->rewardedInterstitialAd) + " appopen " + appopen;
    } else {
        line += " primary none";
    }
    if (ZarvoAds* zarvo = ZarvoAds::_instance.get()) {
        line += std::string(" zarvo-interstitial ") + (zarvo->isAdLoaded ? "true" : "false") +
                " zarvo-rewarded " + (zarvo->isRewardedAdLoaded ? "true" : "false");
    } else {
        line += " secondary none";
    }
    const bool callback = AdsHandler::Instance && AdsHandler::Instance->reward();
    line += std::string(" callback ") + (callback ? "set" : "none");
    RewardsScript* rewards = RewardsScript::_instance.get();
    // The dash tells a missing rewards object from one that holds 0 coins.
    line += " pending " + (rewards ? std::to_string(rewards->coins) : std::string("-"));
    ctx.emit("dump", line);
}

template <class Network>
void Prepare(Network& network, ScriptContext& ctx) {
    // The network object is shared by all runs in the process, so state left by an earlier one is
    // cleared before the new hooks go in.
    network.Reset();
    // Real time, not scaled game time, drives the latencies, so stopping the game does not hold up
    // an answer.
    network.SetClock([] { return Time::realtimeSinceStartup(); });
    network.SetReachability([] { return Device::InternetReachable(); });
    // `emit` is copied into the sink, which therefore does not depend on `ctx` staying alive.
    // Consent lines also go out under "sdk", as all three networks are prepared here.
    network.SetJournalSink([emit = ctx.emit](std::string_view line) { emit("sdk", line); });
}

template <class Network>
void Release(Network& network) {
    // Resets while the hooks are still in place, then empties them. Without that, the shared
    // network would go on holding the finished run's `emit`.
    network.Reset();
    network.SetJournalSink({});
    network.SetClock({});
    network.SetReachability({});
}

}  // namespace

void RegisterAdsCommands() {
    ScriptCommands::Add("sdk", SdkCommand);
    ScriptCommands::Add("consent", ConsentCommand);
    ScriptCommands::Add("app", AppCommand);
    ScriptCommands::AddDump("ads", DumpAds);
}

// Pairs with EndAdsRun, which takes back the hooks given here; a network added to one must be
// added to the other.
void BeginAdsRun(ScriptContext& ctx) {
    Prepare(Primary(), ctx);
    Prepare(Secondary(), ctx);
    Prepare(Consent(), ctx);
}

void EndAdsRun() {
    Release(Primary());
    Release(Secondary());
    Release(Consent());
}

}  // namespace haul
