// The simulated ad networks as the player sees them: test banners where they sit, full-screen
// test ads with their close button (rewarded ones count down to the reward first), the
// secondary network's videos with skip and watch-to-end, and the consent form as a dialog.
// What the player does with them goes back to the networks as the player's hand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ad_services/primary_network.h"
#include "frontend/paint/painter.h"
#include "frontend/views/commands.h"

namespace haul::frontend {

class AdView {
  public:
    // How long a rewarded ad plays before it pays, and a secondary video before it has been
    // watched to the end; real seconds.
    static constexpr double kRewardSeconds = 5.0;
    static constexpr double kVideoSeconds = 5.0;
    // What a rewarded test ad pays, in the network's units.
    static constexpr double kRewardAmount = 10.0;

    // Where the player's answers go (`sdk primary close`, `consent dismiss obtained`, ...);
    // without one they run at once.
    void SetCommands(CommandSink sink) { sink_ = std::move(sink); }

    // Follows what the networks have on screen and runs the countdowns on real time.
    void Tick(double real_dt);
    void Draw(Painter& painter);
    // What Draw would show, as one number (see UiView::Fingerprint); nullopt while an ad
    // covers the game, with its countdown running.
    std::optional<std::uint64_t> Fingerprint();

    // The pointer, in canvas units. True when an ad took it, so the game must not see it.
    bool PointerDown(Vec2 p);
    bool PointerUp(Vec2 p);

    // A full-screen ad or the consent form covers the game.
    bool Covering() const { return cover_ != Cover::None; }
    bool RewardEarned() const { return earned_; }

    // Where the game's banners and this view's buttons sit, for drawing and for tests.
    static Rect BannerRect(sim::BannerSize size, sim::BannerPosition position);
    static Rect CloseButton();
    static Rect ConsentButton();
    static Rect RefuseButton();

  private:
    enum class Cover { None, Primary, Secondary, Consent };
    void Refresh();
    void DrawBanners(Painter& p);
    void DrawPrimary(Painter& p);
    void DrawSecondary(Painter& p);
    void DrawConsent(Painter& p);
    bool OverBanner(Vec2 p) const;

    std::string Send(const std::string& line) const {
        return sink_ ? sink_(line) : RunCommandNow(line);
    }

    CommandSink sink_;
    Cover cover_ = Cover::None;
    std::optional<sim::AdFormat> format_;
    std::string unit_;
    double shown_for_ = 0.0;
    bool earned_ = false;
    bool down_on_close_ = false;
    bool down_on_refuse_ = false;
};

}  // namespace haul::frontend
