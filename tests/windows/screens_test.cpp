// The Windows build's screens under Wine in the 80x25 terminal, cell by cell,
// against the same tables as the Linux build's: the usage screen, the help
// screens and the keys that lead through them, Ctrl+C at the scan, the lock
// of a log whose scan runs. The alarm panels are in the shared tables
// (PanelsOnEachHost). Wine's console draws in its own time: every look waits
// for the screen to show what it expects first.
#include "usage_screen_expectations.hpp"
#include "wine_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class WindowsScreens : public wine_test {};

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
