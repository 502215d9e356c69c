#include "runlong/coin_total.h"

#include <limits>
#include <string>

#include "engine/log.h"
#include "engine/world.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

struct ObserverHolder {
    CoinTotalObserver observer;
};
CoinTotalObserver& Observer() {
    return World::Current().Part<ObserverHolder>().observer;
}

}  // namespace

void SetCoinTotalObserver(CoinTotalObserver observer) {
    Observer() = std::move(observer);
}

int AddToCoinTotal(std::string_view key, int default_total, std::int64_t amount, CoinFloor floor) {
    constexpr std::int64_t kTop = std::numeric_limits<int>::max();
    auto& prefs = PrefsStore::Get();
    const std::int64_t before = prefs.GetInt(key, default_total);
    // Both operands fit in 32 bits at every caller, but an amount is 64-bit here; saturate the
    // sum so that no amount at all can overflow it.
    std::int64_t sum = 0;
    if (__builtin_add_overflow(before, amount, &sum))
        sum = amount > 0 ? std::numeric_limits<std::int64_t>::max()
                         : std::numeric_limits<std::int64_t>::min();
    std::int64_t stored = sum;
    if (stored > kTop) stored = kTop;
    if (stored < 0) stored = 0;
    if (stored != sum && (sum > kTop || floor == CoinFloor::Logged)) {
        std::string line = "Coin total clamped: " + std::string(key) + " " +
                           std::to_string(before) + (amount < 0 ? " - " : " + ");
        // The magnitude of the lowest 64-bit value has no signed form; print it unsigned.
        const auto magnitude = amount < 0 ? 0 - static_cast<std::uint64_t>(amount)
                                          : static_cast<std::uint64_t>(amount);
        line += std::to_string(magnitude) + " -> " + std::to_string(stored);
        Log::Error(line);
    }
    prefs.SetInt(key, static_cast<int>(stored));
    if (Observer()) Observer()(key, static_cast<int>(before), static_cast<int>(stored));
    return static_cast<int>(stored);
}

}  // namespace haul
