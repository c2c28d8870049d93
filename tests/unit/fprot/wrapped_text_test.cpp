// A line for the 80-column screen, broken at blanks.
#include <gtest/gtest.h>

#include <string>

#include "fprot/wrapped_text.hpp"

namespace {

// A line may fill the columns exactly: with 9 columns, "aaaa bbbb" is 4 + 1 + 4 = 9 characters and
// stays together. The first line of the summary is 79 long, so "user," no longer fits.
TEST(FprotWrappedText, BreaksAtTheLastBlankThatFitsAndNeverInsideAWord) {
    const std::string eighty(80, 'x');
    const struct {
        const char* name;
        std::string text;
        std::size_t columns;
        // The line end takes the place of the blank it breaks at, so it adds no column and leaves
        // no blank on either side.
        std::string lines;
    } cases[] = {
        {"short enough: as it is", "Scanned 1 file: 0 infected.", 80, "Scanned 1 file: 0 infected."},
        {"exactly the columns: as it is", eighty, 80, eighty},
        {"the summary on 80 columns",
         "Scanned 7,971 files: 0 infected, 0 suspicious, 0 errors; 1 not readable by this user, 2 not scanned whole.",
         80,
         "Scanned 7,971 files: 0 infected, 0 suspicious, 0 errors; 1 not readable by this\n"
         "user, 2 not scanned whole."},
        {"a blank just past the columns", eighty + " tail", 80, eighty + "\ntail"},
        {"three lines", "aaaa bbbb cccc dddd eeee", 9, "aaaa bbbb\ncccc dddd\neeee"},
        {"a word longer than a line stands alone", "ab " + eighty + "x cd", 80, "ab\n" + eighty + "x\ncd"},
        {"one word longer than a line: as it is", eighty + "yz", 80, eighty + "yz"},
    };
    // EXPECT lets the remaining cases run after one fails.
    for (const auto& c : cases) EXPECT_EQ(fprot::wrapped(c.text, c.columns), c.lines) << c.name;
}

}  // namespace
