// A GL ES 3 context without a window or display, through EGL's surfaceless platform (Mesa's
// software driver on machines without a GPU), for `haul shot`, the tests and the benchmark.
#pragma once

#include <string>

namespace haul::frontend {

class HeadlessGl {
  public:
    HeadlessGl() = default;
    ~HeadlessGl();
    HeadlessGl(const HeadlessGl&) = delete;
    HeadlessGl& operator=(const HeadlessGl&) = delete;

    // Makes the context and makes it current on this thread; false with a one-line reason.
    bool Create(std::string& error);
    bool MakeCurrent();

    // One context for the whole process, made on first use; nullptr with a reason when none
    // can be made.
    static HeadlessGl* Shared(std::string& error);

  private:
    void* display_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace haul::frontend
