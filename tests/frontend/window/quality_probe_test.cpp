// The window's kept quality: what the file holds reads back, a damaged or foreign file is no
// choice (the next start measures again), and the probe settles on one of the presets.
#include "frontend/window/quality_probe.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/runner.h"
#include "frontend/render/gl_context.h"

namespace haul::frontend {
namespace {

TEST(QualityChoiceTest, KeptChoiceReadsBackAndDamagedFilesAreNoChoice) {
    TempFolder folder;
    ASSERT_TRUE(folder.Make());
    const auto file = QualityFile(folder.path());
    EXPECT_FALSE(ReadQualityChoice(file)) << "no file yet";
    for (const QualityChoice c : {QualityChoice{4, 1.f}, {0, 0.5f}, {2, 0.75f}}) {
        ASSERT_TRUE(WriteQualityChoice(file, c));
        EXPECT_EQ(ReadQualityChoice(file), c);
    }
    for (const char* text : {"", "level 9 scale 1\n", "level 2 scale 0.1\n", "level 2\n",
                             "scale 1 level 2\n", "level two scale 1\n", "level 2 scale nan\n"}) {
        SCOPED_TRACE(text);
        std::ofstream(file, std::ios::trunc) << text;
        EXPECT_FALSE(ReadQualityChoice(file));
    }
}

TEST(QualityChoiceTest, ProbePicksAPresetAndSaysWhichInOneLine) {
    std::string error;
    ASSERT_NE(HeadlessGl::Shared(error), nullptr) << error;
    GlRenderer renderer;
    ASSERT_TRUE(renderer.Init(error)) << error;
    double ms = -1.0;
    const QualityChoice c = ProbeQuality(renderer, 640, 360, ms);
    EXPECT_TRUE(c.level == 0 || c.level == 2 || c.level == 4) << c.level;
    EXPECT_GE(c.scale, 0.5f);
    EXPECT_LE(c.scale, 1.f);
    EXPECT_GT(ms, 0.0);
    const std::string line = DescribeQuality({2, 0.75f}, "as chosen before");
    EXPECT_EQ(line, "graphics quality Medium (level 2) at 75% scale, as chosen before");
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace haul::frontend
