/*
 * Checks the quick checker's lenient reading of an interval parameter, which yields either an
 * interval or nothing, without a reason. A table drives one parameterized test, and a second test
 * builds long arguments. Missing parts count as 0, but numbers with other characters in them or
 * out of range are still refused.
 */
#include "schedule/quick_interval.hpp"

#include "harness/case_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using schedule::parse_quick_interval;

struct quick_case {
    const char* text;
    bool valid;
    char mode;
    int32_t count;
    int32_t minutes;
};
void PrintTo(const quick_case& c, std::ostream* out) { *out << '"' << c.text << '"'; }

// 35791394 * 60 + 8 is 2147483648, one past the limit, hence refused in mode 't'. With Q there is
// no mode, and each number is limited on its own.
const quick_case quick_cases[] = {
    {"/T-36", true, 't', 36, 0},
    {"/t-36", true, 't', 36, 0},
    {"/D-2", true, 'd', 2, 0},
    {"/d-2", true, 'd', 2, 0},
    {"/T-:30", true, 't', 0, 30},
    {"/T-1:90", true, 't', 1, 90},
    {"/D-1:30", true, 'd', 1, 0},  // minutes read and checked, then ignored
    {"XT+5", true, 't', 5, 0},     // positions 1 and 3 are not looked at
    {"/Q-5", true, 0, 5, 0},
    {"/Q-5:7", true, 0, 5, 7},
    {"", true, 0, 0, 0},
    {"/", true, 0, 0, 0},
    {"/T", true, 't', 0, 0},
    {"/T-", true, 't', 0, 0},
    {"/T-1:", true, 't', 1, 0},
    {"/T-:", true, 't', 0, 0},
    {"/T-1:2:3", false, 0, 0, 0},
    {"/T-1x", false, 0, 0, 0},
    {"/T--1", false, 0, 0, 0},
    {"/D-1:x", false, 0, 0, 0},
    {"/D-12345678901", false, 0, 0, 0},
    {"/D-00000000001", false, 0, 0, 0},
    {"/D-2147483647", true, 'd', 2147483647, 0},
    {"/D-2147483648", false, 0, 0, 0},
    {"/D-0999999999", true, 'd', 999999999, 0},
    {"/T-0:2147483647", true, 't', 0, 2147483647},
    {"/T-0:2147483648", false, 0, 0, 0},
    {"/D-1:2147483648", false, 0, 0, 0},
    {"/D-1:00000000000", false, 0, 0, 0},
    // Hours and minutes together must stay within 2147483647 minutes in mode t.
    {"/T-35791394:7", true, 't', 35791394, 7},
    {"/T-35791394:8", false, 0, 0, 0},
    {"/T-35791395", false, 0, 0, 0},
    {"/t-2147483647", false, 0, 0, 0},
    {"/D-35791395:59", true, 'd', 35791395, 0},
    {"/Q-2147483647:2147483647", true, 0, 2147483647, 2147483647},
};

class QuickIntervalTest : public testing::TestWithParam<quick_case> {};

TEST_P(QuickIntervalTest, ReadsTheParameterLeniently) {
    const quick_case& c = GetParam();
    auto r = parse_quick_interval(c.text);
    // Has to stop the test on a mismatch, because reading through r-> from an empty optional is
    // undefined.
    ASSERT_EQ(r.has_value(), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(r->mode, c.mode) << c.text;
        EXPECT_EQ(r->count, c.count) << c.text;
        EXPECT_EQ(r->minutes, c.minutes) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, QuickIntervalTest, testing::ValuesIn(quick_cases),
                         [](const auto& info) { return case_names::from_text(info.param.text); });

TEST(QuickInterval, HandlesArgumentsOfAnyLength) {
    // Eleven is the shortest length over the ten-digit limit.
    for (size_t n : {11u, 126u, 127u, 1000u}) {
        EXPECT_FALSE(parse_quick_interval("/T-" + std::string(n, '1')));
        EXPECT_FALSE(parse_quick_interval("/T-1:" + std::string(n, '0')));
        // The first colon ends the count; the next falls among the minutes and is not a digit.
        EXPECT_FALSE(parse_quick_interval("/T-" + std::string(n, ':')));
    }
    // Blanks are not skipped, or the minutes would be empty and the text valid like "/T-1:".
    EXPECT_FALSE(parse_quick_interval("/T-1:" + std::string(120, ' ')));
}

}  // namespace
