// What the usage screen and the four help screens show: each line where it
// stands on the 80x25 screen, and the text they leave on a redirected
// standard output. Shared by the tests of every build of the scheduler.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "harness/terminal.hpp"

namespace e2e {

inline std::string repeat(std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

inline const std::string rule = repeat("▀", 79);
inline const std::string box_side = "█" + std::string(77, ' ') + "█";
inline const std::string key_line = " Press <Esc> to end display of help screens.  Press any other key to continue.";
inline const std::string blank_message(78, ' ');
inline const std::string bad_position_message =
    "  The Time\\Date Parameter is wrong or in the wrong position...............    ";

// The header's lines up to its open last line, which the echo continues.
inline const std::vector<std::string> header_lines = {
    rule,
    "                   The CADENSAV program has aborted!",
    "",
    " The CADENSAV program was incorrectly called with the following command line:",
};
inline const std::vector<std::string> footer_lines = {
    "█" + repeat("▀", 77) + "█",
    box_side,
    "█                     To clear this display, press <Esc>.                     █",
    "█               Press any other key to display the CADENSAV Help Screens.     █",
    box_side,
    box_side,
    rule,
};

inline std::string title(int screen) {
    const std::string text =
        "CADENSAV program HELP                                    Screen " + std::to_string(screen) + " of 4.";
    return (screen == 1 ? "   " : "    ") + text;
}

// Lines that tell each help screen, by screen and row (the row of the cleared
// screen it stands on, and its line number in the screen's text).
struct help_line {
    int screen;
    int row;
    std::string text;
};

inline const help_line help_lines[] = {
    {1, 1, ""},
    {1, 2, title(1)},
    {1, 3, " █" + repeat("▀", 75) + "█"},
    {1, 4, " █       Usage:        CADENSAV XXXX YYYYY /H-zz QQ QQQ QQ QQ                █"},
    {1, 5, " █" + repeat("▄", 75) + "█"},
    {1, 9, "   XXXXX is the path to the F-PROT.EXE program.  (example: C:\\FPROT)"},
    {1, 12, "         If no log file specified, the log file will be F-PROT.!LG."},
    {1, 18, "            Using /D-0 or /T-0 will run F-PROT every time that CADENSAV is run."},
    {1, 21, "            (example: /COMMAND /HARD /REPORT=C:\\FPROT.RPT)"},
    {1, 22, ""},
    {1, 23, rule},
    {1, 24, key_line},
    {2, 1, title(2)},
    {2, 2, rule},
    {2, 3, " Example:  CADENSAV C:\\FPROT C:\\TOOLS\\LOG.!LG /D-2 /COMMAND /NOMEM /HARD"},
    {2, 7, "   If the encrypted date in the C:\\TOOLS\\LOG.!LG file is more than 1 day old,"},
    {2, 13, " Example:  CADENSAV C:\\VIRUS /T-36 /COMMAND /HARD"},
    {2, 20, "   displayed and the keyboard locked.  The log file will not be updated."},
    {2, 22, " Example:  CADENSAV with an invalid parameter will display these Help Screens."},
    {2, 23, ""},
    {2, 24, rule},
    {2, 25, key_line},
    {3, 1, title(3)},
    {3, 2, rule},
    {3, 3, " Network Suggestions:"},
    {3, 10, "    Use the CADNQ.EXE program in your LAN Menus to \"quickly\" check if the"},
    {3, 13, " Checkout Suggestion:"},
    {3, 19, "    screens and actions WITHOUT changing your MENU files!"},
    {3, 21, " Other SuggestionsExamples:"},
    {3, 23, "    calendar day that CADENSAV is run.  See CADENSAV.DOC for other examples."},
    {3, 24, rule},
    {3, 25, key_line},
    {4, 1, title(4)},
    {4, 2, rule},
    {4, 3, "   Errorlevels returned by CADENSAV.EXE:"},
    {4, 4, "       0    Successful completion of CADENSAV and F-PROT (if run)."},
    {4, 9, "       5    Program was terminated with <Ctrl><C>."},
    {4, 14, "     201    The Log File could not be opened after running the F-PROT program."},
    {4, 17, "     204    The branch to the F-PROT program was not successful."},
    {4, 19, rule},
};

// Lines of each help screen's text; screen 4 alone ends with a line break.
inline constexpr int help_screen_lines[] = {24, 25, 25, 19};

// A text padded with blanks to the width of the screen.
inline std::string full_row(std::string_view text) {
    int cells = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++cells;
    return std::string(text) + std::string(static_cast<std::size_t>(screen_columns - cells), ' ');
}

inline std::string without_trailing_blanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

inline bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

inline std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find('\n', from);
        lines.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return lines;
        from = at + 1;
    }
}

// Whether the program ever drew help screen `screen`, from the bytes it wrote.
// The screen is drawn in runs of characters between cursor moves that skip
// blanks, so a word without blanks tells each screen.
inline bool drew_help_screen(const terminal& t, int screen) {
    static const char* const words[] = {"XXXXX", "C:\\VIRUS\\F-PROT.EXE", "WITHOUT", "Errorlevels"};
    return t.received().find(words[screen - 1]) != std::string::npos;
}

// The screen shows help screen `screen` on the rows its lines belong to.
inline bool shows_help_screen(const terminal& t, int screen) {
    for (const help_line& line : help_lines)
        if (line.screen == screen && t.row_text(line.row) != line.text) return false;
    return true;
}

inline void expect_help_screen(terminal& t, int screen) {
    SCOPED_TRACE("help screen " + std::to_string(screen));
    // The cursor where the screen's text left it.
    const position cursor =
        screen == 4 ? position{1, 20} : position{static_cast<int>(key_line.size()) + 1, help_screen_lines[screen - 1]};
    // A terminal that draws in its own time may move the cursor after the text.
    t.wait_until([&] { return shows_help_screen(t, screen) && t.cursor() == cursor; });
    for (const help_line& line : help_lines)
        if (line.screen == screen) {
            EXPECT_EQ(t.row_text(line.row), line.text) << "row " << line.row;
        }
    // Nothing below the screen's last line.
    for (int row = help_screen_lines[screen - 1] + 1; row <= screen_rows; ++row) EXPECT_EQ(t.row_text(row), "") << row;
    EXPECT_EQ(t.cursor(), cursor);
}

// The usage screen as the header, the echo and the footer put it on a
// terminal that held only the banner: rows 1 to 19, the message line on row 11.
inline std::vector<std::string> usage_rows(const std::string& echo, const std::string& message) {
    std::vector<std::string> rows = {"", "CADENSAV  Version 4.00e", "", "", ""};
    rows.insert(rows.end(), header_lines.begin(), header_lines.end());
    rows.push_back(" CADENSAV" + echo);
    rows.push_back(message);
    rows.insert(rows.end(), footer_lines.begin(), footer_lines.end());
    rows.push_back("");
    return rows;
}

inline bool shows_usage_screen(const terminal& t, const std::vector<std::string>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (t.text_at(1, static_cast<int>(i) + 1, screen_columns) != full_row(rows[i])) return false;
    return true;
}

// The usage screen's part of standard output: header, echo, footer.
inline std::string usage_text(const std::string& echo) {
    std::string text = "\n\n";
    for (const std::string& line : header_lines) text += line + "\n";
    text += " CADENSAV" + echo;
    for (const std::string& line : footer_lines) text += line + "\n";
    return text + "\n";
}

// The help screens that follow the usage text on standard output, cut at
// their key lines (screen 4 has none), each split into its lines.
inline std::vector<std::vector<std::string>> help_screens_in(std::string_view text) {
    std::vector<std::vector<std::string>> screens;
    while (!text.empty()) {
        const std::size_t at = text.find(key_line);
        const std::size_t end = at == std::string_view::npos ? text.size() : at + key_line.size();
        screens.push_back(split_lines(text.substr(0, end)));
        text.remove_prefix(end);
    }
    return screens;
}

// Standard output holds the usage text and then exactly the help screens
// 1 to `shown`, each with its lines in place.
inline void expect_written_screens(const std::string& out, const std::string& echo, int shown) {
    const std::string usage = usage_text(echo);
    ASSERT_EQ(out.substr(0, usage.size()), usage);
    const auto screens = help_screens_in(std::string_view(out).substr(usage.size()));
    ASSERT_EQ(static_cast<int>(screens.size()), shown) << out.substr(usage.size());
    for (int screen = 1; screen <= shown; ++screen) {
        SCOPED_TRACE("help screen " + std::to_string(screen));
        const std::vector<std::string>& lines = screens[static_cast<std::size_t>(screen - 1)];
        // Screen 4 ends with a line break: one empty piece after its last line.
        const int pieces = help_screen_lines[screen - 1] + (screen == 4 ? 1 : 0);
        ASSERT_EQ(static_cast<int>(lines.size()), pieces);
        if (screen == 4) {
            EXPECT_EQ(lines.back(), "");
            EXPECT_EQ(lines[17].substr(0, 12), "     205    ") << "the row for 205 in the list's layout";
        }
        for (const help_line& line : help_lines)
            if (line.screen == screen) {
                EXPECT_EQ(lines[static_cast<std::size_t>(line.row - 1)], line.text) << "line " << line.row;
            }
    }
}

}  // namespace e2e
