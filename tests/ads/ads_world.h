// A small game world for the ads components: a "Splash" scene with the two network clients,
// the coin rewards and the policy with its countdown panel, then two empty scenes, the first of
// them at build position 1. The simulated networks run on the game's clocks, and their journal
// lines land in the same record as the log lines, so a test reads one ordered story.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ad_services/consent_service.h"
#include "ad_services/primary_network.h"
#include "ad_services/secondary_network.h"
#include "ads/admob_ads.h"
#include "ads/ads_handler.h"
#include "ads/advirtisment_timer.h"
#include "ads/level_stopwatch.h"
#include "ads/rewards_script.h"
#include "ads/zarvo_ads.h"
#include "engine/device.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/main_thread.h"
#include "runlong/game_constants.h"
#include "store/prefs_store.h"
#include "ui/ui.h"

namespace haul::testing {

inline sim::PrimaryAdNetwork& Primary() {
    return sim::PrimaryAdNetwork::Shared();
}
inline sim::SecondaryAdNetwork& Secondary() {
    return sim::SecondaryAdNetwork::Shared();
}
inline sim::ConsentService& Consent() {
    return sim::ConsentService::Shared();
}

class AdsWorld : public ::testing::Test {
  protected:
    static constexpr int kLevelBuildIndex = 1;

    void SetUp() override {
        world_.emplace();
        PrefsStore::Get().OpenInMemory();
        Log::SetSink([this](LogLevel level, std::string_view line) {
            Note((level == LogLevel::Error ? "error " : "log ") + std::string(line));
        });
        Prepare(Primary());
        Prepare(Secondary());
        Prepare(Consent());
    }

    void TearDown() override {
        Release(Primary());
        Release(Secondary());
        Release(Consent());
        LevelStopwatch::SetSource({});
        Log::SetSink({});
        PrefsStore::Get().Close();
        world_.reset();
    }

    // Builds the world and runs its first frame. `extra` adds objects to "Splash".
    void Boot(std::function<void(Scene&)> extra = {}) {
        SceneManager::SetBuildList({
            {GameConstants::Splash, {[this, extra](Scene& s) {
                 BuildSplash(s);
                 if (extra) extra(s);
             }}},
            {"Level", {}},
            {"Elsewhere", elsewhere},
            {GameConstants::ConsentScene, {}},
        });
        Engine::Boot();
        Engine::Frame(kStep);
    }

    // Runs whole frames for `s` seconds of unscaled time.
    static void Seconds(double s) {
        const auto n = static_cast<long>(s / kStep + 0.5);
        for (long i = 0; i < n; ++i)
            Engine::Frame(kStep);
    }

    // The record since the last call, without the lines a test did not ask about.
    std::vector<std::string> Take(const std::vector<std::string>& prefixes = {}) {
        std::vector<std::string> out;
        for (auto& line : record_) {
            const bool wanted =
                prefixes.empty() || std::any_of(prefixes.begin(), prefixes.end(),
                                                [&](auto& p) { return line.rfind(p, 0) == 0; });
            if (wanted) out.push_back(line);
        }
        Forget();
        return out;
    }

    // Unscaled time at which the first line starting with `prefix` was written; -1 if none.
    double TimeOf(const std::string& prefix) const {
        for (std::size_t i = 0; i < record_.size(); ++i) {
            if (record_[i].rfind(prefix, 0) == 0) return std::stod(times_[i]);
        }
        return -1.0;
    }

    // Each line with the unscaled time at which it was written, "1.250 log ...".
    std::vector<std::string> TakeTimed(const std::vector<std::string>& prefixes) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < record_.size(); ++i) {
            const std::string& line = record_[i];
            for (const auto& p : prefixes) {
                if (line.rfind(p, 0) == 0) {
                    out.push_back(times_[i] + " " + line);
                    break;
                }
            }
        }
        Forget();
        return out;
    }

    void Forget() {
        record_.clear();
        times_.clear();
    }

    static AdmobAds& Admob() { return *AdmobAds::_instance.get(); }
    static ZarvoAds& Zarvo() { return *ZarvoAds::_instance.get(); }
    static AdsHandler& Policy() { return *AdsHandler::Instance.get(); }
    static int Coins() { return PrefsStore::Get().GetInt(GameConstants::TotalCoins, -1); }

    // The world of one case: SetUp makes it, TearDown drops it.
    std::optional<World> world_;

    // Builders of the third scene, "Elsewhere".
    std::vector<std::function<void(Scene&)>> elsewhere;

    // Settings of the scene, applied when Boot builds it.
    bool test_ads = true;
    std::string interstitial_placement = "Interstitial_Android";
    std::string rewarded_placement = "Rewarded_Android";
    std::string banner_placement = "Banner_Android";

    Ref<Text> status;
    Ref<Text> counting;
    Ref<GameObject> countdown_panel;

  private:
    static constexpr double kStep = 1.0 / 60.0;

    void Note(std::string line) {
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", Time::realtimeSinceStartup());
        times_.emplace_back(t);
        record_.push_back(std::move(line));
    }

    template <class Network>
    void Prepare(Network& network) {
        network.Reset();
        network.SetClock([] { return Time::realtimeSinceStartup(); });
        network.SetReachability([] { return Device::InternetReachable(); });
        network.SetJournalSink([this](std::string_view line) { Note("sdk " + std::string(line)); });
    }

    template <class Network>
    static void Release(Network& network) {
        network.Reset();
        network.SetJournalSink({});
        network.SetClock({});
        network.SetReachability({});
    }

    void BuildSplash(Scene& scene) {
        GameObject& admob_object = scene.CreateObject("AdmobAds");
        AdmobAds& admob = admob_object.AddComponent<AdmobAds>();
        admob.isTestAdsEnabled = test_ads;
        admob.BannerID = "own-banner";
        admob.LargeBannerID = "own-large";
        admob.AndroidInterstitalID = "own-interstitial";
        admob.AndroidRewardedVideoID = "own-rewarded";
        admob.AndroidRewarededInterstitalID = "own-rewarded-interstitial";
        admob.AndroidAppOpenID = "own-appopen";
        Text& label = admob_object.AddChild("Status").AddComponent<Text>();
        admob.statusText = &label;
        status = &label;

        ZarvoAds& zarvo = scene.CreateObject("ZarvoAds").AddComponent<ZarvoAds>();
        zarvo.ZarvoAdId = "1234567";
        zarvo._BannerAndroidAdUnitId = banner_placement;
        zarvo._InterstitialAndroidAdUnitId = interstitial_placement;
        zarvo._RewardedAndroidAdUnitId = rewarded_placement;

        scene.CreateObject("RewardsScript").AddComponent<RewardsScript>();

        GameObject& policy_object = scene.CreateObject("AdsHandler");
        AdsHandler& policy = policy_object.AddComponent<AdsHandler>();
        GameObject& panel = policy_object.AddChild("AdCountDialogue");
        Text& digits = panel.AddChild("Counting").AddComponent<Text>();
        Adcountdown& countdown = panel.AddComponent<Adcountdown>();
        countdown.Countdown_panel = &panel;
        countdown.counting = &digits;
        panel.SetActive(false);
        policy.AdCountDialogue = &panel;
        counting = &digits;
        countdown_panel = &panel;
    }

    std::vector<std::string> record_;
    std::vector<std::string> times_;
};

}  // namespace haul::testing
