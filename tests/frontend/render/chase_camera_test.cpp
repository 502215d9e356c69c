// The chase camera on a drive past rocks, the valley's wall and its trees, a barrier and into
// them: no frame it shows is filled by one thing. Each frame's view is sampled by rays through
// a grid over the picture against the very instances the renderer would draw, and the largest
// share of the rays that one of them stops (the truck's parts counting as one) is the measure.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "frontend/frontend_fixture.h"
#include "frontend/render/world_scene.h"
#include "frontend/views/shot.h"
#include "gameplay/camera_rig.h"
#include "gameplay/game_play.h"
#include "physics/vehicle.h"

namespace haul::frontend {
namespace {

using namespace haul::frontend::testing;

const std::string kToTheRoad = ToLevelOne("wait 0.5\n");

struct Box3 {
    Vec3 lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
            std::numeric_limits<float>::max()};
    Vec3 hi{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max()};
    void Add(Vec3 p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
};

// Where along the ray the box is first met, or infinity.
float HitBox(const Box3& b, Vec3 o, Vec3 d) {
    float t0 = 0.f;
    float t1 = std::numeric_limits<float>::infinity();
    const float os[3] = {o.x, o.y, o.z};
    const float ds[3] = {d.x, d.y, d.z};
    const float lo[3] = {b.lo.x, b.lo.y, b.lo.z};
    const float hi[3] = {b.hi.x, b.hi.y, b.hi.z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(ds[i]) < 1e-9f) {
            if (os[i] < lo[i] || os[i] > hi[i]) return std::numeric_limits<float>::infinity();
            continue;
        }
        float a = (lo[i] - os[i]) / ds[i];
        float c = (hi[i] - os[i]) / ds[i];
        if (a > c) std::swap(a, c);
        t0 = std::max(t0, a);
        t1 = std::min(t1, c);
        if (t0 > t1) return std::numeric_limits<float>::infinity();
    }
    return t0;
}

// Where along the ray a triangle is met (either side), or infinity.
float HitTriangle(Vec3 o, Vec3 d, Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 e1 = b - a;
    const Vec3 e2 = c - a;
    const Vec3 p = Cross(d, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < 1e-9f) return std::numeric_limits<float>::infinity();
    const Vec3 s = o - a;
    const float u = Dot(s, p) / det;
    if (u < 0.f || u > 1.f) return std::numeric_limits<float>::infinity();
    const Vec3 q = Cross(s, e1);
    const float v = Dot(d, q) / det;
    if (v < 0.f || u + v > 1.f) return std::numeric_limits<float>::infinity();
    const float t = Dot(e2, q) / det;
    return t > 0.f ? t : std::numeric_limits<float>::infinity();
}

struct Shape {
    Box3 bounds;
    std::vector<Vec3> corners;  // three per triangle, in the world
    int owner = 0;              // instances of one thing share an owner
};

// The largest share of the view that one drawn thing covers. Everything that stands up counts
// (the flat ground, roads and fields do not); the truck and what rides on it are one thing.
float LargestShare(const WorldFrame& f, Vec3 truck) {
    const CameraView& cam = f.camera;
    std::vector<Shape> shapes;
    int next_owner = 1;
    for (std::size_t k = 0; k < kMeshKinds; ++k) {
        const MeshData& mesh = MeshLibrary()[k];
        for (const Instance& in : f.solid[k]) {
            Shape s;
            for (std::uint16_t i : mesh.indices) {
                const Vec3 p = in.model.TransformPoint(mesh.vertices[i].position);
                s.corners.push_back(p);
                s.bounds.Add(p);
            }
            const Vec3 mid = (s.bounds.lo + s.bounds.hi) * 0.5f;
            // Only what is near enough to fill much of a view matters.
            if (Length(mid - cam.eye) > 60.f + Length(s.bounds.hi - s.bounds.lo)) continue;
            const bool on_truck =
                std::hypot(mid.x - truck.x, mid.z - truck.z) < 6.f && mid.y < truck.y + 6.f;
            s.owner = on_truck ? 0 : next_owner++;
            shapes.push_back(std::move(s));
        }
    }
    const Vec3 fwd = Normalize(cam.forward);
    const Vec3 right = Normalize(Cross(cam.up, fwd));
    const Vec3 up = Cross(fwd, right);
    const float half_h = std::tan(DegToRad(cam.fov_y) * 0.5f);
    const float half_w = half_h * cam.aspect;
    constexpr int kCols = 32;
    constexpr int kRows = 18;
    std::vector<int> hits(static_cast<std::size_t>(next_owner), 0);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const float x = ((static_cast<float>(c) + 0.5f) / kCols * 2.f - 1.f) * half_w;
            const float y = ((static_cast<float>(r) + 0.5f) / kRows * 2.f - 1.f) * half_h;
            const Vec3 d = Normalize(fwd + right * x + up * y);
            float best = std::numeric_limits<float>::infinity();
            int owner = -1;
            for (const Shape& s : shapes) {
                if (HitBox(s.bounds, cam.eye, d) >= best) continue;
                for (std::size_t i = 0; i + 2 < s.corners.size(); i += 3) {
                    const float t =
                        HitTriangle(cam.eye, d, s.corners[i], s.corners[i + 1], s.corners[i + 2]);
                    if (t >= cam.near_plane && t < best) {
                        best = t;
                        owner = s.owner;
                    }
                }
            }
            if (owner >= 0) ++hits[static_cast<std::size_t>(owner)];
        }
    }
    int most = 0;
    for (int h : hits)
        most = std::max(most, h);
    return static_cast<float>(most) / (kCols * kRows);
}

// One thing covering more than half the view is a view filled by it.
constexpr float kFilled = 0.5f;

class ChaseCameraTest : public WorldTest {
  protected:
    static Vehicle& Truck() { return *Vehicle::ActivePlayer(); }
    static FreeLookRig& Rig() { return *GamePlay::instance->cinemachineFL; }

    // Runs frames, measuring every third one; keeps the worst.
    void Run(int frames, const std::string& where) {
        for (int i = 0; i < frames; ++i) {
            Engine::Frame(1.0 / 60.0);
            if (i % 3 != 0) continue;
            WorldFrame f;
            CollectWorld(f);
            ASSERT_TRUE(f.has_world);
            const float share = LargestShare(f, Truck().gameObject().position());
            if (share > worst_) {
                worst_ = share;
                worst_at_ = where + ", frame " + std::to_string(i);
            }
        }
    }
    void Drive(float throttle, float steer, float brake, float seconds, const std::string& where) {
        DrivingInput::Set(throttle, steer, brake);
        Run(static_cast<int>(seconds * 60.f), where);
    }
    // A finger drags across the empty road: the camera circles the truck once.
    void Orbit(const std::string& where) {
        DrivingInput::Set(0.f, 0.f, 1.f);
        UiPointer::Down({640.f, 420.f}, 5);
        float x = 640.f;
        for (int i = 0; i < 40; ++i) {
            x += 2.7f;
            UiPointer::Move({x, 420.f}, 5);
            Run(1, where + " orbit");
            if (i % 2 == 0) Run(1, where + " orbit");
        }
        UiPointer::Up({x, 420.f}, 5);
        Run(30, where + " orbit settling");
    }
    void Place(Vec3 at, float yaw) {
        Truck().Teleport(at, yaw);
        Run(2, "placed");
    }
    // The drive past everything that stands by the roads and at the valley's edge.
    void TheDrive() {
        // Past a rock a few metres off, then round it.
        Place({16.5f, 0.f, 45.f}, 0.f);
        Drive(0.6f, 0.f, 0.f, 4.f, "past the rock");
        Drive(0.f, 0.f, 1.f, 2.f, "stopping by the rock");
        Place({14.5f, 0.f, 64.f}, 0.f);
        Orbit("beside the rock");

        // Along the trees inside the west wall, then into the wall.
        Place({-212.f, 0.f, 150.f}, 0.f);
        Drive(0.7f, 0.f, 0.f, 5.f, "along the trees");
        Drive(0.6f, -1.f, 0.f, 4.f, "turning into the wall");
        Drive(0.f, 0.f, 1.f, 1.f, "against the wall");
        Orbit("at the wall");

        // Backed up to the wall: the camera's place behind the truck is in it.
        Place({-224.f, 0.f, 260.f}, 90.f);
        Run(30, "backed up to the wall");
        Orbit("backed up to the wall");

        // Into the barrier at the start's end of the road, and the south wall behind it.
        Place({0.f, 0.f, -8.f}, 180.f);
        Drive(0.5f, 0.f, 0.f, 3.f, "into the barrier");
        Orbit("at the barrier");
        Place({0.f, 0.f, -53.f}, 0.f);
        Run(30, "backed up to the south wall");
    }

    float worst_ = 0.f;
    std::string worst_at_;
};

void AfterTheStart(const std::function<void()>& body) {
    std::istringstream in(kToTheRoad);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunScriptToLastFrame(in, "test", {}, out, err, body), 0);
    EXPECT_EQ(err.str(), "");
}

TEST_F(ChaseCameraTest, NoFrameOfADrivePastRocksWallsTreesAndABarrierIsFilledByOneThing) {
    AfterTheStart([this] {
        // The ordinary view as a baseline: the truck is well in view and nothing covers it.
        Run(3, "start");
        EXPECT_GT(worst_, 0.05f);
        worst_ = 0.f;
        TheDrive();
    });
    EXPECT_LT(worst_, kFilled) << "worst at " << worst_at_;
}

// The measure sees the fault it is there for: the camera bolted to the orbit, pulled in before
// nothing, does end up in the wall.
TEST_F(ChaseCameraTest, ACameraThatIgnoresTheSceneryIsSeenFilledByIt) {
    AfterTheStart([this] {
        Rig().avoidScenery = false;
        Place({-224.f, 0.f, 260.f}, 90.f);
        Run(30, "backed up to the wall");
        Orbit("backed up to the wall");
    });
    EXPECT_GT(worst_, kFilled) << "worst at " << worst_at_;
}

}  // namespace
}  // namespace haul::frontend
