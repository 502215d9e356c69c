/*
 * Covers a scene change with a loading screen and a timed bar. LoadScene starts the load but holds
 * back activation; the end of the fill releases it, and HideLoading follows 0.2 seconds later.
 * SplashController makes its request for the main menu one second after starting, and needs a
 * LoadingManager to be registered by then.
 */
#include "runlong/loading_manager.h"

#include "engine/tween.h"
#include "runlong/ad_wiring.h"
#include "runlong/game_constants.h"
#include "store/prefs_store.h"

namespace haul {

void LoadingManager::OnCreated() {
    // A later copy removes itself at once and leaves the registered one in place.
    if (Instance) {
        GameObject::DestroyNow(&gameObject());
        return;
    }
    Instance = this;
    gameObject().DontDestroyOnLoad();
}

void LoadingManager::OnEnabled() {
    if (Image* bar = BarImage()) bar->fillAmount = 0.f;
}

Image* LoadingManager::BarImage() const {
    return progressBar ? progressBar->gameObject().GetComponent<Image>() : nullptr;
}

float LoadingManager::FillSeconds(const std::string& scene) {
    return scene == GameConstants::Gameplay ? 12.f : 8.f;
}

// The bar is a fixed-length fill, not load progress: the next scene never activates before
// it is full, however fast it loaded.
void LoadingManager::LoadScene(std::string SceneName) {
    Image* bar = BarImage();
    if (bar) bar->fillAmount = 0.f;
    if (loadingScreen) loadingScreen->SetActive(true);
    SceneToLoad = std::move(SceneName);
    load_ = SceneManager::LoadSceneAsync(SceneToLoad);
    load_->allowSceneActivation = false;
    // The callback keeps its own share of this load, so it releases the right one even if load_
    // has been replaced or the manager is gone.
    std::shared_ptr<SceneLoad> load = load_;
    Ref<LoadingManager> self(this);
    auto on_full = [load, self] {
        load->allowSceneActivation = true;
        if (self)
            self->Invoke("HideLoading", 0.2f, [self] {
                if (self) self->HideLoading();
            });
    };
    if (bar) {
        TweenFillAmount(*bar, 1.f, FillSeconds(SceneToLoad), on_full);
    } else {
        // Without a bar image a timer of the same length stands in, since otherwise the scene
        // would never activate.
        Invoke("LoadingFill", FillSeconds(SceneToLoad), on_full);
    }
    AdWiring::ShowNativeBanner();
}

void LoadingManager::HideLoading() {
    AdWiring::ShowAdaptiveBannerOnTop();
    if (loadingScreen) loadingScreen->SetActive(false);
    StopAllRoutines();
}

void SplashController::OnBeforeFirstFrame() {
    Invoke("LoadMainMenu", 1.f, [this] { LoadMainMenu(); });
}

void SplashController::LoadMainMenu() {
    LoadingManager::Instance->LoadScene(GameConstants::MainMenu);
    PrefsStore::Get().SetInt(GameConstants::Splash, 1);
}

}  // namespace haul
