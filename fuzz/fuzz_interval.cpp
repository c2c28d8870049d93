// The scheduler's strict interval parser against a description of the
// parameters it must accept, written as patterns rather than as a scan:
//   /D-digits          and   /T-digits[:digits]   (digits possibly empty,
//   a colon only behind at least one character of the number text),
// each digit text at most 10 characters and not above "2147483647", in mode t
// count * 60 + minutes within 32 bits. Every other text is refused with the
// first reason of the fixed order F1 to F7. Accepted parameters also survive a
// round trip through their plain form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cadensav/texts.hpp"
#include "fuzz/fuzz_check.hpp"
#include "schedule/interval.hpp"

namespace fuzz {
namespace {

using schedule::interval_failure;

bool all_digits(std::string_view text) {
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A digit text's value without the parser's helpers; saturates above 32 bits.
int64_t value_of(std::string_view digits) {
    int64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
        if (value > INT64_C(1) << 40) value = INT64_C(1) << 40;
    }
    return value;
}

// Range rule: at most ten characters, leading zeros included, and not above
// the largest signed 32-bit value.
bool fits(std::string_view digits) { return digits.size() <= 10 && value_of(digits) <= INT32_MAX; }

struct expectation {
    interval_failure failure;
    schedule::interval_spec interval;
};

expectation expected_for(std::string_view text) {
    auto refused = [](interval_failure f) { return expectation{f, {0, 0, 0}}; };
    if (text.empty() || text[0] != '/') return refused(interval_failure::no_slash);
    if (text.size() < 2 || (text[1] != 'D' && text[1] != 'T')) return refused(interval_failure::no_mode_letter);
    const char mode = text[1] == 'D' ? 'd' : 't';
    if (text.size() < 3 || text[2] != '-') return refused(interval_failure::no_minus_sign);

    // The colon that splits: the first one behind the first number character.
    const std::size_t colon = text.find(':', 4);
    std::string_view number = text.substr(3);
    std::string_view minute;
    if (colon != std::string_view::npos) {
        if (mode == 'd') return refused(interval_failure::colon_in_days);
        number = text.substr(3, colon - 3);
        minute = text.substr(colon + 1);
        if (!all_digits(minute)) return refused(interval_failure::minutes_not_digits);
    }
    if (!all_digits(number)) return refused(interval_failure::count_not_digits);
    if (!fits(minute) || !fits(number)) return refused(interval_failure::too_large);
    const int64_t count = value_of(number);
    const int64_t minutes = value_of(minute);
    if (mode == 't' && count * 60 + minutes > INT32_MAX) return refused(interval_failure::too_large);
    return {interval_failure::none, {mode, static_cast<int32_t>(count), static_cast<int32_t>(minutes)}};
}

void check_messages(interval_failure failure) {
    const std::string_view message = cadensav::texts::interval_failure_line(failure);
    const bool early = failure == interval_failure::no_slash || failure == interval_failure::no_mode_letter ||
                       failure == interval_failure::no_minus_sign;
    FUZZ_REQUIRE(schedule::failure_undoes_checkout_substitution(failure) == early);
    if (failure == interval_failure::none) {
        FUZZ_REQUIRE(message.empty());
    } else if (failure == interval_failure::no_slash) {
        FUZZ_REQUIRE(message == " \n");
    } else {
        FUZZ_REQUIRE(message.size() == 79 && message.back() == '\n');
    }
}

// The range helpers on the digits of the input alone.
void check_decimal_helpers(std::string_view text) {
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9') digits += c;
    FUZZ_REQUIRE(schedule::decimal_text_fits(digits) == fits(digits));
    if (fits(digits)) FUZZ_REQUIRE(schedule::decimal_text_value(digits) == value_of(digits));
}

}  // namespace
}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace fuzz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const schedule::interval_parse_result got = schedule::parse_interval_parameter(text);
    const expectation want = expected_for(text);

    FUZZ_REQUIRE(got.failure == want.failure);
    check_messages(got.failure);
    check_decimal_helpers(text);
    if (got.failure != schedule::interval_failure::none) return 0;

    const schedule::interval_spec& i = got.interval;
    FUZZ_REQUIRE(i.mode == want.interval.mode);
    FUZZ_REQUIRE(i.count == want.interval.count);
    FUZZ_REQUIRE(i.minutes == want.interval.minutes);
    FUZZ_REQUIRE(i.count >= 0 && i.minutes >= 0);
    if (i.mode == 'd') FUZZ_REQUIRE(i.minutes == 0);
    if (i.mode == 't') FUZZ_REQUIRE(int64_t{i.count} * 60 + i.minutes <= INT32_MAX);

    // The plain form of the parsed interval reads back as the same interval.
    std::string plain = i.mode == 'd' ? "/D-" : "/T-";
    plain += std::to_string(i.count);
    if (i.mode == 't') plain += ":" + std::to_string(i.minutes);
    const schedule::interval_parse_result again = schedule::parse_interval_parameter(plain);
    FUZZ_REQUIRE(again.failure == schedule::interval_failure::none);
    FUZZ_REQUIRE(again.interval.mode == i.mode && again.interval.count == i.count &&
                 again.interval.minutes == i.minutes);
    return 0;
}
