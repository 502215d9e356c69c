// `haul play --ads SPEC`: what the simulated networks answer while a person plays.
//
// SPEC is a comma-separated list of:
//   fill | nofill | error        every format of both networks (test fill is the default)
//   nofill:FORMAT, error:FORMAT   one primary format (banner, largebanner, interstitial,
//                                 rewarded, rewardedinterstitial, appopen) or `secondary`
//   latency=SECONDS               load latency of the ad networks and the consent service
//   consent=required|notrequired  whether the consent service asks for consent
//   any scripted-run command of the ad networks, e.g. `sdk primary rewarded nofill`
#pragma once

#include <string>
#include <vector>

#include "engine/script.h"
#include "frontend/views/commands.h"

namespace haul::frontend {

struct AdsOptions {
    // Scripted-run commands, in order; applied once the networks are fresh.
    std::vector<std::vector<ScriptWord>> commands;
    // Placements of the secondary network that should not fill, applied once its client exists.
    bool secondary_nofill = false;
    bool secondary_error = false;
    // Whether --ads chose the consent status itself; otherwise a first run asks for consent.
    bool consent_given = false;
};

// False with a message for a SPEC it cannot read.
bool ParseAdsSpec(const std::string& spec, AdsOptions& out, std::string& error);

// Before the first scene loads: the options' commands, run (and recorded) by `run`.
std::string ApplyAdsOptions(const AdsOptions& options, const CommandSink& run);
// After the first scene has loaded, when the secondary client knows its placements: a
// `sdk secondary ID error KIND "MESSAGE"` command for each.
void ApplySecondaryPlacements(const AdsOptions& options, const CommandSink& run);

}  // namespace haul::frontend
