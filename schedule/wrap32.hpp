#pragma once
// Signed 32-bit arithmetic that wraps modulo 2^32 instead of overflowing.
// Day and minute counts, and the log record fields, are kept this way so that
// any value, also one decoded from a damaged record, gives a defined result.
// The work is done in uint32_t, where wrapping is the language's rule, and the
// result is converted back (modular since C++20).

#include <cstdint>

namespace schedule {

constexpr int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t wrap_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace schedule
