// The loading screen that performs every scene change the player sees.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"
#include "ui/ui.h"

namespace haul {

class LoadingManager : public NamedComponent<LoadingManager> {
  public:
    static constexpr const char* kTypeName = "LoadingManager";
    static constexpr WorldSlot<LoadingManager> Instance{};

    Ref<GameObject> loadingScreen;
    Ref<RectTransform> progressBar;  // carries the Image whose fill amount draws the bar
    std::string SceneToLoad;

    void OnCreated() override;
    void OnEnabled() override;

    void LoadScene(std::string SceneName);
    void HideLoading();

    // Seconds the bar takes to fill for a scene.
    static float FillSeconds(const std::string& scene);

  private:
    Image* BarImage() const;
    std::shared_ptr<SceneLoad> load_;
};

class SplashController : public NamedComponent<SplashController> {
  public:
    static constexpr const char* kTypeName = "SplashController";
    void OnBeforeFirstFrame() override;
    void LoadMainMenu();
};

}  // namespace haul
