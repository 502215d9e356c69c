// The test programs' main: every test runs in a world of its own, made before the test's
// fixture and gone after it, so no test sees what another left behind.
#include <gtest/gtest.h>

#include <memory>

#include "engine/world.h"

namespace {

class WorldPerTest : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo&) override {
        world_ = std::make_unique<haul::World>();
    }
    void OnTestEnd(const testing::TestInfo&) override { world_.reset(); }

  private:
    std::unique_ptr<haul::World> world_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new WorldPerTest);
    return RUN_ALL_TESTS();
}
