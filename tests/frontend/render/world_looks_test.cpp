// The 3D view draws what the looks on the objects say, and nothing else: not an object's name,
// its tag or its size. Read from the collected frame, without drawing.
#include <gtest/gtest.h>

#include "engine/world.h"
#include "frontend/frontend_fixture.h"
#include "frontend/render/world_scene.h"
#include "looks/look.h"
#include "looks/view_point.h"
#include "physics/physics.h"

namespace haul::frontend {
namespace {

using namespace haul::frontend::testing;

class EyeAt : public NamedComponent<EyeAt>, public ChaseEye {
  public:
    static constexpr const char* kTypeName = "EyeAt";
    Vec3 at;
    Vec3 EyePosition() const override { return at; }
    Vec3 LookTarget() const override { return {0.f, 1.f, 0.f}; }
};

Collider& Box(GameObject& o, float w, float l) {
    Collider& c = o.AddComponent<Collider>();
    c.size = {w, l};
    c.bottom = 0.f;
    c.top = 2.f;
    return c;
}

std::size_t Count(const WorldFrame& f, MeshKind kind) {
    const auto k = static_cast<std::size_t>(kind);
    return f.solid[k].size() + f.flat[k].size() + f.glow[k].size();
}

std::size_t Total(const WorldFrame& f) {
    std::size_t n = 0;
    for (std::size_t k = 0; k < kMeshKinds; ++k)
        n += f.solid[k].size() + f.flat[k].size() + f.glow[k].size();
    return n;
}

// A camera on a pole looking at a marker post in the middle of the world.
void Stage(Scene& s, ViewPoint::Kind kind) {
    GameObject& subject = s.CreateObject("Subject");
    GameObject& cam = s.CreateObject("Cam");
    cam.SetPosition({0.f, 30.f, -20.f});
    ViewPoint& v = cam.AddComponent<ViewPoint>();
    v.kind = kind;
    v.subject = &subject;
    v.fovY = 40.f;
}

class WorldLooksTest : public WorldTest {};

TEST_F(WorldLooksTest, OnlyTheLookSaysWhatAThingIs) {
    Boot([](Scene& s) {
        Stage(s, ViewPoint::Kind::Overhead);
        // Named, tagged and sized like a wall and a road, but its look is a boulder.
        GameObject& rock = s.CreateObject("Wall");
        rock.SetTag("Road");
        Box(rock, 40.f, 6.f);
        Look& look = rock.AddComponent<Look>();
        look.model = LookModel::Rock;
        look.color = {0.1f, 0.2f, 0.3f, 1.f};
        look.variant = 4;  // the second boulder shape
        // Collides, but has no look: nothing is drawn for it.
        Box(s.CreateObject("Barrier0"), 4.f, 1.f);
        GameObject& ghost = s.CreateObject("DropOff");
        ghost.SetTag("DropOff");
        Box(ghost, 10.f, 10.f).isTrigger = true;
    });
    WorldFrame f;
    CollectWorld(f);
    ASSERT_TRUE(f.has_world);
    EXPECT_EQ(Total(f), 1u);
    ASSERT_EQ(Count(f, MeshKind::Rock1), 1u);
    const Instance& drawn = f.solid[static_cast<std::size_t>(MeshKind::Rock1)][0];
    EXPECT_TRUE(Near(drawn.color, {0.1f, 0.2f, 0.3f, 1.f}, 0.001f)) << Show(drawn.color);
}

TEST_F(WorldLooksTest, EachModelInThePassItsLookAsks) {
    Boot([](Scene& s) {
        Stage(s, ViewPoint::Kind::Overhead);
        struct Case {
            LookModel model;
            LookPass pass;
        };
        const Case cases[] = {{LookModel::Ground, LookPass::Flat},
                              {LookModel::Barrier, LookPass::Glow},
                              {LookModel::Marker, LookPass::Solid}};
        for (const Case& c : cases) {
            GameObject& o = s.CreateObject("Thing");
            Box(o, 4.f, 1.f);
            Look& look = o.AddComponent<Look>();
            look.model = c.model;
            look.pass = c.pass;
        }
    });
    WorldFrame f;
    CollectWorld(f);
    const auto box = static_cast<std::size_t>(MeshKind::Box);
    const auto pillar = static_cast<std::size_t>(MeshKind::Pillar);
    EXPECT_EQ(f.flat[static_cast<std::size_t>(MeshKind::Ground)].size(), 1u);
    // The barrier's boards glow as asked; its white top board and posts stay solid.
    EXPECT_EQ(f.glow[box].size(), 1u);
    EXPECT_EQ(f.solid[box].size(), 3u);
    // The marker's ring and beam, solid as asked.
    EXPECT_EQ(f.solid[pillar].size(), 2u);
    EXPECT_EQ(f.glow[pillar].size(), 0u);
}

TEST_F(WorldLooksTest, TheCameraIsTheLiveViewPoint) {
    struct Case {
        ViewPoint::Kind kind;
        CameraView::Kind seen;
        bool steered;
        Vec3 eye;
    };
    const Case cases[] = {
        {ViewPoint::Kind::Overhead, CameraView::Kind::Top, false, {0.f, 30.f, -20.f}},
        {ViewPoint::Kind::Ahead, CameraView::Kind::Front, false, {0.f, 30.f, -20.f}},
        {ViewPoint::Kind::Chase, CameraView::Kind::Main, true, {5.f, 6.f, 7.f}},
        {ViewPoint::Kind::Chase, CameraView::Kind::Main, false, {0.f, 30.f, -20.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        World fresh;  // each case in a world of its own
        Boot([&](Scene& s) {
            Stage(s, c.kind);
            if (c.steered)
                Engine::FindFirst<ViewPoint>()->gameObject().AddComponent<EyeAt>().at = c.eye;
        });
        CameraView cam;
        ASSERT_TRUE(FindWorldCamera(cam));
        EXPECT_EQ(cam.kind, c.seen);
        EXPECT_NEAR(cam.eye.x, c.eye.x, 1e-4f);
        EXPECT_NEAR(cam.eye.y, c.eye.y, 1e-4f);
        EXPECT_NEAR(cam.eye.z, c.eye.z, 1e-4f);
        EXPECT_FLOAT_EQ(cam.fov_y, 40.f);
        // Switched off, the view point shows nothing.
        Engine::FindFirst<ViewPoint>()->SetEnabled(false);
        EXPECT_FALSE(FindWorldCamera(cam));
    }
}

}  // namespace
}  // namespace haul::frontend
