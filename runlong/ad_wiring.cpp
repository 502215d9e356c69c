#include "runlong/ad_wiring.h"

namespace haul {
namespace {
std::function<void()> g_top;
std::function<void()> g_native;
}  // namespace

void AdWiring::ShowAdaptiveBannerOnTop() {
    if (g_top) g_top();
}
void AdWiring::ShowNativeBanner() {
    if (g_native) g_native();
}
void AdWiring::SetHandlers(std::function<void()> adaptive_on_top, std::function<void()> native) {
    g_top = std::move(adaptive_on_top);
    g_native = std::move(native);
}

}  // namespace haul
