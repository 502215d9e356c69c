// The ad report over many sessions: each is measured, folded into the totals and dropped, so
// the heap the totals hold grows by a short row a session, however long the sessions are.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <sstream>
#include <string>

#include "app/ad_report.h"
#include "app/runner.h"

namespace haul {
namespace {

// A minute and a half of menus with an announced interstitial and a rewarded view.
constexpr const char* kSession = R"(start
wait 9.5
call AdsHandler.ActivatCountingPanel
wait 3
sdk primary close
wait 2
call AdsHandler.GivesCoinsRewardVideoAd 100
wait 0.1
sdk primary earn 10
wait 0.1
sdk primary close
wait 75
)";

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// Sessions measured one after another and folded in; `held_per_session` is the heap the totals
// keep for each session once it is folded in and its report dropped.
void BM_ManySessionsFolded(benchmark::State& state) {
    const auto sessions = static_cast<int>(state.range(0));
    std::vector<AdRule> rules{{"min-gap", 60.0}, {"none-while-driving", 0.0}};
    double held = 0;
    for (auto _ : state) {
        std::ostringstream err;
        AdTotals totals;
        std::size_t before = 0;
        for (int i = 0; i < sessions; ++i) {
            std::istringstream in(kSession);
            const AdReport r = MeasureAds(in, "session-" + std::to_string(i), RunOptions{}, err);
            totals.Add(r, CheckAdRules(r, rules));
            if (i == 0) before = HeapInUse();  // the gap bins are made on the first gap
        }
        held = static_cast<double>(HeapInUse() - std::min(HeapInUse(), before)) /
               std::max(1, sessions - 1);
        benchmark::DoNotOptimize(totals.full_screen);
    }
    state.counters["held_per_session"] = held;
    state.counters["sessions_per_second"] =
        benchmark::Counter(static_cast<double>(sessions) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ManySessionsFolded)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace haul
