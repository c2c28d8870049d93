// The alarm panels on the 80x25 terminal, cell by cell: the lines of each
// scanner result, the pause prompt in the start colours and the errorlevel it
// hands back, the undefined-code panel for codes without a panel and for a
// scanner ended by a signal, and for a virus the tone and the keyboard lock.
#include <signal.h>

#include "drawing_states.hpp"
#include "panel_expectations.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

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
    for (const drawing_state& s : drawing_states_a_scanner_may_leave()) {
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
    // Ended from outside, it leaves the cursor on a line of its own below the
    // panel (the terminal's modes put back: KeyboardGuard's SignalAtWait).
    t.kill(SIGTERM);
    EXPECT_EQ(t.wait_for_exit(), killed_by(SIGTERM));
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
