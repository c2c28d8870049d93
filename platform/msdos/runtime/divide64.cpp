// The 64-bit division helpers GCC calls on a 32-bit target. libgcc's own are
// 32-bit code that goes wrong in 16-bit mode, so they are written here: long
// division one bit at a time, short enough for the few divisions the programs
// make.
#include <cstdint>

namespace {

std::uint64_t divide(std::uint64_t n, std::uint64_t d, std::uint64_t* remainder) {
    std::uint64_t q = 0, r = 0;
    if (d != 0) {
        for (int bit = 63; bit >= 0; --bit) {
            r = (r << 1) | ((n >> bit) & 1);
            if (r >= d) {
                r -= d;
                q |= std::uint64_t{1} << bit;
            }
        }
    }
    if (remainder != nullptr) *remainder = r;
    return q;
}

std::uint64_t magnitude(std::int64_t v) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

}  // namespace

extern "C" {

std::uint64_t __udivdi3(std::uint64_t n, std::uint64_t d) { return divide(n, d, nullptr); }

std::uint64_t __umoddi3(std::uint64_t n, std::uint64_t d) {
    std::uint64_t r;
    divide(n, d, &r);
    return r;
}

std::uint64_t __udivmoddi4(std::uint64_t n, std::uint64_t d, std::uint64_t* r) { return divide(n, d, r); }

std::int64_t __divdi3(std::int64_t n, std::int64_t d) {
    const std::uint64_t q = divide(magnitude(n), magnitude(d), nullptr);
    return static_cast<std::int64_t>((n < 0) != (d < 0) ? 0 - q : q);
}

std::int64_t __moddi3(std::int64_t n, std::int64_t d) {
    std::uint64_t r;
    divide(magnitude(n), magnitude(d), &r);
    return static_cast<std::int64_t>(n < 0 ? 0 - r : r);
}

}  // extern "C"
