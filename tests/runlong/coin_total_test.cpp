/*
 * Runs AddToCoinTotal over a table of balances and amounts, checking the returned total, the
 * stored total and the error lines logged. Each case starts from a fresh in-memory store, and a
 * log sink collects the errors for comparison.
 */
#include "runlong/coin_total.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

constexpr int kTop = std::numeric_limits<int>::max();
constexpr int kBottom = std::numeric_limits<int>::min();

TEST(CoinTotal, SumsInSixtyFourBitsAndStoresWithinZeroAndTheTop) {
    struct Case {
        const char* name;
        std::optional<int> stored;  // nothing: the key is absent and the default applies
        std::int64_t amount;
        CoinFloor floor;
        int result;
        const char* line;  // the clamp's error line, or ""
    };
    // Landing exactly on a bound is not a clamp and logs nothing. Silent drops the line only at
    // the zero floor; going over the top is still logged. The lowest int is widened before it is
    // negated, because 2147483648 does not fit in an int.
    const Case cases[] = {
        {"plain payment", 1000, 50, CoinFloor::Logged, 1050, ""},
        {"default applies", std::nullopt, 500, CoinFloor::Logged, 600, ""},
        {"lands on the top", kTop - 50, 50, CoinFloor::Logged, kTop, ""},
        {"near the top", kTop - 10, 500, CoinFloor::Logged, kTop,
         "Coin total clamped: TotalCoins 2147483637 + 500 -> 2147483647"},
        {"at the top", kTop, kTop, CoinFloor::Logged, kTop,
         "Coin total clamped: TotalCoins 2147483647 + 2147483647 -> 2147483647"},
        {"stored debt repaid", -30, 50, CoinFloor::Logged, 20, ""},
        {"stored debt too deep", kBottom, 50, CoinFloor::Logged, 0,
         "Coin total clamped: TotalCoins -2147483648 + 50 -> 0"},
        {"price taken from the lowest balance", kBottom, -300, CoinFloor::Silent, 0, ""},
        {"price left over is forgiven", 100, -300, CoinFloor::Silent, 0, ""},
        {"negative price near the top", kTop, -static_cast<std::int64_t>(kBottom),
         CoinFloor::Silent, kTop,
         "Coin total clamped: TotalCoins 2147483647 + 2147483648 -> 2147483647"},
        {"lowest 64-bit amount", 5, std::numeric_limits<std::int64_t>::min(), CoinFloor::Logged, 0,
         "Coin total clamped: TotalCoins 5 - 9223372036854775808 -> 0"},
    };
    std::vector<std::string> lines;
    Log::SetSink([&](LogLevel level, std::string_view line) {
        if (level == LogLevel::Error) lines.emplace_back(line);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopening drops the previous case's balance; otherwise the default of 100 would not
        // apply and 100 + 500 = 600 could not be seen.
        PrefsStore::Get().OpenInMemory();
        if (c.stored) PrefsStore::Get().SetInt("TotalCoins", *c.stored);
        lines.clear();
        EXPECT_EQ(AddToCoinTotal("TotalCoins", 100, c.amount, c.floor), c.result);
        // No expected total is negative, so a fallback of -1 exposes a total that was never
        // stored.
        EXPECT_EQ(PrefsStore::Get().GetInt("TotalCoins", -1), c.result);
        EXPECT_EQ(lines, *c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
    // The sink refers to the local lines, so it is removed before that vector goes out of scope.
    Log::SetSink({});
    PrefsStore::Get().Close();
}

}  // namespace
}  // namespace haul
