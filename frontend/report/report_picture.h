// The ad report's timeline picture, drawn with the painter (no window or GL needed).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/ad_report.h"
#include "frontend/paint/picture.h"

namespace haul::frontend {

// At 1280 x 720.
Picture AdTimeline(const AdReport& report, const std::vector<RuleResult>* rules);
bool DrawAdTimeline(const AdReport& report, const std::vector<RuleResult>* rules,
                    const std::filesystem::path& path, std::string& error);

// Many sessions at once, at 1280 x 720: the rate by trigger, the gaps, the loads' answers and
// the sessions that broke each rule.
Picture AdTotalsPicture(const AdTotals& totals, bool with_rules);
bool DrawAdTotals(const AdTotals& totals, bool with_rules, const std::filesystem::path& path,
                  std::string& error);

}  // namespace haul::frontend
