/*
 * Runs game scripts to their last frame, renders that frame and checks it by the mean brightness
 * or colour of chosen patches. Shoot is the common path: it renders the picture and then calls an
 * optional hook, in which a test can still walk the live game objects. Tests copy the rects they
 * need out of that hook and measure the picture afterwards. The last test uses the hook
 * differently, switching screens on one at a time and measuring their labels instead of looking at
 * pixels.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "ad_services/primary_network.h"
#include "frontend/frontend_fixture.h"
#include "frontend/paint/painter.h"
#include "frontend/views/shot.h"

namespace haul::frontend {
namespace {

using namespace haul::frontend::testing;

// The game from the start to a level being driven, as scripted runs play it.
const std::string kToTheRoad = ToLevelOne(
    "drive throttle 1 steer 0 brake 0\n"
    "wait 2\n");

// The picture is rendered before the hook runs, so whatever the hook changes in the scene does not
// show in it. Error output fails the test without stopping it, and the script's status still goes
// back to the caller, which expects 0.
int Shoot(const std::string& script, Picture& picture, std::function<void()> also = {}) {
    std::istringstream in(script);
    std::ostringstream out;
    std::ostringstream err;
    int status = RunScriptToLastFrame(in, "test", {}, out, err, [&] {
        picture = RenderCurrentFrame();
        if (also) also();
    });
    EXPECT_EQ(err.str(), "");
    return status;
}

TEST(ShotTest, LoadingScreenShowsItsBarAndTheLargeBannerWritesAsPng) {
    Picture pic;
    ASSERT_EQ(Shoot("start\nwait 4\n", pic), 0);
    ASSERT_EQ(pic.width(), 1280);
    ASSERT_EQ(pic.height(), 720);
    // The medium rectangle sits in the bottom-right corner over the loading screen.
    EXPECT_GT(Brightness(pic.MeanInCanvas(985, 5, 290, 60)), 0.6f);
    // The limits leave a wide gap, above 0.6 for the banner and below 0.2 for the screen, so small
    // rendering differences do not matter.
    EXPECT_LT(Brightness(pic.MeanInCanvas(20, 300, 200, 100)), 0.2f) << "loading screen";
    // The bar fills from the left: its start is lit, its end is not yet, and the banner leaves
    // the whole of it in view.
    const Color start = pic.MeanInCanvas(200, 320, 40, 20);
    const Color end = pic.MeanInCanvas(900, 320, 40, 20);
    EXPECT_GT(start.r, 0.8f);
    EXPECT_LT(end.r, 0.4f);
    // Samples 1045 to 1085 across, which is above the banner in the same columns. A banner
    // reaching up to y 320 would brighten this patch and fail the check.
    EXPECT_LT(Brightness(pic.MeanInCanvas(1045, 320, 40, 20)), 0.4f) << "bar's end";

    const auto dir = std::filesystem::temp_directory_path() / "haul-shot-test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "loading.png";
    std::string error;
    ASSERT_TRUE(pic.WritePng(file, error)) << error;
    png_image image;
    // libpng's simplified API needs the struct zeroed and its version set before the read begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.string().c_str()));
    // Set after the read has begun, since that call fills in the file's own format, and before the
    // size is computed from it. Three bytes a pixel make 1280 x 720 x 3 = 2,764,800 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(image.width, 1280u);
    EXPECT_EQ(image.height, 720u);
    // Comparing raw bytes relies on a pixel being three packed bytes in red, green, blue order,
    // and on the picture's rows running in the same order as the file's.
    EXPECT_EQ(std::memcmp(back.data(), pic.pixels().data(), back.size()), 0);
    std::filesystem::remove_all(dir);

    // The picture is empty and the directory has just been removed, so the write has to report
    // failure through its result.
    EXPECT_FALSE(Picture().WritePng(dir / "none.png", error));
}

TEST(ShotTest, MainMenuShowsTheTopBannerAndTheDueDailyReward) {
    Picture pic;
    Rect frame{};
    ASSERT_EQ(Shoot("start\nwait 10\n", pic,
                    [&] {
                        // The parent's name tells this Frame from any other object called Frame.
                        // If no active one is found, the rect stays zero, so the width check below
                        // also tells whether the panel is open.
                        Engine::ForEachObject([&](GameObject& o) {
                            if (o.activeInHierarchy() && o.name() == "Frame" && o.parent() &&
                                o.parent()->name() == "DailyRewardsPanel")
                                frame = o.GetComponent<RectTransform>()->CanvasRect();
                        });
                    }),
              0);
    EXPECT_GT(Brightness(pic.MeanInCanvas(490, 675, 300, 40)), 0.75f) << "top banner";
    ASSERT_GT(frame.w, 0.f) << "a new player's daily reward is due";
    // The panel's own colour shows at its edge, inside it.
    EXPECT_TRUE(Near(pic.MeanInCanvas(frame.x + 4, frame.y + frame.h * 0.5f, 8, 40),
                     {0.12f, 0.16f, 0.22f, 1.f}, 0.06f));
}

TEST(ShotTest, TimedLevelsCountdownShowsBelowTheTopBanner) {
    Picture pic;
    Rect countdown{};
    // Picks the mode and level before the scene loads, then presses the objective's OK button and
    // waits two more seconds, so the picture is taken with that panel answered.
    ASSERT_EQ(Shoot("start\nwait 10\ncall ValuePasser.ModeSelected 2\n"
                    "call ValuePasser.LevelSelected 3\n"
                    "call LoadingManager.LoadScene \"Gameplay\"\nwait 12.5\n"
                    "call GameplayButtonsHandler.LevelObjectiveOKButtonPressed\nwait 2\n",
                    pic,
                    [&] {
                        Engine::ForEachObject([&](GameObject& o) {
                            if (o.activeInHierarchy() && o.name() == "Countdown")
                                countdown = o.GetComponent<RectTransform>()->CanvasRect();
                        });
                    }),
              0);
    EXPECT_GT(Brightness(pic.MeanInCanvas(490, 675, 300, 40)), 0.75f) << "top banner";
    // A zero width means that no active Countdown was found, and the patch below would then have
    // no area to measure.
    ASSERT_GT(countdown.w, 0.f);
    // The panel's own dark colour shows over the whole of it, with the time on top.
    EXPECT_LT(Brightness(pic.MeanInCanvas(countdown.x, countdown.y, countdown.w, countdown.h)),
              0.45f);
}

// Every label of the menu screens and the level's panels, each screen shown in turn, fits the
// box it is laid out in, so no text runs over its button's edge or into its neighbours.
TEST(ShotTest, LabelsFitTheirBoxes) {
    struct Case {
        // Points at a literal or into kToTheRoad, which lives as long as the program, so the
        // pointer stays valid.
        const char* script;
        std::vector<std::string> canvases;  // each child is shown in turn
    };
    // Goes in front of each script, so these prefs are stored before its start command runs.
    const std::string not_due =
        "prefs text LastRewardTime \"2026-01-01T12:00:00.0000000+00:00\"\n"
        "prefs int LastReward 1\n";
    const Case cases[] = {
        {"start\nwait 10\n", {"MainMenuCanvas"}},
        {"start\nwait 10\ncall ValuePasser.ModeSelected 0\n"
         "call LoadingManager.LoadScene \"LevelSelection\"\nwait 9\n",
         {"LevelSelectionCanvas"}},
        {kToTheRoad.c_str(), {"HUD", "LevelFlowCanvas", "ValuePasser"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canvases.front());
        std::vector<std::string> overflowing;
        // Used only to measure text; nothing is drawn with it.
        Painter painter;
        auto check = [&](GameObject& root) {
            // Walks the tree with its own stack. An inactive object drops out with everything
            // below it, which is why each screen is switched on before it is checked.
            std::vector<GameObject*> stack{&root};
            while (!stack.empty()) {
                GameObject* o = stack.back();
                stack.pop_back();
                if (!o->activeInHierarchy()) continue;
                // Children are pushed before the label test, because the skip below would
                // otherwise lose the children of objects without text.
                for (std::size_t i = 0; i < o->childCount(); ++i)
                    stack.push_back(o->GetChild(i));
                auto* t = o->GetComponent<Text>();
                auto* rt = o->GetComponent<RectTransform>();
                if (!t || !rt || !t->enabled() || t->text.empty()) continue;
                const Rect box = rt->CanvasRect();
                const Vec2 size = painter.MeasureWrapped(t->text, t->fontSize, box.w);
                if (size.y > box.h + 2.f || size.x > box.w + 2.f)
                    overflowing.push_back(o->Path() + " \"" + t->text + "\"");
            }
        };
        Picture pic;
        ASSERT_EQ(Shoot(not_due + c.script, pic,
                        [&] {
                            painter.BeginFrame(1280, 720, {0.f, 0.f, 0.f, 1.f});
                            for (const std::string& name : c.canvases) {
                                GameObject* canvas = nullptr;
                                Engine::ForEachObject([&](GameObject& o) {
                                    // Keeps the first object of that name, active or not.
                                    if (!canvas && o.name() == name) canvas = &o;
                                });
                                // Leaves only the hook, so the remaining canvases of this case go
                                // unchecked after a missing one.
                                ASSERT_NE(canvas, nullptr) << name;
                                for (std::size_t i = 0; i < canvas->childCount(); ++i) {
                                    GameObject* screen = canvas->GetChild(i);
                                    // The earlier state is put back after the check, so screens
                                    // are shown in turn and one left on does not affect the next.
                                    const bool was = screen->activeSelf();
                                    screen->SetActive(true);
                                    check(*screen);
                                    screen->SetActive(was);
                                }
                            }
                        }),
                  0);
        // Overflowing labels are collected first, so one failure lists them together with their
        // paths and texts.
        EXPECT_TRUE(overflowing.empty()) << ::testing::PrintToString(overflowing);
    }
}

}  // namespace
}  // namespace haul::frontend
