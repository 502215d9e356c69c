// In a page the only GL context is the canvas' (WebGL 2): there is no display-less one to draw
// pictures with, so `haul shot`'s context says so and the page draws on its canvas instead.
#include "frontend/render/gl_context.h"

namespace haul::frontend {

HeadlessGl::~HeadlessGl() = default;

bool HeadlessGl::Create(std::string& error) {
    error = "no GL context without a canvas in a browser page";
    return false;
}

bool HeadlessGl::MakeCurrent() {
    return false;
}

HeadlessGl* HeadlessGl::Shared(std::string& error) {
    error = "no GL context without a canvas in a browser page";
    return nullptr;
}

}  // namespace haul::frontend
