/*
 * Gives menu panels their small movements and layout, driven by the frame callbacks. A sliding
 * panel records its resting place on creation, jumps off screen when enabled, and then eases back
 * frame by frame. In UISliding, anchoredPosition is the target and startingPosition is the current
 * place, rewritten each frame. The fade and the row layout likewise recompute their state every
 * frame.
 */
#include "menus/panels.h"

#include <algorithm>

#include "engine/input.h"

namespace haul {

// ---------------------------------------------------------------- sliding

void UISliding::OnCreated() {
    rectObject = gameObject().GetComponent<RectTransform>();
    if (rectObject) startingPosition = anchoredPosition = rectObject->anchoredPosition;
}

void UISliding::OnEnabled() {
    OpenWindow();
}

// The negative edges negate the sum (-(H + y)), so a panel laid out below the middle starts
// as far below the screen as it rests above its centre line.
void UISliding::OpenWindow() {
    // With a screen height of 1000, a FromBottom panel resting at y = -200 starts at -800, and a
    // FromTop panel resting at 100 starts at 1100.
    auto w = static_cast<float>(Screen::width());
    auto h = static_cast<float>(Screen::height());
    switch (slideType) {
        case SlideType::FromBottom:
            startingPosition.y = -h - startingPosition.y;
            break;
        case SlideType::FromTop:
            startingPosition.y = startingPosition.y + h;
            break;
        case SlideType::FromLeft:
            startingPosition.x = -w - startingPosition.x;
            break;
        case SlideType::FromRight:
            startingPosition.x = startingPosition.x + w;
            break;
    }
    if (rectObject) rectObject->anchoredPosition = startingPosition;
}

// Moves only the target; OnFrame does the sliding. At a height of 1000 the target becomes 1250.
void UISliding::closeWindow() {
    anchoredPosition.y = 1.25f * static_cast<float>(Screen::height());
}

// The same fraction of the remaining distance each frame: fast at first, then slowing, and
// frame-rate dependent by design.
void UISliding::OnFrame() {
    float s = std::clamp(smooth, 0.f, 1.f);
    // Smoothstep of the clamped setting: the default 0.2 gives 0.104, so about a tenth of the
    // remaining distance is covered per frame. At 1 the panel arrives at once, and at 0 it never
    // moves.
    float f = s * s * (3.f - 2.f * s);
    switch (slideType) {
        case SlideType::FromLeft:
        case SlideType::FromRight:
            startingPosition.x = f * anchoredPosition.x + (1.f - f) * startingPosition.x;
            break;
        case SlideType::FromBottom:
        case SlideType::FromTop:
            startingPosition.y = f * anchoredPosition.y + (1.f - f) * startingPosition.y;
            break;
    }
    if (rectObject) rectObject->anchoredPosition = startingPosition;
}

// ---------------------------------------------------------------- small behaviours

void Deactivate::Hide() {
    gameObject().SetActive(false);
}

void FadeAndHide::OnEnabled() {
    left_ = seconds;
    if (auto* image = gameObject().GetComponent<Image>()) image->color.a = 1.f;
}

void FadeAndHide::OnFrame() {
    left_ -= Time::unscaledDeltaTime();
    auto* image = gameObject().GetComponent<Image>();
    // With 0.07 of 0.35 seconds left, alpha is 0.2. The test on seconds avoids a division by zero;
    // such an overlay is simply hidden on its first frame.
    if (image && seconds > 0.f) image->color.a = std::max(left_, 0.f) / seconds;
    if (left_ <= 0.f) gameObject().SetActive(false);
}

void RowLayout::OnFrame() {
    float x = 0.f;
    for (std::size_t i = 0; i < gameObject().childCount(); ++i) {
        GameObject* child = gameObject().GetChild(i);
        auto* rect = child ? child->GetComponent<RectTransform>() : nullptr;
        // Hidden children take no space, so the row closes up. Widths of 40 and 30 with a spacing
        // of 6 put the children at 0 and 46, and the next at 82.
        if (!rect || !child->activeSelf()) continue;
        rect->anchorMin = rect->anchorMax = {0.f, 0.5f};
        rect->pivot = {0.f, 0.5f};
        rect->anchoredPosition = {x, 0.f};
        x += rect->sizeDelta.x + spacing;
    }
}

}  // namespace haul
