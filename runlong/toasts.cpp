/*
 * Keeps a newest-first list of timed messages and paints it onto a fixed set of slot objects. Show
 * hands text to the current instance, Add puts it in front, and OnFrame ages the entries and drops
 * the expired ones. Both end in Layout, which repaints the slots from the list.
 */
#include "runlong/toasts.h"

#include <algorithm>

namespace haul {

void Toasts::Show(std::string text) {
    if (Toasts* t = instance.get()) t->Add(std::move(text));
}

std::string Toasts::CoinsText(int amount) {
    // Built in place: GCC's release build misreads the temporary of `"+" + to_string(...)`.
    std::string text = amount >= 0 ? "+" : "";
    text += std::to_string(amount);
    text += " coins";
    return text;
}

void Toasts::OnCreated() {
    if (!instance) {
        instance = this;
        gameObject().DontDestroyOnLoad();
    } else if (!instance.Is(this)) {
        GameObject::Destroy(&gameObject());
        return;
    }
    Layout();
}

void Toasts::Add(std::string text) {
    messages_.insert(messages_.begin(), Message{std::move(text), 0.f});
    // With three slots, a fourth message pushes out the oldest at once, even if it has not faded
    // yet.
    if (messages_.size() > slots.size()) messages_.resize(slots.size());
    Layout();
}

void Toasts::OnFrame() {
    if (messages_.empty()) return;
    for (Message& m : messages_)
        m.age += Time::unscaledDeltaTime();
    std::erase_if(messages_, [](const Message& m) { return m.age >= kShowSeconds + kFadeSeconds; });
    Layout();
}

void Toasts::Layout() {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        GameObject* slot = slots[i].get();
        if (!slot) continue;
        bool shown = i < messages_.size();
        if (slot->activeSelf() != shown) slot->SetActive(shown);
        if (!shown) continue;
        const Message& m = messages_[i];
        // At age 2.25, (2.25 - 2) / 0.5 gives a fade of 0.5. Below age 2 the ratio is negative and
        // clamps to 0, so the text stays opaque.
        float fade = std::clamp((m.age - kShowSeconds) / kFadeSeconds, 0.f, 1.f);
        float alpha = 1.f - fade;
        if (auto* t = slot->GetComponent<Text>()) {
            t->SetText(m.text);
            t->color.a = alpha;
        }
        if (auto* img = slot->GetComponent<Image>()) img->color.a = 0.8f * alpha;
    }
}

}  // namespace haul
