// The end-to-end harness itself: it must read what a program draws, types
// what a test sends, and report how the program ended, or every test built
// on it proves nothing.
#include "harness/harness.hpp"
#include "harness/case_names.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The script is a single argument after -c, so nothing here has to quote it for another shell.
// Words a test adds to args afterwards reach the script as $0, $1 and so on.
e2e::command shell(const std::string& script) { return e2e::command{.program = "/bin/sh", .args = {"-c", script}}; }

// Each case is drawn on a row of its own and read back by column and row. The numbers expected are
// PC colours, in which blue is 1 and red is 4, while the escape codes count red as 1 and blue as
// 4: code 44 must come back as background 1, and 31 as foreground 4.
TEST(HarnessTerminal, ReadsCharacterAndPcColoursOfEachCell) {
    struct case_t {
        const char* sgr;
        int foreground, background;
    };
    const case_t cases[] = {
        {"44;97", 15, 1},  // bright white on blue
        {"31;42", 4, 2},   // red on green
        {"36;45", 3, 5},   // cyan on magenta
        {"93;40", 14, 0},  // yellow on black
        {"34;47", 1, 7},   // blue on light grey
        {"90;43", 8, 6},   // dark grey on brown
        {"0", 7, 0},       // the terminal's defaults
    };
    std::string script = "printf '";
    // Case 0 becomes "\033[3;5H\033[44;97mX\033[0m": row 3, column 5, an X, and a reset so that no
    // colour runs on into the next case. The backslashes are doubled because the shell's printf is
    // to make the escape byte.
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        script += "\\033[" + std::to_string(i + 3) + ";5H\\033[" + cases[i].sgr + "mX\\033[0m";
    script += "'";
    e2e::terminal t(shell(script));
    ASSERT_EQ(t.wait_for_exit(), e2e::exited(0));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].sgr);
        EXPECT_EQ(t.char_at(5, i + 3), U'X');
        EXPECT_EQ(t.foreground(5, i + 3), cases[i].foreground);
        EXPECT_EQ(t.background(5, i + 3), cases[i].background);
    }
    // Beside it nothing was drawn: a blank in the default colours.
    EXPECT_EQ(t.char_at(4, 3), U' ');
    // The cell to the right of the X: the colours must end with the character they were set for.
    EXPECT_EQ(t.foreground(6, 3), 7);
    EXPECT_EQ(t.background(6, 3), 0);
    // The bytes received are kept as they came, beside the screen made from them.
    EXPECT_NE(t.received().find("\x1b[44;97mX"), std::string::npos);
}

// Three bytes make one cell: \342\225\224 is U+2554. The escape sequences name the row first and
// the harness the column first, so "10;20H" is position{20, 10}.
TEST(HarnessTerminal, DecodesUtf8AndPlacesTheCursor) {
    e2e::terminal t(shell("printf '\\033[2;1H\\342\\225\\224\\342\\225\\220\\342\\225\\227 ok\\033[10;20H'"));
    ASSERT_EQ(t.wait_for_exit(), e2e::exited(0));
    EXPECT_EQ(t.char_at(1, 2), U'\u2554');
    EXPECT_EQ(t.char_at(2, 2), U'\u2550');
    EXPECT_EQ(t.row_text(2), "╔═╗ ok");
    // Column, row and length: columns 3 to 5 of row 2 hold the corner, a blank and the "o".
    EXPECT_EQ(t.text_at(3, 2, 3), "╗ o");
    EXPECT_TRUE(t.wait_for_text("═╗ ok"));
    EXPECT_EQ(t.cursor(), (e2e::position{20, 10}));
}

// A bell takes no cell, so the letters on either side of the first one end up next to each other.
TEST(HarnessTerminal, CountsBells) {
    e2e::terminal t(shell("printf 'a\\007b\\007\\007'"));
    ASSERT_EQ(t.wait_for_exit(), e2e::exited(0));
    EXPECT_EQ(t.bells(), 3);
    EXPECT_EQ(t.row_text(1), "ab");
}

// Typing waits for the prompt, and the second wait for the echo, so that each step acts on a
// screen already known. The exit code 4 shows that the program went on after its read.
TEST(HarnessTerminal, TypedKeysReachAProgramReadingALine) {
    e2e::terminal t(shell("printf 'name? '; read line; printf '\\ngot[%s]' \"$line\"; exit 4"));
    ASSERT_TRUE(t.wait_for_text("name?"));
    t.send("hello");
    ASSERT_TRUE(t.wait_for_text("name? hello"));  // echoed by the terminal in cooked mode
    // Enter arrives as a carriage return, which the terminal's cooked input turns into the newline
    // that ends the shell's read.
    t.send("\r");
    EXPECT_TRUE(t.wait_for_text("got[hello]"));
    EXPECT_EQ(t.wait_for_exit(), e2e::exited(4));
}

// /dev/tty opens only for a process that has a controlling terminal, so text that arrives this way
// proves the program has this one. HasNoControllingTerminal is the counterpart for pipes.
TEST(HarnessTerminal, TheProgramOwnsTheTerminalAsDevTty) {
    e2e::terminal t(shell("printf 'via tty' > /dev/tty"));
    EXPECT_EQ(t.wait_for_exit(), e2e::exited(0));
    EXPECT_EQ(t.row_text(1), "via tty");
}

// With signals enabled, the terminal turns byte 3 into SIGINT for the foreground group. The exec
// puts sleep in the shell's place, so the process that is waited for is the one the signal ends.
TEST(HarnessTerminal, CtrlCInterruptsInCookedMode) {
    e2e::terminal t(shell("echo ready; exec sleep 30"));
    ASSERT_TRUE(t.wait_for_text("ready"));
    t.send("\x03");
    EXPECT_EQ(t.wait_for_exit(), e2e::killed_by(SIGINT));
}

// The failed result must say what was on the screen instead, or a failing test elsewhere would
// give no clue.
TEST(HarnessTerminal, WaitingForTextFailsWhenItNeverComes) {
    e2e::terminal t(shell("echo something else"));
    const auto result = t.wait_for_text("never shown");
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("something else"), std::string::npos) << result.message();
}

// Here a timeout only reports: the program goes on and ending it is the test's own step. A timeout
// in run_piped kills, as AHangingProgramAndWhatItStartedAreKilledAtTheTimeout shows.
TEST(HarnessTerminal, AHangingProgramTimesOutAndCanBeKilled) {
    e2e::terminal t(shell("exec sleep 30"));
    const e2e::exit_status status = t.wait_for_exit(100ms);
    EXPECT_TRUE(status.timed_out) << status;
    EXPECT_TRUE(t.running());
    t.kill(SIGTERM);
    EXPECT_EQ(t.wait_for_exit(), e2e::killed_by(SIGTERM));
}

// The settings are read after the program has ended, so they are what it left. The second case
// turns all three flags off and on again, and that has to count as a terminal put back.
TEST(HarnessTerminal, SeesTheTerminalSettingsAProgramLeavesBehind) {
    struct case_t {
        const char* script;
        bool echo, canonical, signals;
    };
    const case_t cases[] = {
        {"true", true, true, true},        {"stty -echo -icanon -isig; stty echo icanon isig", true, true, true},
        {"stty -echo", false, true, true}, {"stty -icanon", true, false, true},
        {"stty -isig", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        e2e::terminal t(shell(c.script));
        ASSERT_EQ(t.wait_for_exit(), e2e::exited(0));
        const termios settings = t.settings();
        EXPECT_EQ((settings.c_lflag & ECHO) != 0, c.echo);
        EXPECT_EQ((settings.c_lflag & ICANON) != 0, c.canonical);
        EXPECT_EQ((settings.c_lflag & ISIG) != 0, c.signals);
    }
}

// An ignored signal stays ignored across exec, unlike a handled one, so the harness has to reset
// it in the child. Pipes and terminal are both probed.
TEST(HarnessTerminal, ProgramsStartWithDefaultSignalHandling) {
    // The test process ignores SIGPIPE (run_piped sets that) and here SIGINT
    // as well: the programs must not inherit either.
    const std::string probe = "grep -E '^Sig(Blk|Ign)' /proc/self/status | tr '\\t' ' '";
    // Each line is a mask in which signal n is bit n - 1: an inherited SIGINT would show as
    // ...0002 and an inherited SIGPIPE as ...1000.
    const std::string clean = "SigBlk: 0000000000000000\nSigIgn: 0000000000000000\n";
    ::signal(SIGINT, SIG_IGN);
    // Both programs are started while SIGINT is still ignored here; the default may come back only
    // after that, or the probe would prove nothing.
    const auto piped = e2e::run_piped(shell(probe));
    e2e::terminal t(shell(probe));
    ::signal(SIGINT, SIG_DFL);
    EXPECT_EQ(piped.out, clean);
    EXPECT_EQ(t.wait_for_exit(), e2e::exited(0));
    // The terminal gives rows without line ends, so they are added again to compare with the text
    // from the pipe.
    EXPECT_EQ(t.row_text(1) + "\n" + t.row_text(2) + "\n", clean);
}

struct ending {
    const char* script;
    e2e::exit_status status;
};
// Found by GoogleTest through the type; a failure then shows the script instead of the bytes of
// the struct.
void PrintTo(const ending& e, std::ostream* out) { *out << e.script; }

class HarnessEndings : public ::testing::TestWithParam<ending> {};

// The same script goes through both ways of starting a program, which must agree on how it ended.
// 255 is the largest code an exit can carry, and SIGKILL is a signal no program can handle.
TEST_P(HarnessEndings, ComeBackFromPipesAndTerminal) {
    EXPECT_EQ(e2e::run_piped(shell(GetParam().script)).status, GetParam().status);
    e2e::terminal t(shell(GetParam().script));
    EXPECT_EQ(t.wait_for_exit(), GetParam().status);
}

// A test name may hold only letters, digits and underscores and must be unique: "kill -TERM $$"
// becomes kill_TERM.
INSTANTIATE_TEST_SUITE_P(Harness, HarnessEndings,
                         ::testing::Values(ending{"exit 0", e2e::exited(0)}, ending{"exit 3", e2e::exited(3)},
                                           ending{"exit 255", e2e::exited(255)},
                                           ending{"kill -TERM $$", e2e::killed_by(SIGTERM)},
                                           ending{"kill -QUIT $$", e2e::killed_by(SIGQUIT)},
                                           ending{"kill -KILL $$", e2e::killed_by(SIGKILL)}),
                         [](const auto& info) { return case_names::from_words(info.param.script); });

// The length 6 is given because the text holds a NUL, at which a plain C string would end.
// Doubling takes it from 6 to 1572864 bytes, the first size not below 1048576.
TEST(HarnessPiped, KeepsOutputAndErrorApartAndPassesInputBinarySafe) {
    std::string input = std::string("a\0b\r\n\xff", 6);
    while (input.size() < (1 << 20)) input += input;  // more than any pipe holds
    // cat writes while it still reads, so the harness must take output while it gives input, or
    // both sides would wait on full pipes.
    const auto r = e2e::run_piped(shell("cat; printf 'to err' >&2; exit 5"), {.input = input});
    EXPECT_EQ(r.status, e2e::exited(5));
    // Compared as a truth value so that a failure does not print both texts of more than a
    // megabyte.
    EXPECT_TRUE(r.out == input) << "output of " << r.out.size() << " bytes differs from the input";
    EXPECT_EQ(r.err, "to err");
}

// The probe looks up its own descriptor 0. A closed one has no entry there at all, which is not
// the same as one open on /dev/null.
TEST(HarnessPiped, StandardInputIsDevNullOrClosed) {
    const std::string probe = "if [ -e /proc/self/fd/0 ]; then readlink /proc/self/fd/0; else echo closed; fi";
    EXPECT_EQ(e2e::run_piped(shell(probe)).out, "/dev/null\n");
    EXPECT_EQ(e2e::run_piped(shell(probe), {.close_stdin = true}).out, "closed\n");
}

// Only "not 0" is asked for, as the code for a redirection that fails is the shell's choice.
TEST(HarnessPiped, HasNoControllingTerminal) {
    const auto r = e2e::run_piped(shell("printf x > /dev/tty"));
    EXPECT_NE(r.status, e2e::exited(0));
    EXPECT_EQ(r.out, "");
}

TEST(HarnessPiped, AHangingProgramAndWhatItStartedAreKilledAtTheTimeout) {
    // The background child holds the pipes too: the run must not wait for it.
    const auto r = e2e::run_piped(shell("echo started; LD_PRELOAD= sleep 30 & wait"), {.timeout = 200ms});
    EXPECT_TRUE(r.status.timed_out) << r.status;
    // What was written before the timeout is still handed back.
    EXPECT_EQ(r.out, "started\n");
}

// Time, zone and TERM are not set here: they are what a command starts with. Drives become one
// variable, "C=<folder>;D=<folder>".
TEST(HarnessPiped, RunsInTheWorkingDirectoryWithTheEnvironmentGiven) {
    e2e::scratch_dir dir;
    const std::string c = dir.make_dir("c"), d = dir.make_dir("d");
    // ${GONE-unset} gives "unset" only for a variable that does not exist; an empty one would
    // print nothing, so this tells unset() from setting "".
    e2e::command cmd = shell("pwd -P; date '+%Y-%m-%d %H:%M %Z'; echo \"$DOS_DRIVES|$TERM|${GONE-unset}\"");
    cmd.cwd = d;
    cmd.env.drives({{'C', c}, {'D', d}}).set("GONE", "x").unset("GONE");
    const auto r = e2e::run_piped(cmd);
    EXPECT_EQ(r.status, e2e::exited(0)) << r.err;
    EXPECT_EQ(r.out, d + "\n2026-06-01 10:15 UTC\nC=" + c + ";D=" + d + "|xterm|unset\n");

    // The same command is used again with another clock, which must replace the first.
    cmd.env.fixed_clock("2027-02-28 23:59:00");
    cmd.args = {"-c", "exec date '+%Y-%m-%d %H:%M'"};
    EXPECT_EQ(e2e::run_piped(cmd).out, "2027-02-28 23:59\n");
}

// Root may read a file whatever its mode, so the refusal can come only from the change of user.
// The second run, as root on the same file, shows that nothing else stood in the way.
TEST(HarnessPiped, AsNobodyIsRefusedARootOnlyFile) {
    if (!e2e::running_as_root()) GTEST_SKIP() << "needs root to switch users";
    e2e::scratch_dir dir;
    const std::string secret = dir.write("secret", "root only", 0600);
    // The file is the first word after the script and so its $0. cat comes last, and its exit code
    // 1 becomes the shell's.
    e2e::command cmd = shell("id -u; cat \"$0\"");
    cmd.args.push_back(secret);
    cmd.as_nobody = true;
    const auto refused = e2e::run_piped(cmd);
    EXPECT_EQ(refused.status, e2e::exited(1));
    EXPECT_EQ(refused.out, "65534\n");
    EXPECT_NE(refused.err.find("Permission denied"), std::string::npos) << refused.err;

    cmd.as_nobody = false;
    EXPECT_EQ(e2e::run_piped(cmd).out, "0\nroot only");
}

TEST(HarnessTerminal, AsNobodyOwnsItsTerminal) {
    if (!e2e::running_as_root()) GTEST_SKIP() << "needs root to switch users";
    e2e::command cmd = shell("printf '%s via tty' \"$(id -u)\" > /dev/tty");
    cmd.as_nobody = true;
    e2e::terminal t(cmd);
    EXPECT_EQ(t.wait_for_exit(), e2e::exited(0));
    EXPECT_EQ(t.row_text(1), "65534 via tty");
}

// The inner block ends the life of the scratch folder; only its path is kept, to ask afterwards
// whether it is gone.
TEST(HarnessScratch, FilesRoundTripAndEverythingGoesAtTheEnd) {
    std::string root;
    {
        e2e::scratch_dir dir;
        root = dir.path();
        EXPECT_EQ(e2e::mode_of(root), 0755u);
        // A NUL, a DOS line end, the DOS end-of-file byte and a byte above 127: none may be
        // changed or taken for an end.
        const std::string bytes("\0\r\n\x1a\xff", 5);
        const std::string file = dir.write("sub/deeper/FILE.BIN", bytes);
        EXPECT_EQ(e2e::read_file(file), bytes);
        EXPECT_EQ(e2e::list_dir(dir / "sub"), std::vector<std::string>{"deeper"});

        // No attribute is told apart from one that holds a value.
        EXPECT_EQ(e2e::dos_attrib(file), std::nullopt);
        e2e::set_dos_attrib(file, "0x2");
        EXPECT_EQ(e2e::dos_attrib(file), "0x2");

        // Read-only files in a read-only folder, and a folder no one may enter.
        e2e::set_mode(file, 0444);
        e2e::set_mode(dir / "sub/deeper", 0555);
        dir.make_dir("locked/inner");
        // Closed last, as inner has to be made first. The clean-up has to get into this folder
        // again to empty it.
        e2e::set_mode(dir / "locked", 0);
        EXPECT_EQ(e2e::mode_of(dir / "sub/deeper"), 0555u);
    }
    EXPECT_FALSE(e2e::exists(root));
}

TEST(HarnessScratch, ReadOnlyLeftoversOfAnUnprivilegedRunAreRemovedToo) {
    if (!e2e::running_as_root()) GTEST_SKIP() << "needs root to switch users";
    std::string root;
    {
        e2e::scratch_dir dir;
        root = dir.path();
        const std::string open = dir.make_dir("open", 0777);
        // The modes are taken away last, the inner folder's before the outer one's, since nothing
        // can be made or changed in a folder that is closed already.
        e2e::command cmd = shell("mkdir -p ro/x && touch ro/x/f && chmod 0444 ro/x/f && chmod 0500 ro/x ro");
        cmd.cwd = open;
        cmd.as_nobody = true;
        ASSERT_EQ(e2e::run_piped(cmd).status, e2e::exited(0));
    }
    EXPECT_FALSE(e2e::exists(root));
}

// Arguments and folder are those of the latest run, while the count goes on: the second run has no
// arguments and must leave none of the first's behind.
TEST(HarnessFakeScanner, RecordsArgumentsAndFolderAndEndsAsTold) {
    e2e::scratch_dir dir;
    const std::string bin = dir.make_dir("bin"), work = dir.make_dir("work"), record = dir.make_dir("record");
    const auto scanner = e2e::make_fake_scanner(bin, record, {.exit_code = 7});
    EXPECT_EQ(scanner.path, bin + "/F-PROT");
    EXPECT_EQ(scanner.runs(), 0);

    // The backslash, the blank and the star must arrive as they are, with no shell in between to
    // split or expand them.
    const auto r = e2e::run_piped({.program = scanner.path, .args = {"C:\\", "/AUTO", "two words", "*"}, .cwd = work});
    EXPECT_EQ(r.status, e2e::exited(7)) << r.err;
    EXPECT_EQ(scanner.args(), (std::vector<std::string>{"C:\\", "/AUTO", "two words", "*"}));
    EXPECT_EQ(scanner.cwd(), work);
    EXPECT_EQ(scanner.runs(), 1);

    e2e::run_piped({.program = scanner.path, .cwd = bin});
    EXPECT_EQ(scanner.args(), std::vector<std::string>{});
    EXPECT_EQ(scanner.cwd(), bin);
    EXPECT_EQ(scanner.runs(), 2);
}

// A shell cannot trap or reset a signal that was ignored when it started, so a plain script could
// not die of it. The trap with an empty action makes that very state, and exec hands it on.
TEST(HarnessFakeScanner, DiesOfItsSignalEvenWhenStartedWithItIgnored) {
    e2e::scratch_dir dir;
    const auto scanner = e2e::make_fake_scanner(dir.path(), dir.path(), {.name = "SCAN.EXE", .signal = SIGINT});
    // As started by a program whose keyboard guard ignores SIGINT.
    const auto r = e2e::run_piped({.program = "/bin/sh", .args = {"-c", "trap '' INT; exec \"$0\" /X", scanner.path}});
    EXPECT_EQ(r.status, e2e::killed_by(SIGINT)) << r.err;
    EXPECT_EQ(scanner.args(), std::vector<std::string>{"/X"});
    EXPECT_EQ(scanner.runs(), 1);
}

TEST(HarnessFakeScanner, RunsForAnUnprivilegedUser) {
    if (!e2e::running_as_root()) GTEST_SKIP() << "needs root to switch users";
    e2e::scratch_dir dir;
    const std::string record = dir.make_dir("record");
    const auto scanner = e2e::make_fake_scanner(dir.path(), record, {.exit_code = 2});
    const auto r = e2e::run_piped({.program = scanner.path, .args = {"/NOBODY"}, .cwd = dir.path(), .as_nobody = true});
    EXPECT_EQ(r.status, e2e::exited(2)) << r.err;
    EXPECT_EQ(scanner.args(), std::vector<std::string>{"/NOBODY"});
}

// from_text spells out each sign, so "/T-1:" and "/T--1" get different names; from_words turns
// each run of signs into one underscore and drops those at the ends, so both become T_1. It serves
// only where the words alone differ.
TEST(HarnessCaseNames, SpellTextsWholeAndPhrasesByTheirWords) {
    // Texts that differ in one sign only keep apart; a phrase keeps its words.
    const struct {
        const char* given;
        const char* as_text;
        const char* as_words;
    } cases[] = {
        {"/T-1:90", "slash_T_dash_1_colon_90", "T_1_90"},
        {"/T-1:", "slash_T_dash_1_colon", "T_1"},
        {"/T--1", "slash_T_dash_dash_1", "T_1"},
        {"/D- 5X", "slash_D_dash_space_5X", "D_5X"},
        {"XT+5", "XT_plus_5", "XT_5"},
        {"", "empty", ""},
        {"a\\b\x01", "a_x5C_b_x01", "a_b"},
        {"/D-1, today 00:01", "slash_D_dash_1_x2C_space_today_space_00_colon_01", "D_1_today_00_01"},
        {"kill -TERM $$", "kill_space_dash_TERM_space_x24_x24", "kill_TERM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(case_names::from_text(c.given), c.as_text) << c.given;
        EXPECT_EQ(case_names::from_words(c.given), c.as_words) << c.given;
    }
}

}  // namespace
