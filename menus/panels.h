// Small behaviours that menu panels and dialogues carry: sliding in from a screen edge,
// hiding the object a button sits on, fading an overlay out, and laying out a row.
#pragma once

#include "engine/engine.h"
#include "engine/math.h"
#include "ui/ui.h"

namespace haul {

class UISliding : public NamedComponent<UISliding> {
  public:
    static constexpr const char* kTypeName = "UISliding";
    enum class SlideType { FromBottom = 0, FromTop = 1, FromLeft = 2, FromRight = 3 };

    SlideType slideType = SlideType::FromBottom;
    Ref<RectTransform> rectObject;
    Vec2 anchoredPosition{};
    Vec2 startingPosition{};
    float smooth = 0.2f;

    void OnCreated() override;
    void OnEnabled() override;
    void OnFrame() override;

    void OpenWindow();
    void closeWindow();
};

class Deactivate : public NamedComponent<Deactivate> {
  public:
    static constexpr const char* kTypeName = "Deactivate";
    void Hide();
};

// Fades the object's image out over a short real-time span each time the object is shown,
// then hides the object: the black-out overlay between menu screens.
class FadeAndHide : public NamedComponent<FadeAndHide> {
  public:
    static constexpr const char* kTypeName = "FadeAndHide";
    float seconds = 0.35f;

    void OnEnabled() override;
    void OnFrame() override;

  private:
    float left_ = 0.f;
};

// Places the children left to right, in order, with a gap: the markers of a volume bar.
class RowLayout : public NamedComponent<RowLayout> {
  public:
    static constexpr const char* kTypeName = "RowLayout";
    float spacing = 6.f;
    void OnFrame() override;
};

}  // namespace haul
