/*
 * Checks the strict reading of /D and /T interval parameters: which texts are accepted with which
 * values, and which failure is reported when several apply. A table of texts drives one
 * parameterized test, and its failure rows fix the order of the checks as much as their outcome.
 * Two more tests build arguments that do not suit a table of C strings: very long ones and ones
 * with a NUL inside.
 */
#include "schedule/interval.hpp"

#include "harness/case_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using schedule::interval_failure;
using schedule::parse_interval_parameter;

// Rows that fail leave mode, count and minutes at 0; those three are compared only when failure is
// ok.
struct strict_case {
    const char* text;
    interval_failure failure;
    char mode;
    int32_t count;
    int32_t minutes;
};
// gtest calls this to print a row; it has to share strict_case's namespace to be found.
void PrintTo(const strict_case& c, std::ostream* out) { *out << '"' << c.text << '"'; }

constexpr interval_failure ok = interval_failure::none;

// In mode 't' the total counts: 35791394 * 60 + 7 is exactly 2147483647 and passes, one minute
// more is too large. Eleven digits fail even for the number 1, while 0999999999 has ten and sorts
// below 2147483647.
const strict_case strict_cases[] = {
    // Valid forms.
    {"/D-7", ok, 'd', 7, 0},
    {"/D-", ok, 'd', 0, 0},
    {"/T-", ok, 't', 0, 0},
    {"/D-0", ok, 'd', 0, 0},
    {"/T-0", ok, 't', 0, 0},
    {"/T-0:0", ok, 't', 0, 0},
    {"/T-5", ok, 't', 5, 0},
    {"/T-1:90", ok, 't', 1, 90},
    {"/T-1:", ok, 't', 1, 0},
    {"/T-36", ok, 't', 36, 0},
    // Positions 1 to 3.
    {"", interval_failure::no_slash, 0, 0, 0},
    {"D-5", interval_failure::no_slash, 0, 0, 0},
    {"/", interval_failure::no_mode_letter, 0, 0, 0},
    {"/X-5", interval_failure::no_mode_letter, 0, 0, 0},
    {"/d-5", interval_failure::no_mode_letter, 0, 0, 0},  // the caller upper-cases
    {"/COMMAND", interval_failure::no_mode_letter, 0, 0, 0},
    {"/D", interval_failure::no_minus_sign, 0, 0, 0},
    {"/D+5", interval_failure::no_minus_sign, 0, 0, 0},
    {"/T+x:y", interval_failure::no_minus_sign, 0, 0, 0},
    // The colon in mode d is found during the scan, before any digit check.
    {"/D-1:00", interval_failure::colon_in_days, 0, 0, 0},
    {"/D-x:1", interval_failure::colon_in_days, 0, 0, 0},
    {"/D-1:", interval_failure::colon_in_days, 0, 0, 0},
    {"/D-99999999999:x", interval_failure::colon_in_days, 0, 0, 0},
    // Minute characters are checked as they are taken, before the number text.
    {"/T-x:y", interval_failure::minutes_not_digits, 0, 0, 0},
    {"/T-1:2:3", interval_failure::minutes_not_digits, 0, 0, 0},
    {"/T-1:3x", interval_failure::minutes_not_digits, 0, 0, 0},
    {"/T-99999999999:1x", interval_failure::minutes_not_digits, 0, 0, 0},
    // A colon right after the '-' is taken into the number text.
    {"/T-:30", interval_failure::count_not_digits, 0, 0, 0},
    {"/D-:", interval_failure::count_not_digits, 0, 0, 0},
    {"/T-::5", interval_failure::count_not_digits, 0, 0, 0},
    {"/D--5", interval_failure::count_not_digits, 0, 0, 0},
    {"/D-5X", interval_failure::count_not_digits, 0, 0, 0},
    {"/D- 5", interval_failure::count_not_digits, 0, 0, 0},
    {"/T-x:12345678901", interval_failure::count_not_digits, 0, 0, 0},
    // Ten-digit range check by string comparison; leading zeros count.
    {"/D-2147483647", ok, 'd', 2147483647, 0},
    {"/D-2147483648", interval_failure::too_large, 0, 0, 0},
    {"/D-9999999999", interval_failure::too_large, 0, 0, 0},
    {"/D-0999999999", ok, 'd', 999999999, 0},
    {"/D-00000000001", interval_failure::too_large, 0, 0, 0},
    {"/D-12345678901", interval_failure::too_large, 0, 0, 0},
    {"/T-0:2147483647", ok, 't', 0, 2147483647},
    {"/T-1:2147483648", interval_failure::too_large, 0, 0, 0},
    {"/T-0:00000000001", interval_failure::too_large, 0, 0, 0},
    {"/T-0000000001:0000000059", ok, 't', 1, 59},
    // Hours and minutes together must stay within 2147483647 minutes.
    {"/T-35791394:7", ok, 't', 35791394, 7},
    {"/T-35791394:8", interval_failure::too_large, 0, 0, 0},
    {"/T-35791395", interval_failure::too_large, 0, 0, 0},
    {"/T-2147483647", interval_failure::too_large, 0, 0, 0},
    {"/T-1:2147483587", ok, 't', 1, 2147483587},
    {"/T-1:2147483588", interval_failure::too_large, 0, 0, 0},
    {"/D-35791395", ok, 'd', 35791395, 0},
};

class StrictIntervalTest : public testing::TestWithParam<strict_case> {};

TEST_P(StrictIntervalTest, ParsesOrFailsWithTheFirstCheckInOrder) {
    const strict_case& c = GetParam();
    auto r = parse_interval_parameter(c.text);
    EXPECT_EQ(r.failure, c.failure) << c.text;
    if (c.failure == ok) {
        EXPECT_EQ(r.interval.mode, c.mode) << c.text;
        EXPECT_EQ(r.interval.count, c.count) << c.text;
        EXPECT_EQ(r.interval.minutes, c.minutes) << c.text;
    }
}

// Test names must be unique, so no text may appear twice in the table.
INSTANTIATE_TEST_SUITE_P(Table, StrictIntervalTest, testing::ValuesIn(strict_cases),
                         [](const auto& info) { return case_names::from_text(info.param.text); });

TEST(StrictInterval, HandlesArgumentsOfAnyLength) {
    // A full DOS command tail and more, with and without a colon.
    for (size_t n : {126u, 127u, 1000u}) {
        EXPECT_EQ(parse_interval_parameter("/D-" + std::string(n, '1')).failure, interval_failure::too_large);
        // All zeros, worth 0, yet too large by the number of digits; leading zeros are not
        // stripped.
        EXPECT_EQ(parse_interval_parameter("/T-1:" + std::string(n, '0')).failure, interval_failure::too_large);
        EXPECT_EQ(parse_interval_parameter("/T-" + std::string(n, '0') + ":1").failure, interval_failure::too_large);
        // The X is the last character, so all the minutes must be examined before their length is
        // judged; otherwise this would be too_large.
        EXPECT_EQ(parse_interval_parameter("/T-1:" + std::string(n, '0') + "X").failure,
                  interval_failure::minutes_not_digits);
    }
}

TEST(StrictInterval, IsNotCutShortByAnEmbeddedNul) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL, making a five-character string. A parser that stopped at it
    // would read a valid /D-1.
    EXPECT_EQ(parse_interval_parameter("/D-1\0"s).failure, interval_failure::count_not_digits);
    // Here the minutes consist of the NUL alone; cut short, the text would be the valid "/T-1:"
    // with no minutes.
    EXPECT_EQ(parse_interval_parameter("/T-1:\0"s).failure, interval_failure::minutes_not_digits);
}

}  // namespace
