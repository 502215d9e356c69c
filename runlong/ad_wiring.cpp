/*
 * Passes two banner requests on to callbacks stored in the current World. Until SetHandlers has
 * supplied a callback, or after it supplied an empty one, the matching request does nothing.
 */
#include "runlong/ad_wiring.h"

#include "engine/world.h"

namespace haul {
namespace {
struct Handlers {
    std::function<void()> top;
    std::function<void()> native;
};
Handlers& H() {
    return World::Current().Part<Handlers>();
}
}  // namespace

void AdWiring::ShowAdaptiveBannerOnTop() {
    if (H().top) H().top();
}
void AdWiring::ShowNativeBanner() {
    if (H().native) H().native();
}
void AdWiring::SetHandlers(std::function<void()> adaptive_on_top, std::function<void()> native) {
    H().top = std::move(adaptive_on_top);
    H().native = std::move(native);
}

}  // namespace haul
