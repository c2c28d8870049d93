// The usage screen and the four help screens: where each line stands in the
// 80x25 terminal, how the keys lead through them, where their text goes when
// standard output is redirected, and what a run without a keyboard gets.
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "suite_fixture.hpp"
#include "usage_screen_expectations.hpp"

namespace e2e {
namespace {

// The tests mask the terminal's local flags with this and compare with the whole mask, so leaving
// even one of echo, line input or signal keys switched off after the program ends fails them.
constexpr tcflag_t cooked = ECHO | ICANON | ISIG;

class UsageScreens : public suite_test {
protected:
    void put_checkout_program_beside() { copy_program("dryrunnr", scratch / "c/tools", "DRYRUNNR.EXE"); }

    // The program run in the terminal with standard output redirected to `file`.
    command redirected(std::vector<std::string> args, const std::string& file) {
        // Taken first with no words, so that whatever else program() sets up stays in the command
        // while its path and arguments are rearranged below.
        command cmd = program("cadensav", {});
        // The shell takes the program's path as $0 and the words after it as "$@", so a word such
        // as C:\FPROT passes through without the shell reading its backslash. With exec the
        // program replaces the shell, and the exit status seen is its own. Only standard output
        // moves; keyboard and standard error stay on the terminal. The file name stands in single
        // quotes and must not contain one.
        cmd.args = {"-c", "exec \"$0\" \"$@\" > '" + file + "'", cmd.program};
        cmd.args.insert(cmd.args.end(), args.begin(), args.end());
        // Replaced last, because the argument list above still needs the old path.
        cmd.program = "/bin/sh";
        return cmd;
    }
};

TEST_F(UsageScreens, HelpRequestDrawsTheUsageScreenCellExactAndEscLeavesIt) {
    terminal t(program("cadensav", {"/H"}));
    const std::vector<std::string> rows = usage_rows(" /H /COMMAND", blank_message);
    // Drawing runs alongside the test, so the cell checks below must wait until the whole screen
    // stands.
    ASSERT_TRUE(t.wait_until([&] { return shows_usage_screen(t, rows); }));
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(t.text_at(1, static_cast<int>(i) + 1, screen_columns), full_row(rows[i])) << "row " << i + 1;
    EXPECT_EQ(t.cursor(), (position{1, 20}));
    // All 80 x 25 = 2000 cells are checked, blank ones too. ASSERT stops at the first wrong cell,
    // where EXPECT could report thousands.
    for (int row = 1; row <= screen_rows; ++row)
        for (int column = 1; column <= screen_columns; ++column) {
            ASSERT_EQ(t.foreground(column, row), 7) << column << "," << row;
            ASSERT_EQ(t.background(column, row), 0) << column << "," << row;
        }
    t.send("\x1b");
    EXPECT_EQ(t.wait_for_exit(), exited(0));
    // Looked at again after the exit: Esc must neither clear the screen nor scroll it.
    EXPECT_TRUE(shows_usage_screen(t, rows)) << t.screen_text();
    EXPECT_FALSE(drew_help_screen(t, 1));
    EXPECT_EQ(t.settings().c_lflag & cooked, cooked);
}

TEST_F(UsageScreens, FourKeysLeadThroughAllHelpScreensAndTheLastStays) {
    terminal t(program("cadensav", {"/H"}));
    ASSERT_TRUE(t.wait_for_text(footer_lines[3]));
    // A letter, Enter, the space bar and a digit: none of them has a meaning of its own here, each
    // just leads one screen on.
    const char* keys[] = {"x", "\r", " ", "7"};
    for (int screen = 1; screen <= 4; ++screen) {
        // One key at a time, with its screen awaited before the next, so that a key that skips a
        // screen or does nothing is noticed at that key.
        t.send(keys[screen - 1]);
        expect_help_screen(t, screen);
    }
    // No fifth key is awaited.
    EXPECT_EQ(t.wait_for_exit(), exited(0));
    // Screen 4 has replaced the others by now, so this asks what was drawn during the run, whereas
    // expect_help_screen asks what stands there at the moment.
    for (int screen = 1; screen <= 4; ++screen) EXPECT_TRUE(drew_help_screen(t, screen)) << screen;
    expect_help_screen(t, 4);
    EXPECT_EQ(t.text_at(1, 18, 12), "     205    ");
    EXPECT_EQ(t.settings().c_lflag & cooked, cooked);
}

TEST_F(UsageScreens, EscOnHelpScreen2EndsTheDisplayThere) {
    terminal t(program("cadensav", {"/H"}));
    ASSERT_TRUE(t.wait_for_text(footer_lines[3]));
    t.send("a");
    expect_help_screen(t, 1);
    t.send("b");
    expect_help_screen(t, 2);
    t.send("\x1b");
    EXPECT_EQ(t.wait_for_exit(), exited(0));
    expect_help_screen(t, 2);
    EXPECT_TRUE(drew_help_screen(t, 1));
    EXPECT_TRUE(drew_help_screen(t, 2));
    // The standing screen alone would not show that a later one had been drawn and then replaced.
    EXPECT_FALSE(drew_help_screen(t, 3));
    EXPECT_FALSE(drew_help_screen(t, 4));
}

TEST_F(UsageScreens, ExtendedKeyAdvancesExactlyOneScreen) {
    // Each of these keys arrives as several bytes beginning with the Esc byte: three for Up, six
    // for Ctrl+Right. Read byte by byte, the first would end the display as Esc does, or the rest
    // would count as further keys.
    const struct {
        const char* name;
        const char* bytes;
    } keys[] = {
        {"Up", "\x1b[A"}, {"F1", "\x1bOP"}, {"F12", "\x1b[24~"}, {"PgDn", "\x1b[6~"}, {"Ctrl+Right", "\x1b[1;5C"},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        terminal t(program("cadensav", {"/H"}));
        ASSERT_TRUE(t.wait_for_text(footer_lines[3]));
        t.send(key.bytes);
        expect_help_screen(t, 1);
        // The same key again: bytes left over from the first press would already have led past
        // screen 1.
        t.send(key.bytes);
        expect_help_screen(t, 2);
        // A lone Esc byte must still count as the Esc key after those sequences.
        t.send("\x1b");
        EXPECT_EQ(t.wait_for_exit(), exited(0));
        expect_help_screen(t, 2);
        EXPECT_FALSE(drew_help_screen(t, 3));
    }
}

TEST_F(UsageScreens, HelpScreens2And3FillTheScreenWithoutScrolling) {
    terminal t(program("cadensav", {"/H"}));
    ASSERT_TRUE(t.wait_for_text(footer_lines[3]));
    t.send("1");
    expect_help_screen(t, 1);
    for (int screen = 2; screen <= 3; ++screen) {
        SCOPED_TRACE(screen);
        t.send("1");
        expect_help_screen(t, screen);
        // Title in row 1 and key line in row 25 together rule out scrolling: a line break after
        // row 25 would push the title off the top.
        EXPECT_EQ(t.row_text(1), title(screen));
        EXPECT_EQ(t.row_text(2), rule);
        EXPECT_EQ(t.row_text(25), key_line);
    }
    t.send("\x1b");
    EXPECT_EQ(t.wait_for_exit(), exited(0));
    EXPECT_EQ(t.row_text(1), title(3));
    EXPECT_EQ(t.row_text(25), key_line);
}

TEST_F(UsageScreens, BadIntervalShowsItsReasonAndEscEndsWith203) {
    // Messages carry their trailing blanks: each is 78 characters, and the check of row 11 adds
    // two blanks to reach 80 columns. The last number, 2147483648, is one more than a signed
    // 32-bit integer holds.
    const struct {
        const char* interval;
        std::string message;
    } cases[] = {
        {"/X-5", bad_position_message},
        {"/D+5", "  The - sign on the Time\\Date Parameter is wrong.........                     "},
        {"/D-1:00", "  The Date Parameter should not have a colon                                  "},
        {"/D-2147483648", "  The Date\\Time Integer is too large a number...........                      "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        terminal t(program("cadensav", {"C:\\FPROT", c.interval}));
        const std::vector<std::string> rows =
            usage_rows(std::string(" C:\\FPROT ") + c.interval + " /COMMAND", c.message);
        ASSERT_TRUE(t.wait_until([&] { return shows_usage_screen(t, rows); }));
        EXPECT_EQ(t.text_at(1, 11, 80), c.message + "  ");
        t.send("\x1b");
        // The same Esc ends a help request with 0, so the 203 comes from the bad interval and not
        // from the key.
        EXPECT_EQ(t.wait_for_exit(), exited(203));
        EXPECT_TRUE(shows_usage_screen(t, rows)) << t.screen_text();
        EXPECT_FALSE(drew_help_screen(t, 1));
        EXPECT_EQ(t.settings().c_lflag & cooked, cooked);
    }
}

TEST_F(UsageScreens, RedirectedOutputTakesTheScreensAndTheMessageStaysOnTheTerminal) {
    // Each key before Esc brings one more help screen, so "xy" and Esc show two. "wxyz" needs no
    // Esc, since the fourth screen awaits no key.
    const struct {
        const char* keys;
        int shown;
    } cases[] = {
        {"\x1b", 0}, {"x\x1b", 1}, {"xy\x1b", 2}, {"xyz\x1b", 3}, {"wxyz", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string file = scratch / "out.txt";
        terminal t(redirected({"C:\\FPROT", "/X-5"}, file));
        // The terminal's text leaves out blanks at the end of a row, as the 25 bare line breaks of
        // a cleared screen below show, so the padded message would not be found.
        ASSERT_TRUE(t.wait_for_text(without_trailing_blanks(bad_position_message)));
        EXPECT_EQ(t.row_text(2), "CADENSAV  Version 4.00e");
        // The message line follows the banner's empty line and the line break before it.
        EXPECT_EQ(t.text_at(1, 5, 78), bad_position_message);
        EXPECT_EQ(t.screen_text().find("aborted"), std::string::npos) << "the header goes to the file";
        t.send(c.keys);
        EXPECT_EQ(t.wait_for_exit(), exited(203));
        // Each key cleared the terminal, which the help screens never reached.
        if (c.shown > 0) {
            EXPECT_EQ(t.screen_text(), std::string(25, '\n'));
        }
        // A help screen drawn here and then cleared would be missing from the final screen, so
        // everything received is searched as well.
        EXPECT_EQ(t.received().find("HELP"), std::string::npos);
        expect_written_screens(read_file(file), " C:\\FPROT /X-5 /COMMAND", c.shown);
    }
}

TEST_F(UsageScreens, HelpWordsAndTheCheckoutProgramBesideDecideTheEchoAndErrorlevel) {
    // Only ?, /H and /h ask for help; /HELP and -h are bad intervals. With the checkout program
    // beside, even ? and /H become bad intervals and end with 203, while a run without words still
    // ends with 0.
    const struct {
        std::vector<std::string> words;
        bool checkout_beside;
        std::string echo;
        std::string message;
        int errorlevel;
    } cases[] = {
        {{}, false, " /COMMAND", blank_message, 0},
        {{"/H"}, false, " /H /COMMAND", blank_message, 0},
        {{"/h"}, false, " /h /COMMAND", blank_message, 0},
        {{"?"}, false, " ? /COMMAND", blank_message, 0},
        {{"/HELP"}, false, " /HELP /COMMAND", bad_position_message, 203},
        {{"-h"}, false, " -h /COMMAND", bad_position_message, 203},
        {{"?"}, true, " ? /COMMAND", bad_position_message, 203},
        {{"/H"}, true, " /H /COMMAND", bad_position_message, 203},
        // Nothing typed: the appended word stands as the scanner path word
        // and the checkout program's path (host case kept) is echoed before it.
        {{}, true, " C:\\tools\\DRYRUNNR.EXE /COMMAND", blank_message, 0},
    };
    for (const auto& c : cases) {
        std::string typed;
        for (const std::string& w : c.words) typed += " " + w;
        SCOPED_TRACE("typed:" + typed + (c.checkout_beside ? " with DRYRUNNR.EXE beside" : ""));
        if (c.checkout_beside) put_checkout_program_beside();
        // No keyboard: the end of the input reads as a key and every screen is shown.
        const run_result r = run("cadensav", c.words);
        EXPECT_EQ(r.status, exited(c.errorlevel)) << r.err;
        expect_written_screens(r.out, c.echo, 4);
        // On a terminal this text puts the banner in row 2 and the message in row 5, where the
        // redirected test looks for them.
        EXPECT_EQ(r.err, "\nCADENSAV  Version 4.00e\n\n\n" + c.message + "\n");
        // The cases share one scratch folder, so a copy left here would change the outcome of a
        // later case that expects none.
        if (c.checkout_beside) remove_tree(scratch / "c/tools/DRYRUNNR.EXE");
    }
}

TEST_F(UsageScreens, CheckoutProgramBesideTurnsAQuestionMarkIntoABadIntervalOnTheTerminal) {
    put_checkout_program_beside();
    terminal t(program("cadensav", {"?"}));
    const std::vector<std::string> rows = usage_rows(" ? /COMMAND", bad_position_message);
    ASSERT_TRUE(t.wait_until([&] { return shows_usage_screen(t, rows); }));
    t.send("\x1b");
    EXPECT_EQ(t.wait_for_exit(), exited(203));
    // The program beside changes what ? means, but its path is echoed only when nothing was typed.
    EXPECT_EQ(t.received().find("DRYRUNNR"), std::string::npos);
}

TEST_F(UsageScreens, NoWordsShowTheUsageScreenAndEndWith0) {
    terminal t(program("cadensav", {}));
    const std::vector<std::string> rows = usage_rows(" /COMMAND", blank_message);
    ASSERT_TRUE(t.wait_until([&] { return shows_usage_screen(t, rows); }));
    t.send("\x1b");
    EXPECT_EQ(t.wait_for_exit(), exited(0));
    EXPECT_TRUE(shows_usage_screen(t, rows)) << t.screen_text();
}

TEST_F(UsageScreens, WithoutAKeyboardTheHelpRequestShowsEveryScreenAndEndsWith0) {
    // Reading /dev/null gives end of input, while reading a closed descriptor fails. Both must
    // count as a key, or the run would hang or stop before the fourth screen.
    for (const bool close_stdin : {false, true}) {
        SCOPED_TRACE(close_stdin ? "standard input closed" : "standard input /dev/null");
        const run_result r = run("cadensav", {"/H"}, {.close_stdin = close_stdin});
        EXPECT_EQ(r.status, exited(0)) << r.err;
        expect_written_screens(r.out, " /H /COMMAND", 4);
        // The output ends with the last screen's rule: no key line follows, as no key is awaited
        // there.
        EXPECT_TRUE(ends_with(r.out, rule + "\n"));
        EXPECT_EQ(r.err, "\nCADENSAV  Version 4.00e\n\n\n" + blank_message + "\n");
    }
}

}  // namespace
}  // namespace e2e
