// The window's graphics quality: on the first start a few test frames pick the highest preset
// that keeps 60 frames a second on this machine (drawing at a smaller scale when even the lowest
// cannot), and the choice is kept in the data folder beside the stored keys, so the game's own
// keys keep their meaning and headless runs never see it. The settings screen still chooses;
// the window keeps what the player chose.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "frontend/render/gl_renderer.h"

namespace haul::frontend {

struct QualityChoice {
    int level = 2;      // the engine's quality level
    float scale = 1.f;  // of the window's drawing size, 0.5 to 1
    friend bool operator==(const QualityChoice&, const QualityChoice&) = default;
};

// The file in a data folder that holds the window's choice.
std::filesystem::path QualityFile(const std::filesystem::path& data_dir);
// Nullopt when there is no file or it does not hold a choice.
std::optional<QualityChoice> ReadQualityChoice(const std::filesystem::path& file);
bool WriteQualityChoice(const std::filesystem::path& file, const QualityChoice& choice);

// Times a test scene on the current context at `w` x `h` for each preset and scale, best first,
// and returns the first that holds the frame budget (`test_ms`: its frame's time).
QualityChoice ProbeQuality(GlRenderer& renderer, int w, int h, double& test_ms);

// The one line that says what the window plays at and why.
std::string DescribeQuality(const QualityChoice& choice, const char* why);

}  // namespace haul::frontend
