// The Windows build's screens under Wine in the 80x25 terminal, cell by cell,
// against the same tables as the Linux build's: the usage screen, the help
// screens and the keys that lead through them, every alarm panel with the
// errorlevel it hands back, and the virus lock. Wine's console draws in its
// own time: every look waits for the screen to show what it expects first.
#include "panel_expectations.hpp"
#include "usage_screen_expectations.hpp"
#include "wine_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class WindowsScreens : public wine_test {
protected:
    // Wine's console takes the terminal's modes a while after it starts:
    // keys typed before then would reach it through the terminal's line
    // discipline (Enter as a line feed).
    static void type(terminal& t, std::string_view keys) {
        ASSERT_TRUE(t.wait_until([&] { return (t.settings().c_lflag & ICANON) == 0; }, wine_timeout))
            << "Wine's console never took the terminal";
        t.send(keys);
    }

    // The scheduler on the terminal, the checkout program answering `code`.
    static void answer(terminal& t, int code) {
        ASSERT_TRUE(t.wait_for_text("Errorlevel to return (0 to 255):", wine_timeout)) << t.screen_text();
        type(t, std::to_string(code) + "\r");
    }
};

TEST_F(WindowsScreens, HelpRequestDrawsTheUsageScreenAndTheKeysLeadThroughTheHelpScreens) {
    terminal t(windows("CADENSAV.EXE", {"/H"}));
    const std::vector<std::string> rows = usage_rows(" /H /COMMAND", blank_message);
    ASSERT_TRUE(t.wait_until([&] { return shows_usage_screen(t, rows); }, wine_timeout)) << t.screen_text();
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(t.text_at(1, static_cast<int>(i) + 1, screen_columns), full_row(rows[i])) << "row " << i + 1;
    // Plain keys, Enter, and an extended key each lead one screen on.
    const char* keys[] = {"x", "\r", "\x1b[B", "7"};
    for (int screen = 1; screen <= 4; ++screen) {
        type(t, keys[screen - 1]);
        expect_help_screen(t, screen);
    }
    EXPECT_EQ(t.wait_for_exit(wine_timeout), exited(0));
}

TEST_F(WindowsScreens, EscLeavesTheUsageScreenAndABadIntervalEndsWith203) {
    terminal help(windows("CADENSAV.EXE", {"/H"}));
    ASSERT_TRUE(help.wait_for_text(footer_lines[3], wine_timeout)) << help.screen_text();
    type(help, "\x1b");
    EXPECT_EQ(help.wait_for_exit(wine_timeout), exited(0));

    terminal bad(windows("CADENSAV.EXE", {dos_path(scratch / "c/fprot"), "/D-X"}));
    ASSERT_TRUE(bad.wait_for_text(footer_lines[3], wine_timeout)) << bad.screen_text();
    type(bad, "\x1b");
    EXPECT_EQ(bad.wait_for_exit(wine_timeout), exited(203));
}

TEST_F(WindowsScreens, EachResultShowsItsPanelAndHandsBackItsErrorlevel) {
    const struct {
        int code;
        const panel* lines;
    } cases[] = {{1, &panel_1}, {2, &panel_2}, {5, &panel_5}, {6, &panel_6},
                 {7, &panel_7}, {8, &panel_8}, {9, &undefined_code}, {204, &undefined_code}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        terminal t(scheduler("/D-0"));
        answer(t, c.code);
        ASSERT_TRUE(t.wait_until([&] { return t.row_text(23) == stop_line && t.text_at(11, 9, 58) == c.lines->at(1).text; },
                                 wine_timeout))
            << t.screen_text();
        expect_frame(t);
        expect_panel(t, std::to_string(c.code), *c.lines);
        expect_pause_prompt(t);
        type(t, "x");
        EXPECT_EQ(t.wait_for_exit(wine_timeout), exited(c.code));
        EXPECT_FALSE(exists(log())) << "only a clean scan stamps the log";
    }
}

TEST_F(WindowsScreens, AVirusLocksTheKeyboardForGood) {
    terminal t(scheduler("/D-0"));
    answer(t, 3);
    ASSERT_TRUE(t.wait_until([&] { return t.text_at(11, 13, 58) == panel_3.back().text; }, wine_timeout))
        << t.screen_text();
    expect_panel(t, "3", panel_3);
    // Keys, Ctrl+C and Esc do not end it; nothing typed shows.
    t.send("#q\x03\r\x1b");
    EXPECT_TRUE(t.wait_for_exit(7s).timed_out) << "the tone lasts 5 seconds, then the lock holds";
    t.send("\x1b[A#\x03");
    EXPECT_TRUE(t.wait_for_exit(1s).timed_out);
    EXPECT_EQ(t.screen_text().find('#'), std::string::npos) << t.screen_text();
    expect_panel(t, "3", panel_3);
    EXPECT_FALSE(exists(log()));
}

TEST_F(WindowsScreens, CtrlCEndsNeitherTheSchedulerNorTheScan) {
    terminal t(scheduler("/D-0"));
    ASSERT_TRUE(t.wait_for_text("Errorlevel to return (0 to 255):", wine_timeout)) << t.screen_text();
    type(t, "\x03");
    EXPECT_TRUE(t.wait_for_exit(std::chrono::seconds(2)).timed_out) << "Ctrl+C ended the run";
    type(t, "0\r");
    EXPECT_EQ(t.wait_for_exit(wine_timeout), exited(0));
    EXPECT_TRUE(t.wait_for_text("F-PROT found no viruses."));
    EXPECT_EQ(read_file(log()).size(), 20u);
}

TEST_F(WindowsScreens, ASecondRunOfALogWhoseScanRunsEndsAtOnce) {
    // The first run's scanner waits for its answer on the terminal.
    terminal first(scheduler("/D-0"));
    ASSERT_TRUE(first.wait_for_text("Errorlevel to return (0 to 255):", wine_timeout)) << first.screen_text();
    const run_result second = run_piped(scheduler("/D-0"), {.input = std::string("0\n"), .timeout = wine_timeout});
    EXPECT_EQ(second.status, exited(0)) << second.err;
    EXPECT_EQ(second.out, "F-PROT virus scanning program is already running.  Not run again.\n");
    EXPECT_EQ(second.err.find("Command line received"), std::string::npos) << "a second scan started";
    type(first, "0\r");
    EXPECT_EQ(first.wait_for_exit(wine_timeout), exited(0));
    // Let go with the first run's end.
    EXPECT_EQ(run_piped(scheduler("/D-0"), {.input = std::string("0\n"), .timeout = wine_timeout}).status, exited(0));
}

}  // namespace
}  // namespace e2e
