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
    f1,  // position 1 is not '/'
    f2,  // position 2 is neither 'D' nor 'T'
    f3,  // position 3 is not '-'
    f4,  // colon in mode d
    f5,  // a minute character is not a digit
    f6,  // a number character is not a digit
    f7,  // minute or number text out of range, or hours and minutes together
         // beyond 2147483647 minutes
};

struct interval_parse_result {
    interval_spec interval;  // meaningful only when failure is none
    interval_failure failure;
};

// text: the upper-cased interval parameter, of any length.
interval_parse_result parse_interval_parameter(std::string_view text);

// The usage screen's reason line for a failure, line end included
// (" \n" for f1). Empty for none.
std::string_view interval_failure_message(interval_failure failure);

// True for f1 to f3: the caller undoes the checkout substitution before the
// usage screen, so that the scanner path is echoed as typed.
bool failure_undoes_checkout_substitution(interval_failure failure);

// Range rule shared by both parsers: a decimal text fits when it has at most
// 10 characters and, at exactly 10, is not greater than "2147483647" byte by
// byte. Leading zeros count toward the length. Digits are not checked here.
bool decimal_text_fits(std::string_view digits);

// Value of a digit text that fits (see above); 0 for an empty text.
int32_t decimal_text_value(std::string_view digits);

}  // namespace schedule
