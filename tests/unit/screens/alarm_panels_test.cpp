// The alarm panels' texts and rows, and how the panels that do not lock the
// keyboard end.
#include "screens/alarm_panels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_run.hpp"
#include "screens/screen_kit.hpp"

namespace {

using screens::panel_lines;

struct panel_case {
    int errorlevel;
    std::vector<int> rows;
    const char* row_9_says;  // a phrase that tells this panel from the others
};

const panel_case panel_cases[] = {
    {1, {7, 9, 11, 13}, "unrecoverable error"},
    {2, {7, 9, 11, 13}, "self-test failed"},
    {3, {7, 9, 11, 13}, "found a virus!"},
    {4, {7, 9, 11, 13}, "virus signature in memory"},
    {5, {7, 9, 11, 13}, "aborted by the USER"},
    {6, {7, 9, 12}, "one virus was removed"},
    {7, {7, 9, 11}, "not enough computer memory"},
    {8, {7, 9, 11}, "suspicious file was found"},
    {9, {7, 9, 12}, "error code returned by the F-PROT"},
    {10, {7, 9, 12}, "error code returned by the F-PROT"},
    {200, {7, 9, 12}, "error code returned by the F-PROT"},
    {255, {7, 9, 12}, "error code returned by the F-PROT"},
    {300, {7, 9, 12}, "error code returned by the F-PROT"},
    {0x102, {7, 9, 12}, "error code returned by the F-PROT"},  // ended by a signal
};

TEST(AlarmPanels, EachPanelHasItsRowsWithFullWidthLinesInsideTheBox) {
    for (const panel_case& c : panel_cases) {
        SCOPED_TRACE("errorlevel " + std::to_string(c.errorlevel));
        const auto lines = panel_lines(c.errorlevel);
        std::vector<int> rows;
        for (const screens::panel_line& line : lines) {
            rows.push_back(line.row);
            EXPECT_EQ(line.text.size(), 58u) << "row " << line.row << ": \"" << line.text << "\"";
            for (const char ch : line.text)
                EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << "control byte on row " << line.row;
        }
        EXPECT_EQ(rows, c.rows);
        const auto row_9 = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.row == 9; });
        ASSERT_NE(row_9, lines.end());
        EXPECT_NE(row_9->text.find(c.row_9_says), std::string_view::npos) << row_9->text;
    }
}

TEST(AlarmPanels, ResultsOfZeroAndBelowHaveNoPanel) {
    for (const int errorlevel : {0, -1, -32768}) EXPECT_TRUE(panel_lines(errorlevel).empty()) << errorlevel;
}

TEST(AlarmPanels, TheTwoVirusPanelsSpellTheirRebootLinesDifferently) {
    const auto last_line = [](int errorlevel) { return panel_lines(errorlevel).back().text; };
    EXPECT_NE(last_line(3).find("uninfected, write-protected boot"), std::string_view::npos);
    EXPECT_NE(last_line(4).find("uninfected, write protected boot"), std::string_view::npos);
}

TEST(AlarmPanels, StopLineIsOneFullLine) {
    ASSERT_EQ(screens::stop_line.size(), 77u);
    EXPECT_EQ(screens::stop_line.back(), '\n');
    EXPECT_EQ(screens::stop_line.find('\n'), 76u);
}

// Every panel but the two virus panels ends with the pause prompt, takes one key
// and hands control back; an extended key is taken whole.
TEST(AlarmPanels, PanelsWithoutVirusEndWithThePausePromptAndReturn) {
    const std::string prompt = std::string(screens::pause_bar) + std::string(screens::stop_line);
    for (const int errorlevel : {1, 2, 5, 6, 7, 8, 9, 200, 255, 300}) {
        SCOPED_TRACE("errorlevel " + std::to_string(errorlevel));
        // F1 (two codes), then 'x', which must still be waiting afterwards.
        const auto r = screens_test::run_in_child("\x1bOPx", [errorlevel] {
            screens::show_panel_lines(errorlevel);
            screens::finish_alarm_panel(errorlevel);
            return dos::read_key();
        });
        EXPECT_EQ(r.exit_code, 'x');
        EXPECT_EQ(r.err, prompt);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
