// The consent flow: asks the consent service whether the privacy message is needed and, while
// it says consent is required, loads and shows the consent form again after each dismissal.
// It runs once each time a scene holding it loads; it neither gates nor changes any ad.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"

namespace haul {

class GDPRScript : public NamedComponent<GDPRScript> {
  public:
    static constexpr const char* kTypeName = "GDPRScript";

    void OnBeforeFirstFrame() override;

    // The hashed test device sent with every update.
    std::string hashedTestDeviceId = "9F3A6C1E0B7D4258A6E1C3F5B7D9E2A4";

  private:
    // The flow's steps and the form it last loaded, kept apart from the component: the form
    // stays on screen over the next scene when the player takes longer to choose than the
    // scene that started the flow lasts, and that dismissal must still lead to the next load.
    class Flow;
    std::shared_ptr<Flow> flow_;
};

}  // namespace haul
