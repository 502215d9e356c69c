// The ads subsystem's scene content and scripted-run commands, put together by AdsModule().
#pragma once

#include "engine/script.h"

namespace haul {

// The run-long ad components of "Splash" and the consent flow that runs with it.
void BuildAdsSplash(Scene& scene);
// The privacy-choices scene that the primary client's LoadUmpScene opens.
void BuildConsentScene(Scene& scene);

// `sdk`, `consent` and `app` commands and the `ads` dump.
void RegisterAdsCommands();
// Fresh networks for a run whose journal lines print through `ctx`.
void BeginAdsRun(ScriptContext& ctx);
void EndAdsRun();

}  // namespace haul
