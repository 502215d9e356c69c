// The valley as the scene builds it: the rocks and barriers stand off the roads and out of the
// curves a loaded truck drives through the junctions, so no turn onto the next road ends against
// a rock.
#include <cmath>
#include <string>

#include "gameplay_fixture.h"

namespace haul {
namespace {

using LevelLayout = testing::GameplayWorld;

// A road as its centre line: the middle, the unit direction along it, half its length and
// half its width.
struct Lane {
    Vec2 mid;
    Vec2 dir;
    float half_length;
    float half_width;
};

struct Obstacle {
    std::string name;
    Vec2 at;
    float radius;  // a barrier counts as the circle around it
};

// A truck is 2.6 m wide: half of it and a metre of room for a driver who is not on the line.
constexpr float kTruckRoom = 2.3f;

float Cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

// Every road and obstacle of the built scene, read from its colliders.
void ReadValley(std::vector<Lane>& lanes, std::vector<Obstacle>& obstacles) {
    Engine::ForEachObject([&](GameObject& o) {
        auto* c = o.GetComponent<Collider>();
        if (!c) return;
        const Vec3 p = o.position();
        const float a = DegToRad(o.yaw());
        const Vec2 fwd{std::sin(a), std::cos(a)};
        const Vec2 right{std::cos(a), -std::sin(a)};
        if (o.CompareTag("Road")) {
            const bool along = c->size.y >= c->size.x;
            lanes.push_back({{p.x, p.z},
                             along ? fwd : right,
                             0.5f * std::max(c->size.x, c->size.y),
                             0.5f * std::min(c->size.x, c->size.y)});
        } else if (o.name().starts_with("Rock")) {
            obstacles.push_back({o.name(), {p.x, p.z}, c->radius});
        } else if (o.name().starts_with("Barrier")) {
            obstacles.push_back({o.name(), {p.x, p.z}, 0.5f * std::hypot(c->size.x, c->size.y)});
        }
    });
}

// How far a point stands outside a road's paved surface (0 on it).
float OutsideRoad(const Lane& l, Vec2 p) {
    const Vec2 d{p.x - l.mid.x, p.y - l.mid.y};
    const float along = std::fabs(d.x * l.dir.x + d.y * l.dir.y) - l.half_length;
    const float across = std::fabs(Cross(l.dir, d)) - l.half_width;
    return std::hypot(std::max(along, 0.f), std::max(across, 0.f));
}

// The curves through a junction: for each pair of arms of two roads that meet, arcs of several
// radii tangent to both centre lines, as points every metre or so.
std::vector<std::vector<Vec2>> TurningLines(const std::vector<Lane>& lanes) {
    std::vector<std::vector<Vec2>> lines;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        for (std::size_t j = i + 1; j < lanes.size(); ++j) {
            const Lane& a = lanes[i];
            const Lane& b = lanes[j];
            const float den = Cross(a.dir, b.dir);
            if (std::fabs(den) < 1e-3f) continue;
            const Vec2 d{b.mid.x - a.mid.x, b.mid.y - a.mid.y};
            const float s = Cross(d, b.dir) / den;
            const float t = Cross(d, a.dir) / den;
            // Roads that end on each other meet too.
            if (std::fabs(s) > a.half_length + b.half_width ||
                std::fabs(t) > b.half_length + a.half_width)
                continue;
            const Vec2 at{a.mid.x + a.dir.x * s, a.mid.y + a.dir.y * s};
            struct Arm {
                Vec2 dir;
                float length;
            };
            const Arm arms_a[2] = {{a.dir, a.half_length - s},
                                   {{-a.dir.x, -a.dir.y}, a.half_length + s}};
            const Arm arms_b[2] = {{b.dir, b.half_length - t},
                                   {{-b.dir.x, -b.dir.y}, b.half_length + t}};
            for (const Arm& from : arms_a) {
                for (const Arm& to : arms_b) {
                    if (from.length < 8.f || to.length < 8.f) continue;
                    const float cos_phi = from.dir.x * to.dir.x + from.dir.y * to.dir.y;
                    const float phi = std::acos(std::clamp(cos_phi, -1.f, 1.f));
                    Vec2 bisector{from.dir.x + to.dir.x, from.dir.y + to.dir.y};
                    const float n = std::hypot(bisector.x, bisector.y);
                    bisector = {bisector.x / n, bisector.y / n};
                    for (float radius : {10.f, 15.f, 20.f, 25.f}) {
                        const float tangent = radius / std::tan(phi * 0.5f);
                        if (tangent > std::min({from.length, to.length, 40.f})) continue;
                        const float off = radius / std::sin(phi * 0.5f);
                        const Vec2 c{at.x + bisector.x * off, at.y + bisector.y * off};
                        const Vec2 ta{at.x + from.dir.x * tangent, at.y + from.dir.y * tangent};
                        const Vec2 tb{at.x + to.dir.x * tangent, at.y + to.dir.y * tangent};
                        const float a0 = std::atan2(ta.y - c.y, ta.x - c.x);
                        float sweep = std::atan2(tb.y - c.y, tb.x - c.x) - a0;
                        sweep = std::remainder(sweep, 2.f * kPi);
                        std::vector<Vec2> line;
                        const int steps = 2 + static_cast<int>(std::fabs(sweep) * radius);
                        for (int k = 0; k <= steps; ++k) {
                            const float ang =
                                a0 + sweep * static_cast<float>(k) / static_cast<float>(steps);
                            line.push_back(
                                {c.x + radius * std::cos(ang), c.y + radius * std::sin(ang)});
                        }
                        lines.push_back(std::move(line));
                    }
                }
            }
        }
    }
    return lines;
}

TEST_F(LevelLayout, RocksStandOffTheRoadsAndOutOfEveryTurnAtTheJunctions) {
    Enter(0, 2);
    std::vector<Lane> lanes;
    std::vector<Obstacle> obstacles;
    ReadValley(lanes, obstacles);
    ASSERT_EQ(lanes.size(), 6u);
    ASSERT_GE(obstacles.size(), 12u);
    const auto lines = TurningLines(lanes);
    // Every junction of the valley gives curves, a few radii for each pair of arms.
    ASSERT_GE(lines.size(), 30u);

    for (const Obstacle& o : obstacles) {
        SCOPED_TRACE(o.name + " at (" + std::to_string(o.at.x) + ", " + std::to_string(o.at.y) +
                     ")");
        for (const auto& line : lines)
            for (Vec2 p : line)
                ASSERT_GT(std::hypot(p.x - o.at.x, p.y - o.at.y) - o.radius, kTruckRoom)
                    << "in a turn through (" << p.x << ", " << p.y << ")";
        // Barriers close the ends of roads on purpose; rocks keep off the paving.
        if (!o.name.starts_with("Rock")) continue;
        for (const Lane& l : lanes)
            EXPECT_GT(OutsideRoad(l, o.at) - o.radius, kTruckRoom);
    }
}

// The check itself sees a rock in a turn: the two that used to stand at level 2's junctions.
TEST_F(LevelLayout, TheCheckFindsARockOnTheCorner) {
    Enter(0, 2);
    std::vector<Lane> lanes;
    std::vector<Obstacle> obstacles;
    ReadValley(lanes, obstacles);
    const auto lines = TurningLines(lanes);
    auto nearest = [&](Vec2 at, float r) {
        float best = 1e9f;
        for (const auto& line : lines)
            for (Vec2 p : line)
                best = std::min(best, std::hypot(p.x - at.x, p.y - at.y) - r);
        for (const Lane& l : lanes)
            best = std::min(best, OutsideRoad(l, at) - r);
        return best;
    };
    EXPECT_LT(nearest({-9.f, 300.f}, 1.5f), kTruckRoom);
    EXPECT_LT(nearest({-60.f, 131.f}, 2.f), kTruckRoom);
}

}  // namespace
}  // namespace haul
