// The usage screen's reason line for each way the interval parameter is
// refused, and which of them undo the checkout substitution.
#include <gtest/gtest.h>

#include <string_view>

#include "cadensav/texts.hpp"
#include "schedule/interval.hpp"

namespace {

using schedule::interval_failure;

// A way the interval can be refused, the exact screen line for it, and whether the typed scanner
// word is to be put back.
struct message_case {
    interval_failure failure;
    const char* line;
    bool undoes_substitution;
};

// The substitution is undone when the slash, the letter or the minus sign is at fault. Once those
// three stand, a bad colon, digit or size leaves the checkout program in place.
const message_case message_cases[] = {
    {interval_failure::no_slash, " \n", true},
    {interval_failure::no_mode_letter,
     "  The Time\\Date Parameter is wrong or in the wrong position...............    \n", true},
    {interval_failure::no_minus_sign,
     "  The - sign on the Time\\Date Parameter is wrong.........                     \n", true},
    {interval_failure::colon_in_days,
     "  The Date Parameter should not have a colon                                  \n", false},
    {interval_failure::minutes_not_digits,
     "  The Minute Integer is not valid................                             \n", false},
    {interval_failure::count_not_digits,
     "  The Date\\Time Integer is not valid.............                             \n", false},
    {interval_failure::too_large, "  The Date\\Time Integer is too large a number...........                      \n",
     false},
};

TEST(IntervalFailureMessage, GivesEachFailuresLineAndWhetherToUndoTheSubstitution) {
    for (const message_case& c : message_cases) {
        std::string_view line = cadensav::texts::interval_failure_line(c.failure);
        EXPECT_EQ(line, c.line);
        // The line for a missing slash is a lone space and the line end, two characters, so the
        // common width does not apply to it.
        if (c.failure != interval_failure::no_slash) {
            EXPECT_EQ(line.size(), 79u) << line;  // 78 characters and the line end
        }
        EXPECT_EQ(schedule::failure_undoes_checkout_substitution(c.failure), c.undoes_substitution);
    }
    // "none" is kept out of the table because its line is empty and would fail the width check in
    // the loop.
    EXPECT_TRUE(cadensav::texts::interval_failure_line(interval_failure::none).empty());
    EXPECT_FALSE(schedule::failure_undoes_checkout_substitution(interval_failure::none));
}

}  // namespace
