#include "schedule/interval.hpp"

#include <cstddef>

namespace schedule {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view largest_count = "2147483647";

}  // namespace

bool decimal_text_fits(std::string_view digits) {
    if (digits.size() > largest_count.size()) return false;
    if (digits.size() == largest_count.size()) return digits.compare(largest_count) <= 0;
    return true;
}

int32_t decimal_text_value(std::string_view digits) {
    // At most "2147483647", so the sum stays in range.
    int64_t value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return static_cast<int32_t>(value);
}

interval_parse_result parse_interval_parameter(std::string_view text) {
    interval_parse_result result{{0, 0, 0}, interval_failure::none};
    auto fail = [&](interval_failure f) {
        result.failure = f;
        return result;
    };

    if (text.size() < 1 || text[0] != '/') return fail(interval_failure::no_slash);
    char mode = 0;
    if (text.size() >= 2 && text[1] == 'D')
        mode = 'd';
    else if (text.size() >= 2 && text[1] == 'T')
        mode = 't';
    else
        return fail(interval_failure::no_mode_letter);
    if (text.size() < 3 || text[2] != '-') return fail(interval_failure::no_minus_sign);

    // Each character is taken into the number text before the next one is
    // looked at for the colon, so a colon right after the '-' is taken as a
    // number character. The minute characters are checked as they are taken,
    // before the number text is.
    std::string_view rest = text.substr(3);
    std::string_view number_text = rest;
    std::string_view minute_text;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (i + 1 < rest.size() && rest[i + 1] == ':') {
            if (mode == 'd') return fail(interval_failure::colon_in_days);
            number_text = rest.substr(0, i + 1);
            minute_text = rest.substr(i + 2);
            for (char c : minute_text)
                if (!is_digit(c)) return fail(interval_failure::minutes_not_digits);
            break;
        }
    }

    for (char c : number_text)
        if (!is_digit(c)) return fail(interval_failure::count_not_digits);

    if (!decimal_text_fits(minute_text) || !decimal_text_fits(number_text)) return fail(interval_failure::too_large);

    int32_t count = decimal_text_value(number_text);
    int32_t minutes = decimal_text_value(minute_text);
    // The due test compares against count * 60 + minutes; a threshold beyond
    // the 32-bit range would wrap into a small or negative one.
    if (mode == 't' && int64_t{count} * 60 + minutes > INT32_MAX) return fail(interval_failure::too_large);

    result.interval = {mode, count, minutes};
    return result;
}

bool failure_undoes_checkout_substitution(interval_failure failure) {
    return failure == interval_failure::no_slash || failure == interval_failure::no_mode_letter ||
           failure == interval_failure::no_minus_sign;
}

}  // namespace schedule
