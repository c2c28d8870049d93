#pragma once
// The interval parameter of the scan scheduler: /D-dd (calendar days) or
// /T-hh[:mm] (hours and minutes). Strict parser; the quick checker has its own
// lenient one in quick_interval.hpp.

#include <cstdint>
#include <string_view>

namespace schedule {

// mode: 'd' (count is days), 't' (count is hours, minutes after the colon),
// or 0 for the quick checker's "no mode". minutes is 0 in mode 'd'.
struct interval_spec {
    char mode;
    int32_t count;
    int32_t minutes;
};

// Why the strict parser refused a parameter, in the order the checks run.
enum class interval_failure : uint8_t {
    none = 0,
    no_slash,            // position 1 is not '/'
    no_mode_letter,      // position 2 is neither 'D' nor 'T'
    no_minus_sign,       // position 3 is not '-'
    colon_in_days,       // colon in mode d
    minutes_not_digits,  // a minute character is not a digit
    count_not_digits,    // a number character is not a digit
    too_large,           // minute or number text out of range, or hours and
                         // minutes together beyond 2147483647 minutes
};

struct interval_parse_result {
    interval_spec interval;  // meaningful only when failure is none
    interval_failure failure;
};

// text: the upper-cased interval parameter, of any length.
interval_parse_result parse_interval_parameter(std::string_view text);

// True for the first three failures (no_slash to no_minus_sign): the caller undoes the checkout substitution before the
// usage screen, so that the scanner path is echoed as typed.
bool failure_undoes_checkout_substitution(interval_failure failure);

// Range rule shared by both parsers: a decimal text fits when it has at most
// 10 characters and, at exactly 10, is not greater than "2147483647" byte by
// byte. Leading zeros count toward the length. Digits are not checked here.
bool decimal_text_fits(std::string_view digits);

// Value of a digit text that fits (see above); 0 for an empty text.
int32_t decimal_text_value(std::string_view digits);

}  // namespace schedule
