#include <gtest/gtest.h>

#include "engine/engine.h"

namespace haul {
namespace {

void ExpectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Objects on their own, outside any scene: placement needs no engine.
class TransformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cab = &truck_object.AddChild("Cab");
        cab->SetLocalPosition({0.f, 1.f, 2.f});
        light = &cab->AddChild("Light");
        light->SetLocalPosition({1.f, 0.f, 1.f});
    }
    GameObject truck_object{"Truck"};
    GameObject* truck = &truck_object;
    GameObject* cab = nullptr;
    GameObject* light = nullptr;
};

TEST_F(TransformTest, ChildrenFollowAParentThatMovesAfterTheyWereRead) {
    ExpectNear(light->position(), {1.f, 1.f, 3.f});
    truck->SetPosition({10.f, 0.f, 0.f});
    truck->SetYaw(90.f);  // forward (+z) now points along +x
    ExpectNear(cab->position(), {12.f, 1.f, 0.f});
    ExpectNear(light->position(), {13.f, 1.f, -1.f});
    EXPECT_FLOAT_EQ(light->yaw(), 90.f);

    // A full rotation: the truck pitched nose-down by 90 degrees points its cab at the ground.
    truck->SetRotation(Quat::FromYaw(0.f) * Quat::FromAxisAngle({1.f, 0.f, 0.f}, 90.f));
    ExpectNear(cab->position(), {10.f, -2.f, 1.f});
    EXPECT_NEAR(PitchOf(truck->rotation()), -90.f, 1e-3f);
}

TEST_F(TransformTest, WorldPlacementRoundTripsThroughARotatedParent) {
    truck->SetPose({3.f, 0.5f, -2.f},
                   Quat::FromYaw(30.f) * Quat::FromAxisAngle({0.f, 0.f, 1.f}, 12.f));
    light->SetPosition({5.f, 2.f, 7.f});
    ExpectNear(light->position(), {5.f, 2.f, 7.f});
    light->SetYaw(-45.f);
    EXPECT_NEAR(light->yaw(), -45.f, 1e-3f);
    EXPECT_NEAR(PitchOf(light->rotation()), 0.f, 1e-3f);
    EXPECT_NEAR(RollOf(light->rotation()), 0.f, 1e-3f);
    EXPECT_NEAR(RollOf(truck->rotation()), -12.f, 1e-3f);
}

TEST_F(TransformTest, PlacedHeadingsReadBackAsPlacedAndStayContinuous) {
    truck->SetYaw(270.f);
    EXPECT_EQ(truck->yaw(), 270.f);
    // Read back from a rotation (as physics writes it), the heading stays next to the old one.
    truck->SetRotation(Quat::FromYaw(275.f) * Quat::FromAxisAngle({1.f, 0.f, 0.f}, 3.f));
    EXPECT_NEAR(truck->yaw(), 275.f, 1e-3f);
    truck->SetRotation(Quat::FromYaw(-170.f));
    EXPECT_NEAR(truck->yaw(), 190.f, 1e-3f);
}

}  // namespace
}  // namespace haul
