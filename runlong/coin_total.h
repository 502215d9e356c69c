// Coin balances and running totals kept in the store ("TotalCoins", "MY_REWARD_KEY"). A stored
// total can hold anything a 32-bit integer can, so the sum is taken in 64 bits and what is stored
// stays within [0, 2147483647]: a balance near the top stays at the top instead of wrapping to a
// large debt.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace haul {

enum class CoinFloor {
    // A result below 0 is stored as 0 with the clamp's error line, like one above the top.
    Logged,
    // A result below 0 is stored as 0 without a line: a purchase's price is taken from what is
    // there and the rest is forgiven; only a result above the top is logged.
    Silent,
};

// Reads `key` (with `default_total`), adds `amount` and writes the clamped result, which it
// returns. A clamp logs one error line "Coin total clamped: KEY A + B -> STORED".
int AddToCoinTotal(std::string_view key, int default_total, std::int64_t amount,
                   CoinFloor floor = CoinFloor::Logged);

// Told of every change a call above makes (key, the total before, the total stored), for tools
// that measure what a session paid; empty by default.
using CoinTotalObserver = std::function<void(std::string_view key, int before, int after)>;
void SetCoinTotalObserver(CoinTotalObserver observer);

}  // namespace haul
