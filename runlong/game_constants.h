// Scene names and stored-key names. Each stored key's name is declared here once.
#pragma once

namespace haul {

struct GameConstants {
    static constexpr const char* Splash = "Splash";
    static constexpr const char* MainMenu = "MainMenu";
    static constexpr const char* VehicleSelection = "VehicleSelection";
    static constexpr const char* LevelSelection = "LevelSelection";
    static constexpr const char* Gameplay = "Gameplay";
    static constexpr const char* Consent = "Consent";
    static constexpr const char* Music = "Music";
    static constexpr const char* Sound = "Sound";
    static constexpr const char* QualityLevel = "QualityLevel";
    static constexpr const char* StartTime = "StartTime";
    // Deliberately the same key as StartTime: two names, one stored value.
    static constexpr const char* PreviousTime = "StartTime";
    static constexpr const char* CurrentTime = "CurrentTime";
    static constexpr const char* DailyRewardsDay = "DailyRewardsDay";
    static constexpr const char* TotalCoins = "TotalCoins";
    static constexpr const char* TotalLevels = "TotalLevels";
    static constexpr const char* SelectedMode = "SelectedMode";
    static constexpr const char* SelectedLevel = "SelectedLevel";
    static constexpr const char* UnlockedCareerLevels = "UnlockedCareerLevels";
    static constexpr const char* UnlockedTimerLevels = "UnlockedTimerLevels";
    static constexpr const char* SelectedVehicle = "SelectedVehicle";

    // Keys the Parts name without a constant; declared here so each name exists once.
    static constexpr const char* Volume = "Volume";
    static constexpr const char* Rated = "Rated";
    static constexpr const char* LastReward = "LastReward";
    static constexpr const char* LastRewardTime = "LastRewardTime";
    static constexpr const char* DebugTime = "DebugTime";
    static constexpr const char* MyRewardKey = "MY_REWARD_KEY";

    // The consent scene.
    static constexpr const char* ConsentScene = "GoogleUmpScene";
};

}  // namespace haul
