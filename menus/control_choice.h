// The settings screen's control choice (arrows, steering wheel, tilt) handed to the driving
// controls for the rest of the run, so the next level starts with it. It is not stored: a new
// run starts with the touch buttons again.
#pragma once

#include "engine/engine.h"

namespace haul {

class SettingsController;

class ControlSchemeChoice : public NamedComponent<ControlSchemeChoice> {
  public:
    static constexpr const char* kTypeName = "ControlSchemeChoice";
    Ref<SettingsController> settings;

    void OnFrame() override;

  private:
    int passed_ = -1;  // the choice last handed on
};

}  // namespace haul
