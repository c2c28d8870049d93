// The quick checker's lenient interval reading: the mode from the second
// character in either case, positions 1 and 3 not looked at, number and minute
// texts split at the first colon from position 4 on, each all digits, at most
// 10 characters and not above "2147483647"; in mode t the threshold
// count * 60 + minutes within 32 bits. And whatever the scheduler's strict
// parser accepts (after upper-casing, as the scheduler does) the quick checker
// reads as the same interval, so that both programs agree on the same
// parameter.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "schedule/interval.hpp"
#include "schedule/quick_interval.hpp"

namespace fuzz {
namespace {

bool valid_digits(std::string_view text) {
    if (text.size() > 10) return false;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= INT32_MAX;
}

int64_t value_of(std::string_view digits) {
    int64_t value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

std::optional<schedule::interval_spec> expected_for(std::string_view text) {
    char mode = 0;
    if (text.size() >= 2) {
        if (text[1] == 't' || text[1] == 'T') mode = 't';
        if (text[1] == 'd' || text[1] == 'D') mode = 'd';
    }
    const std::string_view rest = text.size() > 3 ? text.substr(3) : std::string_view();
    const std::size_t colon = rest.find(':');
    const std::string_view number = rest.substr(0, colon);
    const std::string_view minute = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!valid_digits(number) || !valid_digits(minute)) return std::nullopt;
    const int64_t count = value_of(number);
    const int64_t minutes = mode == 'd' ? 0 : value_of(minute);
    if (mode == 't' && count * 60 + minutes > INT32_MAX) return std::nullopt;
    return schedule::interval_spec{mode, static_cast<int32_t>(count), static_cast<int32_t>(minutes)};
}

std::string upper_case(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool same(const schedule::interval_spec& a, const schedule::interval_spec& b) {
    return a.mode == b.mode && a.count == b.count && a.minutes == b.minutes;
}

}  // namespace
}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace fuzz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<schedule::interval_spec> got = schedule::parse_quick_interval(text);
    const std::optional<schedule::interval_spec> want = expected_for(text);

    FUZZ_REQUIRE(got.has_value() == want.has_value());
    if (got) {
        FUZZ_REQUIRE(same(*got, *want));
        FUZZ_REQUIRE(got->mode == 0 || got->mode == 'd' || got->mode == 't');
        FUZZ_REQUIRE(got->count >= 0 && got->minutes >= 0);
        if (got->mode == 'd') FUZZ_REQUIRE(got->minutes == 0);
        if (got->mode == 't') FUZZ_REQUIRE(int64_t{got->count} * 60 + got->minutes <= INT32_MAX);
    }

    const schedule::interval_parse_result strict = schedule::parse_interval_parameter(upper_case(text));
    if (strict.failure == schedule::interval_failure::none) {
        FUZZ_REQUIRE(got.has_value());
        FUZZ_REQUIRE(same(*got, strict.interval));
    }
    return 0;
}
