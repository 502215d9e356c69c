#include "frontend/render/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>
#include <memory>

// The headless context keeps Mesa's driver loaded until the process ends, and the driver does
// not free all it keeps for itself at exit: the leak checker of the address-sanitizer build
// leaves what the driver allocated to the driver.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libglapi.so\n";
}

namespace haul::frontend {
namespace {

bool HasExtension(const char* list, const char* name) {
    if (!list) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

}  // namespace

HeadlessGl::~HeadlessGl() {
    auto* dpy = static_cast<EGLDisplay>(display_);
    if (!dpy) return;
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(dpy, static_cast<EGLContext>(context_));
    eglTerminate(dpy);
}

bool HeadlessGl::Create(std::string& error) {
    // Pictures must come out the same on every machine, GPU or not: the software rasteriser
    // draws them unless the caller chose otherwise.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(client, "EGL_MESA_platform_surfaceless")) {
        error = "EGL has no surfaceless platform (install Mesa's EGL: libegl-mesa0)";
        return false;
    }
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_display) {
        error = "EGL cannot open a display without a window system";
        return false;
    }
    EGLDisplay dpy = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) {
        error = "EGL does not start (is Mesa's libgl1-mesa-dri installed?)";
        return false;
    }
    display_ = dpy;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        error = "EGL offers no OpenGL ES";
        return false;
    }
    const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, 0,
                                     EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(dpy, config_attribs, &config, 1, &count) || count < 1) config = nullptr;
    const EGLint ctx_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                  EGL_NONE};
    EGLContext ctx =
        eglCreateContext(dpy, config ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, ctx_attribs);
    if (ctx == EGL_NO_CONTEXT) {
        error = "EGL cannot make an OpenGL ES 3.0 context";
        return false;
    }
    context_ = ctx;
    if (!MakeCurrent()) {
        error = "EGL cannot use a context without a surface";
        return false;
    }
    return true;
}

bool HeadlessGl::MakeCurrent() {
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

HeadlessGl* HeadlessGl::Shared(std::string& error) {
    // Lives as long as the process: ending it at exit would unload the driver before the
    // process is gone, for nothing (and leave the leak checker blind to the driver's own
    // allocations, which it then reports as ours).
    static HeadlessGl* gl = nullptr;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto made = std::make_unique<HeadlessGl>();
        if (made->Create(failure)) gl = made.release();
    }
    if (!gl) {
        error = failure;
        return nullptr;
    }
    gl->MakeCurrent();
    return gl;
}

}  // namespace haul::frontend
