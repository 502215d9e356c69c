// The loading screen and the selection holder ask the ad placement policy for banners, but
// the policy is built on top of this layer; it plugs its two banner requests in here.
#pragma once

#include <functional>

namespace haul {

class AdWiring {
  public:
    static void ShowAdaptiveBannerOnTop();
    static void ShowNativeBanner();
    static void SetHandlers(std::function<void()> adaptive_on_top, std::function<void()> native);
};

}  // namespace haul
