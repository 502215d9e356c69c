// The menus' scene content: "MainMenu" and "LevelSelection", and the rate-us dialogue that the
// gameplay scene copies when it offers a rating.
#pragma once

#include <functional>

#include "engine/engine.h"
#include "menus/main_menu.h"

namespace haul {

// The store, developer and privacy addresses: the one place they are set.
StoreLinks MenuStoreLinks();

void BuildMainMenu(Scene& scene);
void BuildLevelSelection(Scene& scene);

// A fresh rate-us dialogue (full-screen, with its Yes and Not-now buttons) under `parent`.
Prefab RateUsDialoguePrefab();

}  // namespace haul
