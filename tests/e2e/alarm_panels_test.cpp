// The alarm panels on the 80x25 terminal, cell by cell: the lines of each
// scanner result, the pause prompt in the start colours and the errorlevel it
// hands back, the undefined-code panel for codes without a panel and for a
// scanner ended by a signal, and for a virus the tone and the keyboard lock.
#include <signal.h>
#include <termios.h>

#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr tcflag_t cooked = ECHO | ICANON | ISIG;

const std::string pause_bar =
    "■■■■■  PAUSE  ■■■■■■  PAUSE  ■■■■■■  PAUSE  ■■■■■■  PAUSE  ■■■■■■  PAUSE  ■■■■■";
const std::string stop_line = "   CADENSAV has stopped for a key to be pressed.  Press any key to continue.";

struct panel_line {
    int row;
    std::string text;
};
using panel = std::vector<panel_line>;

const std::string error_row = "   Error!      Error!     Error!     Error!     Error!    ";
const std::string virus_row = "   VIRUS!      VIRUS!     VIRUS!     VIRUS!     VIRUS!    ";
const std::string alert_row = "     ALERT!     ALERT!     ALERT!     ALERT!     ALERT!   ";
const std::string aborted = "               Virus scanning was aborted.                ";
const std::string notify = "           *  Notify your PC or LAN Manager  *            ";

const panel panel_1 = {{7, error_row},
                       {9, "      The F-PROT program had an unrecoverable error.      "},
                       {11, aborted},
                       {13, notify}};
const panel panel_2 = {{7, error_row},
                       {9, "           The F-PROT program self-test failed!           "},
                       {11, aborted},
                       {13, notify}};
const panel panel_3 = {{7, virus_row},
                       {9, "            The F-PROT program found a virus!             "},
                       {11, notify},
                       {13, "  Reboot from uninfected, write-protected boot diskette.  "}};
const panel panel_4 = {{7, virus_row},
                       {9, "   The F-PROT program found a virus signature in memory!  "},
                       {11, notify},
                       {13, "  Reboot from uninfected, write protected boot diskette.  "}};
const panel panel_5 = {{7, error_row},
                       {9, "       The F-PROT program was aborted by the USER.        "},
                       {11, "        The <Ctrl>-C key combination was pressed.         "},
                       {13, "               Do not abort virus scanning.               "}};
const panel panel_6 = {{7, alert_row}, {9, "             At least one virus was removed.              "}, {12, notify}};
const panel panel_7 = {
    {7, error_row}, {9, "  There was not enough computer memory to run F-PROT.EXE  "}, {11, notify}};
const panel panel_8 = {{7, alert_row},
                       {9, "         At least one suspicious file was found.          "},
                       {11, "            There were no virus infections.               "}};
const panel undefined_code = {{7, "       There is no defined error code screen for the      "},
                              {9, "        error code returned by the F-PROT program.        "},
                              {12, " Obtain a more recent copy of CADENSAV or order CADENPRO. "}};

// The box rows 6 to 16 between the frame: the panel's lines at column 11 in
// white on blue, every other row blank; and the error code in its place.
void expect_panel(const terminal& t, const std::string& code, const panel& lines) {
    EXPECT_EQ(t.text_at(52, 4, 11 + static_cast<int>(code.size()) + 1), "ERROR CODE " + code + " ");
    for (int row = 6; row <= 16; ++row) {
        std::string expected(59, ' ');
        for (const panel_line& line : lines)
            if (line.row == row) expected = line.text + " ";
        EXPECT_EQ(t.text_at(11, row, 59), expected) << "row " << row;
        for (int column = 11; column <= 69; ++column) {
            ASSERT_EQ(t.foreground(column, row), 15) << column << "," << row;
            ASSERT_EQ(t.background(column, row), 1) << column << "," << row;
        }
    }
}

// The double frame around the box, with its divider and corners, white on blue.
void expect_frame(const terminal& t) {
    const std::string double_line = [] {
        std::string line;
        for (int i = 0; i < 59; ++i) line += "═";
        return line;
    }();
    EXPECT_EQ(t.text_at(10, 2, 61), "╔" + double_line + "╗");
    EXPECT_EQ(t.text_at(10, 17, 61), "╚" + double_line + "╝");
    EXPECT_EQ(t.text_at(10, 5, 1), "╟");
    EXPECT_EQ(t.text_at(70, 5, 1), "╢");
    for (int row : {3, 4, 6, 10, 16}) {
        EXPECT_EQ(t.text_at(10, row, 1), "║") << "row " << row;
        EXPECT_EQ(t.text_at(70, row, 1), "║") << "row " << row;
    }
    EXPECT_EQ(t.text_at(11, 4, 38), " CADENSAV  virus scan scheduler  4.00e");
    for (int column = 10; column <= 70; ++column) {
        ASSERT_EQ(t.foreground(column, 2), 15) << column;
        ASSERT_EQ(t.background(column, 17), 1) << column;
    }
}

// Pause bar on row 22 and stop line on row 23 in the start colours; the rest
// below the box blank.
void expect_pause_prompt(const terminal& t) {
    EXPECT_EQ(t.row_text(22), pause_bar);
    EXPECT_EQ(t.row_text(23), stop_line);
    for (int row : {22, 23})
        for (int column = 1; column <= screen_columns; ++column) {
            ASSERT_EQ(t.foreground(column, row), 7) << column << "," << row;
            ASSERT_EQ(t.background(column, row), 0) << column << "," << row;
        }
    for (int row : {18, 19, 20, 21, 24, 25}) EXPECT_EQ(t.row_text(row), "") << "row " << row;
}

struct pause_case {
    fake_scanner_spec scanner;
    std::string shown;  // the number after "ERROR CODE "
    int errorlevel;
    const panel* lines;
};

class AlarmPanels : public suite_test {
protected:
    // Runs the scheduler on the terminal with the scanner given; its panel
    // must be drawn, wait for a key and hand back the errorlevel.
    void expect_pause_panel(const pause_case& c) {
        make_fake_scanner(scratch / "c/fprot", scratch / "records", c.scanner);
        terminal t(program("cadensav", {"C:\\FPROT", "/D-0"}));
        ASSERT_TRUE(t.wait_for_text(stop_line));
        expect_panel(t, c.shown, *c.lines);
        expect_pause_prompt(t);
        EXPECT_EQ(t.cursor(), (position{1, 24}));
        EXPECT_TRUE(t.running());
        t.send("x");
        EXPECT_EQ(t.wait_for_exit(), exited(c.errorlevel));
        EXPECT_EQ(t.cursor(), (position{1, 25})) << "what comes next starts on the bottom row";
        EXPECT_EQ(t.settings().c_lflag & cooked, cooked);
        EXPECT_FALSE(exists(scratch / "c/work/F-PROT.!LG")) << "only a clean scan stamps the log";
    }

    // A virus panel: the tone, then no key ends the program and nothing typed
    // shows; the cursor stays behind the last panel line.
    void expect_locked(terminal& t, const std::string& code, const panel& lines) {
        ASSERT_TRUE(t.wait_for_text(lines.back().text));
        ASSERT_TRUE(t.wait_until([&] { return t.bells() > 0; })) << "the alarm tone";
        expect_panel(t, code, lines);
        for (int row : {22, 23}) EXPECT_EQ(t.row_text(row), "") << "no pause prompt";
        t.send("#w\x03\r");  // typed during the tone: taken by the lock, not shown
        EXPECT_TRUE(t.wait_for_exit(6s).timed_out) << "the tone lasts 5 seconds, then the lock holds";
        // Ctrl+C, Ctrl+\, Ctrl+Z, Enter, Esc, an extended key and plain keys.
        t.send("#q\x03\x1c\x1a\r\x1b");
        t.send("\x1b[A\x03#");
        EXPECT_TRUE(t.wait_for_exit(1s).timed_out);
        EXPECT_EQ(t.screen_text().find('#'), std::string::npos) << t.screen_text();
        EXPECT_EQ(t.cursor(), (position{69, 13}));
        expect_panel(t, code, lines);
    }
};

TEST_F(AlarmPanels, EachDefinedResultShowsItsLinesAndThePausePromptThenHandsBackTheErrorlevel) {
    const std::vector<pause_case> cases = {
        {{.exit_code = 1}, "1", 1, &panel_1}, {{.exit_code = 2}, "2", 2, &panel_2},
        {{.exit_code = 5}, "5", 5, &panel_5}, {{.exit_code = 6}, "6", 6, &panel_6},
        {{.exit_code = 7}, "7", 7, &panel_7}, {{.exit_code = 8}, "8", 8, &panel_8},
    };
    for (const pause_case& c : cases) {
        SCOPED_TRACE(c.shown);
        expect_pause_panel(c);
    }
}

TEST_F(AlarmPanels, UndefinedCodesAndSignalEndedScansShowTheUndefinedCodePanel) {
    // A scan ended by a signal carries the termination type in the high byte
    // and never reports 0: its errorlevel is 1.
    const std::vector<pause_case> cases = {
        {{.exit_code = 9}, "9", 9, &undefined_code},
        {{.signal = SIGKILL}, "512", 1, &undefined_code},
        {{.signal = SIGTERM}, "512", 1, &undefined_code},
        {{.signal = SIGINT}, "256", 1, &undefined_code},
    };
    for (const pause_case& c : cases) {
        SCOPED_TRACE(c.shown + " from signal " + std::to_string(c.scanner.signal));
        expect_pause_panel(c);
    }
}

// A scanner that leaves the terminal drawing line segments for letters, or
// inserting instead of overwriting, changes nothing of the panel that follows.
TEST_F(AlarmPanels, PanelIsDrawnCellByCellWhateverDrawingStateTheScannerLeft) {
    const struct {
        const char* name;
        std::string leaves;
    } scanners[] = {
        {"line-drawing character set", "\x1b(0"},
        {"line-drawing set in G1, shifted out", "\x1b)0\x0e"},
        {"insert mode", "\x1b[4h"},
        {"origin mode in a small scroll region", "\x1b[5;10r\x1b[?6h"},
        {"cursor hidden, bold underlined reverse", "\x1b[?25l\x1b[1;4;7m"},
        {"autowrap off", "\x1b[?7l"},
    };
    for (const auto& s : scanners) {
        SCOPED_TRACE(s.name);
        pause_case c{{.exit_code = 1, .leaves_on_terminal = s.leaves}, "1", 1, &panel_1};
        make_fake_scanner(scratch / "c/fprot", scratch / "records", c.scanner);
        terminal t(program("cadensav", {"C:\\FPROT", "/D-0"}));
        ASSERT_TRUE(t.wait_for_text(stop_line));
        expect_frame(t);
        expect_panel(t, c.shown, *c.lines);
        expect_pause_prompt(t);
        EXPECT_TRUE(t.cursor_visible());
        t.send("x");
        EXPECT_EQ(t.wait_for_exit(), exited(1));
    }
}

TEST_F(AlarmPanels, VirusFoundSoundsTheToneAndLocksTheKeyboardUntilTheProcessIsEnded) {
    scanner(3);
    terminal t(program("cadensav", {"C:\\FPROT", "/D-0"}));
    expect_locked(t, "3", panel_3);
    // Ended from outside, it leaves the terminal as it found it, and the
    // cursor on a line of its own below the panel.
    t.kill(SIGTERM);
    EXPECT_EQ(t.wait_for_exit(), killed_by(SIGTERM));
    EXPECT_EQ(t.settings().c_lflag & cooked, cooked);
    EXPECT_EQ(t.cursor(), (position{1, 25}));
    EXPECT_EQ(t.text_at(10, 16, 1), "╚") << "the panel scrolled up by one line";
    EXPECT_EQ(t.row_text(25), "");
    EXPECT_FALSE(exists(scratch / "c/work/F-PROT.!LG"));
}

TEST_F(AlarmPanels, VirusInMemoryLocksTheKeyboardToo) {
    scanner(4);
    terminal t(program("cadensav", {"C:\\FPROT", "/D-0"}));
    expect_locked(t, "4", panel_4);
    t.kill(SIGKILL);
    EXPECT_EQ(t.wait_for_exit(), killed_by(SIGKILL));
}

}  // namespace
}  // namespace e2e
