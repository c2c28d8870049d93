// The alarm panels every build draws on the 80x25 terminal, cell by cell: the
// lines of each scanner result with the pause prompt and the errorlevel it
// hands back, the undefined-code panel, and for a virus the keyboard lock.
// The host draws in its own time: every look waits for what it expects first.
// Each case says which form it checks: the terminal's (the screen as drawn,
// its bytes as the PC has them) or the stream form off a terminal.
#include <termios.h>

#include "e2e/panel_expectations.hpp"
#include "shared/host_cases.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr tcflag_t cooked = ECHO | ICANON | ISIG;

// On the terminal.
TEST_P(PanelsOnEachHost, EachResultShowsItsLinesAndThePausePromptThenHandsBackTheErrorlevel) {
    const struct {
        int code;
        const panel* lines;
    } cases[] = {{1, &panel_1}, {2, &panel_2}, {5, &panel_5},        {6, &panel_6},
                 {7, &panel_7}, {8, &panel_8}, {9, &undefined_code}, {204, &undefined_code}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        host().scanner_ends_with(c.code);
        const auto t = host().scheduler_on_terminal({host().dos_name("c/fprot"), "/D-0"});
        ASSERT_TRUE(
            t->wait_until([&] { return t->row_text(23) == stop_line && t->text_at(11, 9, 58) == c.lines->at(1).text; },
                          host().patience()))
            << t->screen_text();
        expect_frame(*t);
        expect_panel(*t, std::to_string(c.code), *c.lines);
        expect_pause_prompt(*t);
        if (host().cursor_is_the_programs()) {
            EXPECT_EQ(t->cursor(), (position{1, 24}));
        }
        EXPECT_TRUE(t->running());
        host().type(*t, "x");
        EXPECT_EQ(t->wait_for_exit(host().patience()), exited(c.code));
        if (host().cursor_is_the_programs()) {
            EXPECT_EQ(t->cursor(), (position{1, 25})) << "what comes next starts on the bottom row";
        }
        EXPECT_EQ(t->settings().c_lflag & cooked, cooked);
        EXPECT_FALSE(exists(host().log())) << "only a clean scan stamps the log";
    }
}

// On the terminal.
TEST_P(PanelsOnEachHost, AVirusLocksTheKeyboardForGood) {
    host().scanner_ends_with(3);
    const auto t = host().scheduler_on_terminal({host().dos_name("c/fprot"), "/D-0"});
    ASSERT_TRUE(t->wait_until([&] { return t->text_at(11, 13, 58) == panel_3.back().text; }, host().patience()))
        << t->screen_text();
    expect_panel(*t, "3", panel_3);
    for (int row : {22, 23}) EXPECT_EQ(t->row_text(row), "") << "no pause prompt";
    // Keys, Ctrl+C and Esc do not end it; nothing typed shows.
    t->send("#q\x03\r\x1b");
    EXPECT_TRUE(t->wait_for_exit(7s).timed_out) << "the tone lasts 5 seconds, then the lock holds";
    t->send("\x1b[A#\x03");
    EXPECT_TRUE(t->wait_for_exit(1s).timed_out);
    EXPECT_EQ(t->screen_text().find('#'), std::string::npos) << t->screen_text();
    expect_panel(*t, "3", panel_3);
    EXPECT_FALSE(exists(host().log()));
}

// The stream form, off a terminal (a service's journal, a log file): where the
// panel's cursor moves to another row, standard error's line ends, so that its
// error code and pause prompt stand on lines of their own.
TEST_P(PanelsOnEachHost, OffATerminalThePanelsStreamTextEndsItsLineWhereTheCursorMovesToAnotherRow) {
    for (const int code : {2, 204}) {
        SCOPED_TRACE(code);
        host().scanner_ends_with(code);
        const host_run r = host().scheduler("/D-0");
        EXPECT_EQ(r.result.status, exited(code)) << r.result.err;
        EXPECT_NE(r.result.err.find("ERROR CODE " + std::to_string(code) + "\n" + pause_bar + "\n" + stop_line + "\n"),
                  std::string::npos)
            << r.result.err;
    }
}

}  // namespace
}  // namespace e2e
