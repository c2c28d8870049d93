// What the alarm panels show on the 80x25 screen, cell by cell: the lines of
// each scanner result, the frame, and the pause prompt. Shared by the tests of
// every build of the scheduler.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/terminal.hpp"

namespace e2e {

// The bar is 79 cells wide: five words of 9 cells with their blanks, four inner blocks of 6 and an
// outer block of 5 at each end.
inline const std::string pause_bar = "■■■■■  PAUSE  ■■■■■■  PAUSE  ■■■■■■  PAUSE  ■■■■■■  PAUSE  ■■■■■■  PAUSE  ■■■■■";
inline const std::string stop_line = "   CADENSAV has stopped for a key to be pressed.  Press any key to continue.";

// One text line of a panel at its screen row, counted from 1. The text must fill exactly 58 cells,
// because expect_panel adds one blank to reach the box width of 59.
struct panel_line {
    int row;
    std::string text;
};
using panel = std::vector<panel_line>;

inline const std::string error_row = "   Error!      Error!     Error!     Error!     Error!    ";
inline const std::string virus_row = "   VIRUS!      VIRUS!     VIRUS!     VIRUS!     VIRUS!    ";
inline const std::string alert_row = "     ALERT!     ALERT!     ALERT!     ALERT!     ALERT!   ";
inline const std::string aborted = "               Virus scanning was aborted.                ";
inline const std::string notify = "           *  Notify your PC or LAN Manager  *            ";

// A panel lists only its written rows; expect_panel demands that the rest of the box is blank, so
// a line left out here is tested as an empty one.
inline const panel panel_1 = {
    {7, error_row}, {9, "      The F-PROT program had an unrecoverable error.      "}, {11, aborted}, {13, notify}};
inline const panel panel_2 = {
    {7, error_row}, {9, "           The F-PROT program self-test failed!           "}, {11, aborted}, {13, notify}};
inline const panel panel_3 = {{7, virus_row},
                              {9, "            The F-PROT program found a virus!             "},
                              {11, notify},
                              {13, "  Reboot from uninfected, write-protected boot diskette.  "}};
// The last line has "write protected" without the hyphen used in panel_3. Texts are compared
// exactly, so the two lines cannot be shared.
inline const panel panel_4 = {{7, virus_row},
                              {9, "   The F-PROT program found a virus signature in memory!  "},
                              {11, notify},
                              {13, "  Reboot from uninfected, write protected boot diskette.  "}};
inline const panel panel_5 = {{7, error_row},
                              {9, "       The F-PROT program was aborted by the USER.        "},
                              {11, "        The <Ctrl>-C key combination was pressed.         "},
                              {13, "               Do not abort virus scanning.               "}};
// The notify line sits on row 12 here, not on 11 or 13 as in other panels.
inline const panel panel_6 = {
    {7, alert_row}, {9, "             At least one virus was removed.              "}, {12, notify}};
inline const panel panel_7 = {
    {7, error_row}, {9, "  There was not enough computer memory to run F-PROT.EXE  "}, {11, notify}};
inline const panel panel_8 = {{7, alert_row},
                              {9, "         At least one suspicious file was found.          "},
                              {11, "            There were no virus infections.               "}};
inline const panel undefined_code = {{7, "       There is no defined error code screen for the      "},
                                     {9, "        error code returned by the F-PROT program.        "},
                                     {12, " Obtain a more recent copy of CADENSAV or order CADENPRO. "}};

// The box rows 6 to 16 between the frame: the panel's lines at column 11 in
// white on blue, every other row blank; and the error code in its place.
inline void expect_panel(const terminal& t, const std::string& code, const panel& lines) {
    // The width follows the code: "7" reads 11 + 1 + 1 = 13 cells from column 52. The closing
    // blank catches a stray digit after the code.
    EXPECT_EQ(t.text_at(52, 4, 11 + static_cast<int>(code.size()) + 1), "ERROR CODE " + code + " ");
    for (int row = 6; row <= 16; ++row) {
        std::string expected(59, ' ');
        for (const panel_line& line : lines)
            if (line.row == row) expected = line.text + " ";
        EXPECT_EQ(t.text_at(11, row, 59), expected) << "row " << row;
        for (int column = 11; column <= 69; ++column) {
            // A wrong colour ends the check at once, where a wrong text is reported row by row;
            // otherwise one bad panel could report all 649 cells of the box. The calling test
            // still goes on.
            ASSERT_EQ(t.foreground(column, row), 15) << column << "," << row;
            ASSERT_EQ(t.background(column, row), 1) << column << "," << row;
        }
    }
}

// The double frame around the box, with its divider and corners, white on blue.
inline void expect_frame(const terminal& t) {
    // The line character takes several bytes in UTF-8, so it is appended 59 times as a string; the
    // string constructor that repeats a single char could not build it.
    const std::string double_line = [] {
        std::string line;
        for (int i = 0; i < 59; ++i) line += "═";
        return line;
    }();
    // 61 cells are the 59 of the box and a corner at each end, columns 10 to 70.
    EXPECT_EQ(t.text_at(10, 2, 61), "╔" + double_line + "╗");
    EXPECT_EQ(t.text_at(10, 17, 61), "╚" + double_line + "╝");
    EXPECT_EQ(t.text_at(10, 5, 1), "╟");
    EXPECT_EQ(t.text_at(70, 5, 1), "╢");
    // Sampled rows stand for the sides. Row 5 is left out because the divider's end pieces,
    // checked above, replace the plain side there.
    for (int row : {3, 4, 6, 10, 16}) {
        EXPECT_EQ(t.text_at(10, row, 1), "║") << "row " << row;
        EXPECT_EQ(t.text_at(70, row, 1), "║") << "row " << row;
    }
    // The title covers columns 11 to 48, clear of the error code that expect_panel reads from
    // column 52.
    EXPECT_EQ(t.text_at(11, 4, 38), " CADENSAV  virus scan scheduler  4.00e");
    for (int column = 10; column <= 70; ++column) {
        ASSERT_EQ(t.foreground(column, 2), 15) << column;
        ASSERT_EQ(t.background(column, 17), 1) << column;
    }
}

// Pause bar on row 22 and stop line on row 23 in the start colours; the rest
// below the box blank.
inline void expect_pause_prompt(const terminal& t) {
    EXPECT_EQ(t.row_text(22), pause_bar);
    EXPECT_EQ(t.row_text(23), stop_line);
    // Colours are checked over the full screen width, past the end of both texts, so panel colours
    // left in the blank cells are noticed too.
    for (int row : {22, 23})
        for (int column = 1; column <= screen_columns; ++column) {
            ASSERT_EQ(t.foreground(column, row), 7) << column << "," << row;
            ASSERT_EQ(t.background(column, row), 0) << column << "," << row;
        }
    // With the frame ending on row 17 and the prompt on 22 and 23, these are all the rows that
    // remain below the box.
    for (int row : {18, 19, 20, 21, 24, 25}) EXPECT_EQ(t.row_text(row), "") << "row " << row;
}

}  // namespace e2e
