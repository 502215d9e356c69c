// Short messages over whatever screen shows: a load taken on board, a delivery, a lost load,
// coins paid. Each stays for a moment, then fades; they run on real time, so they show while
// an end panel has stopped the game.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "ui/ui.h"

namespace haul {

class Toasts : public NamedComponent<Toasts> {
  public:
    static constexpr const char* kTypeName = "Toasts";
    static constexpr WorldSlot<Toasts> instance{};

    static constexpr float kShowSeconds = 2.f;  // fully shown
    static constexpr float kFadeSeconds = 0.5f;

    // The message lines, newest first; each an object with a text (and maybe a backing image).
    std::vector<Ref<GameObject>> slots;

    // Shows a message on the run's toasts; nothing when there are none.
    static void Show(std::string text);
    // The message for coins paid: "+500 coins".
    static std::string CoinsText(int amount);

    void OnCreated() override;
    void OnFrame() override;
    void Add(std::string text);

  private:
    struct Message {
        std::string text;
        float age = 0.f;
    };
    void Layout();
    std::vector<Message> messages_;  // newest first
};

}  // namespace haul
