// The content of "LevelSelection": the grid of 18 level buttons, the coin label, back and play.
#include <memory>
#include <string>
#include <vector>

#include "menus/level_selection.h"
#include "runlong/value_passer.h"
#include "scenes/menus_scenes.h"
#include "scenes/scene_kit.h"

namespace haul {
namespace {

using namespace kit;

constexpr int kLevels = 18;
constexpr int kColumns = 6;
// The level that play will start stands out from the other open ones.
constexpr Color kPicked{0.35f, 0.8f, 0.3f, 1.f};

// Lights the button of the level at `index` and puts the others back to the plain colour.
void MarkPicked(const std::vector<Ref<Image>>& images, int index) {
    for (std::size_t i = 0; i < images.size(); ++i)
        if (images[i]) images[i]->color = static_cast<int>(i) == index ? kPicked : kButton;
}

}  // namespace

void BuildLevelSelection(Scene& scene) {
    GameObject& root = CanvasRoot(scene, "LevelSelectionCanvas", 10);
    FullPanel(root, "Background", {0.09f, 0.12f, 0.17f, 1.f}).GetComponent<Image>()->sprite =
        "menu_background";
    SelectionSceneButtons& screen = root.AddComponent<SelectionSceneButtons>();
    Label(root, "Title", "Choose a level", kTop, {0, -105}, {900, 70}, 52);
    GameObject& coins =
        Panel(root, "Coins", kTopRight, {-140, -50}, {220, 56}, {0.f, 0.f, 0.f, 0.4f});
    Panel(coins, "CoinIcon", {0.f, 0.5f}, {30, 0}, {36, 36}, {1.f, 0.84f, 0.2f, 1.f})
        .GetComponent<Image>()
        ->sprite = "coin";
    screen.CoinsText = &Label(coins, "Amount", "", kCenter, {20, 0}, {150, 50}, 30);

    GameObject& grid = root.AddChild("Grid");
    AddRect(grid).Stretch();
    Ref<SelectionSceneButtons> ref(&screen);
    auto images = std::make_shared<std::vector<Ref<Image>>>();
    for (int i = 0; i < kLevels; ++i) {
        float x = -500.f + 200.f * static_cast<float>(i % kColumns);
        float y = 150.f - 150.f * static_cast<float>(i / kColumns);
        Button& b =
            MakeButton(grid, "Level" + std::to_string(i + 1), "", kCenter, {x, y}, {160, 120});
        // The stored "SelectedLevel" is the level's index from 0 (the level screens count from
        // there); the selection holder carries its number from 1 (the level setup's rows).
        b.AddListener([ref, i, images] {
            if (ref) ref->LevelDidSelected(i);
            if (ValuePasser::instance) ValuePasser::instance->LevelSelected(i + 1);
            MarkPicked(*images, i);
        });
        images->emplace_back(b.gameObject().GetComponent<Image>());
        GameObject& label_obj = b.gameObject().AddChild("Label");
        AddRect(label_obj).Stretch();
        Text& label = label_obj.AddComponent<Text>();
        label.text = std::to_string(i + 1);
        label.fontSize = 44;
        label.color = {0.1f, 0.08f, 0.05f, 1.f};
        GameObject& lock =
            Panel(b.gameObject(), "Lock", kCenter, {}, {56, 56}, {0.75f, 0.2f, 0.2f, 1.f});
        lock.GetComponent<Image>()->sprite = "padlock";
        LevelSelectionButton& level = b.gameObject().AddComponent<LevelSelectionButton>();
        level.Lock = &lock;
        level.Label = &label_obj;
        screen.LevelButtons.emplace_back(&b.gameObject());
    }
    // One layout today; the list keeps room for others.
    screen.LevelButtonStyleParents = {&grid, nullptr};
    screen.SelectedLevelButtonStyle = 0;

    MakeButton(root, "BackButton", "Back", kBottomLeft, {110, 60}, {200, 64},
               Bind(screen, &SelectionSceneButtons::BackButtonPress));
    // Until a level is picked, play starts the first one (the stored index stays 0); the
    // selection holder is told so too, or it would keep the level of an earlier visit and the
    // level set up would not be the one the level screens describe.
    MarkPicked(*images, 0);
    MakeButton(root, "PlayButton", "Play", kBottomRight, {-160, 60}, {260, 70}, [ref] {
        if (!ref) return;
        if (ValuePasser::instance) ValuePasser::instance->LevelSelected(ref->sLevelNo + 1);
        ref->NextButtonPressed();
    });
}

}  // namespace haul
