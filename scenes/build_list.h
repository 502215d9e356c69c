// The scenes of the game in build order. "MainMenu" must stay at build position 1: the ad
// countdown treats that position specially.
#pragma once

namespace haul {

// Replaces the engine's build list with the game's five scenes, empty, then lets every
// subsystem add its content.
void InstallBuildList();

}  // namespace haul
