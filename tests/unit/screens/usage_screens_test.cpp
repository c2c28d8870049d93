// The usage screen's and help screens' fixed texts: line counts, line lengths,
// block-character lines and line ends, which decide whether a screen scrolls.
#include "screens/usage_screens.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace {

using screens::help_screen_lines;
using screens::help_screen_text;

// Length of each line, in order.
const std::vector<std::size_t> header_lengths = {79, 52, 0, 77, 9};
// Seven rows of 79, one short of the 80 columns, so a row can be ended without the cursor first
// wrapping past the last column.
const std::vector<std::size_t> footer_lengths = {79, 79, 79, 79, 79, 79, 79};
// Indexed by screen number minus 1, with 24, 25, 25 and 19 lines. These counts tie in with the
// line ends expected further down, so a line added to a screen changes both tables.
const std::vector<std::size_t> help_lengths[] = {
    {0, 74, 78, 78, 78, 0, 6, 0, 68, 72, 69, 67, 0, 72, 55, 75, 75, 79, 0, 66, 58, 0, 79, 78},
    {75, 79, 72, 74, 67, 0, 77, 76, 78, 74, 74, 0, 49, 74, 73, 75, 77, 72, 71, 72, 0, 78, 0, 79, 78},
    {75, 79, 21, 72, 74, 71, 76, 68, 0, 73, 45, 0, 21, 74, 73, 72, 71, 68, 57, 0, 27, 75, 76, 79, 78},
    {75, 79, 40, 66, 67, 67, 50, 52, 50, 43, 46, 70, 61, 78, 56, 52, 64, 0 /* 205: free */, 79},
};

// Texts are code page 437, one byte to a character, so a string's size is also its width in
// columns.
const std::string rule(79, '\xDF');
const std::string box_side = "\xDB" + std::string(77, ' ') + "\xDB";

// The lines made of block characters, by screen (0: header, 5: footer) and line.
struct block_line_case {
    int text;
    // Counted from 1. A 0 would pass the upper bound check in the test and then index before the
    // first line.
    std::size_t line;
    std::string expected;
};

// Number 5 stands for the footer here, though as a help screen number it yields no lines; a fifth
// help screen would need another number for the footer.
std::span<const std::string_view> text_lines(int text) {
    if (text == 0) return screens::usage_header_lines();
    if (text == 5) return screens::usage_footer_lines();
    return help_screen_lines(text);
}

const block_line_case block_lines[] = {
    {0, 1, rule},
    {5, 1, "\xDB" + std::string(77, '\xDF') + "\xDB"},
    {5, 2, box_side},
    {5, 5, box_side},
    {5, 6, box_side},
    {5, 7, rule},
    {1, 3, " \xDB" + std::string(75, '\xDF') + "\xDB"},
    {1, 5, " \xDB" + std::string(75, '\xDC') + "\xDB"},
    {1, 23, rule},
    {2, 2, rule},
    {2, 24, rule},
    {3, 2, rule},
    {3, 24, rule},
    {4, 2, rule},
    {4, 19, rule},
};

std::vector<std::size_t> lengths_of(std::span<const std::string_view> lines) {
    std::vector<std::size_t> lengths;
    for (const std::string_view line : lines) lengths.push_back(line.size());
    return lengths;
}

// The cast matters: where char is signed, block characters such as 0xDF are negative and would
// fail the comparison. A line feed inside a line fails too, since line ends belong only to the
// joined texts.
void expect_printable(std::span<const std::string_view> lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (const char ch : lines[i])
            EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << "control byte in line " << i + 1;
}

TEST(UsageScreens, HeaderAndFooterLinesHaveTheirLengths) {
    EXPECT_EQ(lengths_of(screens::usage_header_lines()), header_lengths);
    EXPECT_EQ(lengths_of(screens::usage_footer_lines()), footer_lengths);
    expect_printable(screens::usage_header_lines());
    expect_printable(screens::usage_footer_lines());
}

TEST(UsageScreens, HelpScreensHaveTheirLinesAndLengths) {
    for (int screen = 1; screen <= screens::help_screen_count; ++screen) {
        SCOPED_TRACE("help screen " + std::to_string(screen));
        std::vector<std::size_t> lengths = lengths_of(help_screen_lines(screen));
        const std::vector<std::size_t>& expected = help_lengths[screen - 1];
        // Stops the test on a wrong count, so that the write to index 17 below stays inside the 19
        // lines of screen 4.
        ASSERT_EQ(lengths.size(), expected.size());
        if (screen == 4) lengths[17] = 0;  // checked on its own
        EXPECT_EQ(lengths, expected);
        expect_printable(help_screen_lines(screen));
        for (const std::string_view line : help_screen_lines(screen)) EXPECT_LE(line.size(), 79u) << line;
    }
    // Numbers just outside 1 to 4 give an empty list.
    EXPECT_TRUE(help_screen_lines(0).empty());
    EXPECT_TRUE(help_screen_lines(5).empty());
}

TEST(UsageScreens, BlockLinesAreMadeOfTheirCharacters) {
    for (const block_line_case& c : block_lines) {
        SCOPED_TRACE("text " + std::to_string(c.text) + " line " + std::to_string(c.line));
        const auto lines = text_lines(c.text);
        ASSERT_LE(c.line, lines.size());
        EXPECT_EQ(lines[c.line - 1], c.expected);
    }
}

TEST(UsageScreens, ErrorlevelListHasARowFor205InTheListsLayout) {
    const std::string_view row = help_screen_lines(4)[17];
    EXPECT_LE(row.size(), 79u);
    // Needed before row[12] is read, which must exist.
    ASSERT_GT(row.size(), 12u);
    // Five spaces, three digits and four spaces make 12 characters, so the description starts at
    // index 12.
    EXPECT_EQ(row.substr(0, 12), "     205    ");
    EXPECT_NE(row[12], ' ');
    // The rows before it climb through the codes in the same layout.
    EXPECT_EQ(help_screen_lines(4)[16].substr(0, 12), "     204    ");
}

// The title of each help screen names its number.
TEST(UsageScreens, HelpScreensAreInOrder) {
    for (int screen = 1; screen <= screens::help_screen_count; ++screen) {
        const auto lines = help_screen_lines(screen);
        // Screen 1 opens with an empty line, which puts its title second.
        const std::string_view title = lines[screen == 1 ? 1 : 0];
        const std::string number = "Screen " + std::to_string(screen) + " of 4.";
        EXPECT_TRUE(title.ends_with(number)) << title;
    }
}

std::size_t line_ends(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A text split at its line ends.
std::vector<std::string> split(const std::string& text) {
    // Starting with one empty part gives one part more than there are line ends: "a\n" becomes "a"
    // and "", so a closing line end shows up as a last empty part.
    std::vector<std::string> parts(1);
    for (const char ch : text) {
        if (ch == '\n')
            parts.emplace_back();
        else
            parts.back() += ch;
    }
    return parts;
}

// Copies the views into strings so that the result has the same type as what split returns and the
// two can be compared whole.
std::vector<std::string> as_strings(std::span<const std::string_view> lines) { return {lines.begin(), lines.end()}; }

TEST(UsageScreens, HeaderOpensWithAnEmptyLineAndLeavesItsLastLineOpen) {
    const std::string header = screens::usage_header_text();
    // Also guarantees that the text is not empty before back() is called.
    ASSERT_TRUE(header.starts_with("\n\n"));
    EXPECT_NE(header.back(), '\n');
    std::vector<std::string> expected = {"", ""};
    for (const std::string& line : as_strings(screens::usage_header_lines())) expected.push_back(line);
    EXPECT_EQ(split(header), expected);
}

TEST(UsageScreens, FooterEndsEachLineAndLeavesAnEmptyLineBelow) {
    const std::string footer = screens::usage_footer_text();
    ASSERT_TRUE(footer.ends_with("\n\n"));
    std::vector<std::string> expected = as_strings(screens::usage_footer_lines());
    // Two empty parts: one follows the last line's own end, the other the empty line's.
    expected.push_back("");
    expected.push_back("");
    EXPECT_EQ(split(footer), expected);
}

// Screens 1 to 3 must not end with a line end (screens 2 and 3 fill all 25
// rows and would scroll their title away); screen 4 ends its last line.
TEST(UsageScreens, HelpScreenTextsEndAsTheScreenNeeds) {
    struct shape {
        int screen;
        std::size_t line_ends;
        bool ends_with_line_end;
    };
    // Joining 24 lines takes 23 line ends and 25 lines take 24; screen 4 has 19 for its 19 lines
    // because the last is ended too.
    const shape shapes[] = {{1, 23, false}, {2, 24, false}, {3, 24, false}, {4, 19, true}};
    for (const shape& s : shapes) {
        SCOPED_TRACE("help screen " + std::to_string(s.screen));
        const std::string text = help_screen_text(s.screen);
        EXPECT_EQ(line_ends(text), s.line_ends);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back() == '\n', s.ends_with_line_end);
        std::vector<std::string> expected = as_strings(help_screen_lines(s.screen));
        if (s.ends_with_line_end) expected.push_back("");
        EXPECT_EQ(split(text), expected);
    }
    EXPECT_TRUE(help_screen_text(1).starts_with("\n"));  // its first line is empty
}

}  // namespace
