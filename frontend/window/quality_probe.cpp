#include "frontend/window/quality_probe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

#include "engine/graphics.h"
#include "frontend/paint/painter.h"

namespace haul::frontend {
namespace {

// The test scene costs about this share of a driving frame; the rest of the frame budget
// goes to what a test scene lacks (the HUD, the game's own step, the window's copy).
constexpr double kBudgetMs = 1000.0 / 60.0 * 0.6;
constexpr int kWarmFrames = 2;
constexpr int kTimedFrames = 5;

// A stretch of ground under a noon sun with rows of boxes standing on it: every pixel lit,
// shadows cast and looked up, as on a road through the fields.
WorldFrame TestScene(int level) {
    WorldFrame f;
    f.has_world = true;
    f.quality = QualityFor(level);
    f.sky = SkyAt(11.f, 1.f);
    f.camera.eye = {0.f, 4.f, -12.f};
    f.camera.forward = Normalize(Vec3{0.f, -0.25f, 1.f});
    f.camera.focus = {0.f, 0.f, 10.f};
    f.camera.far_plane = f.quality.draw_distance;
    const float reach = f.quality.draw_distance;
    f.AddFlat(MeshKind::Ground,
              Mat4::Pose({0.f, -0.3f, 0.f}, {}, {reach * 2.4f, 0.5f, reach * 2.4f}),
              {0.35f, 0.55f, 0.25f, 1.f});
    for (int row = 0; row < 12; ++row)
        for (int col = -4; col <= 4; ++col)
            f.Add(MeshKind::Box,
                  Mat4::Pose({static_cast<float>(col) * 7.f, 1.f, static_cast<float>(row) * 9.f},
                             Quat::FromYaw(static_cast<float>(row * 17 + col * 29)),
                             {2.f, 2.f + static_cast<float>((row + col + 8) % 3), 3.f}),
                  {0.7f, 0.45f, 0.3f, 1.f});
    return f;
}

double TimeFrames(GlRenderer& renderer, const WorldFrame& world, Painter& ui, int w, int h) {
    const std::vector<WorldFrame> none;
    std::vector<double> ms;
    for (int i = 0; i < kWarmFrames + kTimedFrames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        ui.BeginFrame(w, h, {0.f, 0.f, 0.f, 0.f});
        ui.EndFrame();
        renderer.Render(world, none, ui, {0.f, 0.f, 0.f, 1.f});
        renderer.Finish();
        const auto t1 = std::chrono::steady_clock::now();
        if (i >= kWarmFrames)
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

std::filesystem::path QualityFile(const std::filesystem::path& data_dir) {
    return data_dir / "window-quality.txt";
}

std::optional<QualityChoice> ReadQualityChoice(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string word;
    QualityChoice c;
    if (!(in >> word) || word != "level" || !(in >> c.level) || !(in >> word) || word != "scale" ||
        !(in >> c.scale))
        return std::nullopt;
    const int most = static_cast<int>(QualitySettings::names().size()) - 1;
    if (c.level < 0 || c.level > most || !(c.scale >= 0.5f && c.scale <= 1.f)) return std::nullopt;
    return c;
}

bool WriteQualityChoice(const std::filesystem::path& file, const QualityChoice& choice) {
    // Written aside and moved over the old one: a crash leaves one or the other, never half.
    std::filesystem::path part = file;
    part += ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        char line[64];
        std::snprintf(line, sizeof line, "level %d scale %.2f\n", choice.level,
                      static_cast<double>(choice.scale));
        out << line;
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(part, file, ec);
    return !ec;
}

QualityChoice ProbeQuality(GlRenderer& renderer, int w, int h, double& test_ms) {
    // The settings screen's presets, best first; below the lowest, fewer pixels.
    static constexpr QualityChoice kCandidates[] = {
        {4, 1.f}, {2, 1.f}, {2, 0.75f}, {0, 1.f}, {0, 0.75f}, {0, 0.5f},
    };
    Painter ui;
    test_ms = 0.0;
    for (const QualityChoice& c : kCandidates) {
        const int sw = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * c.scale)));
        const int sh = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * c.scale)));
        test_ms = TimeFrames(renderer, TestScene(c.level), ui, sw, sh);
        if (test_ms <= kBudgetMs) return c;
    }
    return kCandidates[std::size(kCandidates) - 1];
}

std::string DescribeQuality(const QualityChoice& choice, const char* why) {
    const auto& names = QualitySettings::names();
    char line[160];
    std::snprintf(line, sizeof line, "graphics quality %s (level %d) at %d%% scale, %s",
                  names[static_cast<std::size_t>(choice.level)].c_str(), choice.level,
                  static_cast<int>(std::lround(choice.scale * 100.f)), why);
    return line;
}

}  // namespace haul::frontend
