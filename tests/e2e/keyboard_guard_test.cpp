// Ctrl+C and the other signal keys cannot stop the scheduler or the scan it
// runs, and however the scheduler ends, even killed at a key wait, the
// terminal is left in the mode it was found in.
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "process_view.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr tcflag_t cooked = ECHO | ICANON | ISIG;

const std::string footer_key_line = "█               Press any other key to display the CADENSAV Help Screens.     █";
const std::string pause_prompt = "CADENSAV has stopped for a key to be pressed.";
const std::string dryrunnr_prompt = "Errorlevel to return (0 to 255):";

// Waits until the program sits in a key read: echo and line input are off
// for the read alone, so the terminal's settings show it.
::testing::AssertionResult wait_for_key_read(terminal& t) {
    const auto deadline = std::chrono::steady_clock::now() + default_timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if ((t.settings().c_lflag & (ECHO | ICANON)) == 0) return ::testing::AssertionSuccess();
        if (!t.running()) return ::testing::AssertionFailure() << "ended before a key read:\n" << t.screen_text();
        std::this_thread::sleep_for(5ms);
    }
    return ::testing::AssertionFailure() << "no key read began:\n" << t.screen_text();
}

// The last bytes written: the whole scroll region, the default colours, then
// the cursor placed ("ESC[r ESC[0m ESC[row;columnH").
// A drawn screen ended by a signal gives back the whole scroll region and the
// default colours, and then leaves the cursor on a line of its own below the
// screen, at the start of the bottom row.
bool ends_by_giving_the_screen_back(const std::string& bytes) {
    const std::string release = "\x1b[r\x1b[0m\x1b[";
    const std::size_t at = bytes.rfind(release);
    if (at == std::string::npos) return false;
    const std::string rest = bytes.substr(at + release.size());
    const std::size_t end_of_cursor = rest.find('H');
    if (end_of_cursor == std::string::npos) return false;
    const std::string cursor = rest.substr(0, end_of_cursor);
    const std::size_t semicolon = cursor.find(';');
    auto digits = [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    };
    return semicolon != std::string::npos && digits(cursor.substr(0, semicolon)) &&
           digits(cursor.substr(semicolon + 1)) && rest.substr(end_of_cursor + 1) == "\x1b[25;1H\r\n";
}

class KeyboardGuard : public suite_test {
protected:
    // The checkout program beside the scheduler: it runs in the scanner's
    // place and returns the errorlevel typed at its prompt.
    void put_checkout_program_beside() { copy_program("dryrunnr", scratch / "c/tools", "DRYRUNNR.EXE"); }

    // A scanner that sends itself SIGINT and SIGQUIT and then reports a clean scan.
    void self_interrupting_scanner() {
        write_file(scratch / "c/fprot/F-PROT", "#!/bin/sh\nkill -INT $$\nkill -QUIT $$\nexit 0\n", 0755);
    }
};

TEST_F(KeyboardGuard, CtrlCTypedWhileTheScannerRunsChangesNothing) {
    put_checkout_program_beside();
    terminal t(program("cadensav", {"C:\\FPROT", "/D-0"}));
    ASSERT_TRUE(t.wait_for_text(dryrunnr_prompt));
    EXPECT_TRUE(t.wait_for_text("Command line received: /COMMAND"));
    // The scanner reads its line as the terminal gives it: line input and
    // echo on, but no signal keys.
    const tcflag_t during_scan = t.settings().c_lflag;
    EXPECT_EQ(during_scan & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));
    EXPECT_EQ(during_scan & ISIG, 0u);
    t.send("\x03");
    t.send("7");
    EXPECT_TRUE(t.wait_for_text("(0 to 255): 7")) << "Ctrl+C left a mark on the screen";
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text(pause_prompt));
    EXPECT_EQ(t.screen_text().find("Please type a number"), std::string::npos);
    EXPECT_EQ(t.text_at(52, 4, 12), "ERROR CODE 7");
    t.send("x");
    EXPECT_EQ(t.wait_for_exit(), exited(7));
    EXPECT_EQ(t.settings().c_lflag & cooked, cooked);
}

TEST_F(KeyboardGuard, CtrlCAtAMessageScreenIsNoKeyAndNoBreak) {
    terminal t(program("cadensav", {"C:\\NOWHERE\\F-PROT", "/D-0"}));
    ASSERT_TRUE(t.wait_for_text("Press any key to continue."));
    ASSERT_TRUE(wait_for_key_read(t));
    EXPECT_EQ(t.settings().c_lflag & ISIG, 0u);
    t.send("\x03");
    EXPECT_TRUE(t.wait_for_exit(300ms).timed_out) << "Ctrl+C ended the key wait";
    t.send("x");
    EXPECT_EQ(t.wait_for_exit(), exited(202));
    EXPECT_EQ(t.settings().c_lflag & cooked, cooked);
}

TEST_F(KeyboardGuard, CtrlCAtTheUsageScreenIsNoKey) {
    terminal t(program("cadensav", {"/H"}));
    ASSERT_TRUE(t.wait_for_text(footer_key_line));
    // Had Ctrl+C counted as a key, the first help screen would have been shown
    // and Esc would have ended the display there.
    t.send("\x03\x03");
    t.send("\x1b");
    EXPECT_EQ(t.wait_for_exit(), exited(0));
    EXPECT_EQ(t.received().find("XXXXX"), std::string::npos) << "help screen 1 was drawn";
    EXPECT_TRUE(t.wait_for_text(footer_key_line));
    EXPECT_EQ(t.settings().c_lflag & cooked, cooked);
}

TEST_F(KeyboardGuard, SignalKeysArePlainKeysAtThePausePrompt) {
    // Ctrl+\ and Ctrl+Z are keys like any other on the PC: they end the wait
    // and neither quit nor stop the program.
    const struct {
        const char* name;
        const char* bytes;
    } keys[] = {{"Ctrl+\\", "\x1c"}, {"Ctrl+Z", "\x1a"}, {"Ctrl+C then a key", "\x03x"}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        scanner(8);
        terminal t(program("cadensav", {"C:\\FPROT", "/D-0"}));
        ASSERT_TRUE(t.wait_for_text(pause_prompt));
        ASSERT_TRUE(wait_for_key_read(t));
        EXPECT_EQ(t.settings().c_lflag & ISIG, 0u);
        t.send(key.bytes);
        EXPECT_EQ(t.wait_for_exit(), exited(8));
        EXPECT_EQ(t.settings().c_lflag & cooked, cooked);
    }
}

TEST_F(KeyboardGuard, InterruptAndQuitSignalsAreIgnoredAtAKeyWait) {
    for (const int signal : {SIGINT, SIGQUIT}) {
        SCOPED_TRACE(signal);
        terminal t(program("cadensav", {"/H"}));
        ASSERT_TRUE(t.wait_for_text(footer_key_line));
        ASSERT_TRUE(wait_for_key_read(t));
        t.kill(signal);
        t.send("\x1b");
        EXPECT_EQ(t.wait_for_exit(), exited(0));
        EXPECT_EQ(t.received().find("XXXXX"), std::string::npos) << "help screen 1 was drawn";
        EXPECT_EQ(t.settings().c_lflag & cooked, cooked);
    }
}

TEST_F(KeyboardGuard, ScannerInheritsTheIgnoredInterruptAndQuit) {
    self_interrupting_scanner();
    const run_result r = run("cadensav", {"C:\\FPROT", "/D-0"});
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_EQ(r.out, "\nF-PROT found no viruses.\n");
}

// ---- The scheduler ended by a signal while it waits ---------------------------

enum class waiting_at { message_screen, pause_prompt, usage_screen, help_screen, alarm_tone, keyboard_lock };

struct wait_case {
    const char* name;
    std::vector<std::string> args;
    int scanner_code;
    std::string text;  // on the screen once the wait is reached
    waiting_at at;
    bool drawn;  // from a cleared screen on
};
void PrintTo(const wait_case& c, std::ostream* out) { *out << c.name; }

const std::string virus_line = "The F-PROT program found a virus!";

const wait_case waits[] = {
    {"MessageScreen", {"Q:\\FPROT", "/D-0"}, 0, "There is no Q: drive.", waiting_at::message_screen, false},
    {"MessageScreenOfAPath",
     {"C:\\NOWHERE\\F-PROT", "/D-0"},
     0,
     "Press any key to continue.",
     waiting_at::message_screen,
     false},
    {"PausePrompt", {"C:\\FPROT", "/D-0"}, 7, pause_prompt, waiting_at::pause_prompt, true},
    {"UsageScreen", {"/H"}, 0, footer_key_line, waiting_at::usage_screen, false},
    {"HelpScreen", {"/H"}, 0, "Screen 1 of 4.", waiting_at::help_screen, true},
    {"AlarmTone", {"C:\\FPROT", "/D-0"}, 3, virus_line, waiting_at::alarm_tone, true},
    {"KeyboardLock", {"C:\\FPROT", "/D-0"}, 3, virus_line, waiting_at::keyboard_lock, true},
};

class SignalAtWait : public KeyboardGuard, public ::testing::WithParamInterface<std::tuple<wait_case, int>> {};

TEST_P(SignalAtWait, EndsByThatSignalWithTheTerminalAsFound) {
    const auto& [w, signal] = GetParam();
    const fake_scanner fprot = scanner(w.scanner_code);
    terminal t(program("cadensav", w.args));
    if (w.at == waiting_at::help_screen) {
        ASSERT_TRUE(t.wait_for_text(footer_key_line));
        t.send("x");
    }
    ASSERT_TRUE(t.wait_for_text(w.text));
    // The program's state, with its output read meanwhile.
    auto reaches = [&](const std::function<bool()>& state, std::chrono::milliseconds timeout = default_timeout) {
        return eventually([&] { return t.running() && state(); }, timeout);
    };
    switch (w.at) {
        case waiting_at::alarm_tone:
            // The tone sounds (the terminal's bell) and lasts while the program sleeps.
            ASSERT_TRUE(reaches([&] { return t.bells() >= 1 && blocked_in_one_of(t.pid(), sleep_calls); }))
                << "no tone";
            break;
        case waiting_at::keyboard_lock:
            // The lock follows the 5-second tone: a key read that never ends.
            ASSERT_TRUE(reaches([&] { return t.bells() >= 1; })) << "no tone";
            ASSERT_TRUE(reaches([&] { return blocked_in_one_of(t.pid(), key_wait_calls); }, 5s + default_timeout))
                << "no keyboard lock";
            break;
        default:
            ASSERT_TRUE(reaches([&] { return blocked_in_one_of(t.pid(), key_wait_calls); })) << "no key wait";
            ASSERT_TRUE(wait_for_key_read(t));
            break;
    }
    // Raw key mode and the signal keys off, as the wait has them.
    EXPECT_NE(t.settings().c_lflag & cooked, cooked);
    EXPECT_EQ(t.settings().c_lflag & ISIG, 0u);
    t.kill(signal);
    EXPECT_EQ(t.wait_for_exit(), killed_by(signal));
    EXPECT_EQ(t.settings().c_lflag & cooked, cooked);
    EXPECT_TRUE(scroll_region_given_back(t.received()));
    if (w.drawn) {
        EXPECT_TRUE(ends_by_giving_the_screen_back(t.received()))
            << testing::PrintToString(t.received().substr(t.received().size() - 40));
        EXPECT_EQ(t.cursor(), (position{1, 25}));
    }
    const bool scanned =
        w.at != waiting_at::message_screen && w.at != waiting_at::usage_screen && w.at != waiting_at::help_screen;
    EXPECT_EQ(fprot.runs(), scanned ? 1 : 0);
    EXPECT_FALSE(exists(scratch / "c/work/F-PROT.!LG"));
}

INSTANTIATE_TEST_SUITE_P(KeyboardGuard, SignalAtWait,
                         ::testing::Combine(::testing::ValuesIn(waits), ::testing::Values(SIGTERM, SIGHUP)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    signal_name(std::get<1>(info.param));
                         });

// ---- The scheduler ended by a signal at any step -----------------------------

// One run for each system call of a run, the signal sent at that call, until a
// run ends before its call comes: whatever step the signal meets, the run ends
// by it, the terminal's modes are as found, and the read-only log is as found,
// attribute included; a scan that got as far as its stamp leaves it whole.
TEST_F(KeyboardGuard, ASignalAtAnyStepLeavesTheTerminalAndTheReadOnlyLogAsFound) {
    const struct {
        const char* name;
        const char* stamped_at;  // the log's record, the run being at the default clock
        bool on_terminal;
        int signal;
    } cases[] = {
        {"not due", default_clock, true, SIGTERM},
        {"not due, off a terminal", default_clock, false, SIGHUP},
        {"due", "2026-05-01 10:15:00", true, SIGHUP},
        {"due, off a terminal", "2026-05-01 10:15:00", false, SIGTERM},
    };
    const std::string stand_in = std::string(SUITE_STAND_IN_DIR) + "/signal_at_call";
#ifdef SUITE_PROGRAMS_SANITIZED
    // The sanitizer runtime's own start takes hundreds of calls, each run
    // under it many times longer: every seventh call there.
    constexpr int call_step = 7;
#else
    constexpr int call_step = 1;
#endif
    scanner(0);
    clock = default_clock;
    ASSERT_EQ(run("cadensav", {"C:\\FPROT", "/D-0"}).status, exited(0));
    const std::string stamp_of_a_scan = read_file(log());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remove_tree(log());
        clock = c.stamped_at;
        ASSERT_EQ(run("cadensav", {"C:\\FPROT", "/D-0"}).status, exited(0));
        const std::string found = read_file(log());
        clock = default_clock;
        bool ended_before_its_call = false;
        for (int call = 1; !ended_before_its_call && call < 4000; call += call_step) {
            SCOPED_TRACE("signal at call " + std::to_string(call));
            write_file(log(), found);
            set_mode(log(), 0444);
            command cmd = program("cadensav", {"C:\\FPROT", "/D-5"});
            cmd.args.insert(cmd.args.begin(), {std::to_string(call), std::to_string(c.signal), cmd.program});
            cmd.program = stand_in;
            exit_status end;
            if (c.on_terminal) {
                terminal t(cmd);
                end = t.wait_for_exit();
                EXPECT_EQ(t.settings().c_lflag & (cooked | ECHOCTL), cooked | ECHOCTL);
            } else {
                end = run_piped(cmd).status;
            }
            ended_before_its_call = end == exited(0);
            if (!ended_before_its_call) {
                EXPECT_EQ(end, killed_by(c.signal));
            }
            EXPECT_EQ(mode_of(log()), 0444u);
            const std::string now = read_file(log());
            EXPECT_TRUE(now == found || now == stamp_of_a_scan) << testing::PrintToString(now);
            if (HasFailure()) return;
        }
        EXPECT_TRUE(ended_before_its_call);
        EXPECT_EQ(read_file(log()), c.stamped_at == std::string(default_clock) ? found : stamp_of_a_scan);
    }
}

TEST_F(KeyboardGuard, EveryEndOfTheRunPutsTheTerminalBack) {
    const struct {
        const char* name;
        std::vector<std::string> words;
        int scanner_code;
        const char* keys;
        int errorlevel;
        bool program_modified = false;  // one byte of the scheduler's own file changed
    } runs[] = {
        {"not due", {"C:\\FPROT", "/D-5"}, 0, "", 0},
        {"clean scan", {"C:\\FPROT", "/D-0"}, 0, "", 0},
        {"help screens", {"/H"}, 0, "abcd", 0},
        {"bad interval", {"C:\\FPROT", "/Q-1"}, 0, "\x1b", 203},
        {"bad path", {"C:\\NOWHERE\\F-PROT", "/D-0"}, 0, "x", 202},
        {"alarm panel", {"C:\\FPROT", "/D-0"}, 6, "x", 6},
        {"modified program file", {"C:\\FPROT", "/D-0"}, 0, "x", 205, true},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        scanner(r.scanner_code);
        // A log record from a minute ago makes a five-day interval not due.
        if (std::string(r.name) == "not due") {
            scanner(0);
            ASSERT_EQ(run("cadensav", {"C:\\FPROT", "/D-0"}).status, exited(0));
        }
        if (r.program_modified) modify_scheduler();
        terminal t(program("cadensav", r.words));
        if (*r.keys != '\0') {
            ASSERT_TRUE(wait_for_key_read(t));
            t.send(r.keys);
        }
        EXPECT_EQ(t.wait_for_exit(), exited(r.errorlevel));
        EXPECT_EQ(t.settings().c_lflag & cooked, cooked);
        remove_tree(scratch / "c/work/F-PROT.!LG");
        copy_program("cadensav", scratch / "c/tools", "cadensav");
    }
}

TEST_F(KeyboardGuard, SignalsNobodyHandlesStillPutTheTerminalBack) {
    for (const int sig : {SIGUSR1, SIGALRM, SIGTRAP, SIGSYS}) {
        SCOPED_TRACE(sig);
        terminal t(program("cadensav", {"/H"}));
        ASSERT_TRUE(t.wait_for_text("To clear this display, press <Esc>."));
        ASSERT_TRUE(t.wait_until([&] { return (t.settings().c_lflag & (ECHO | ICANON)) == 0; })) << "no key read began";
        t.kill(sig);
        const exit_status end = t.wait_for_exit();
        EXPECT_TRUE(end.signal == sig || end.code == 128 + sig) << end;
        EXPECT_EQ(t.settings().c_lflag & cooked, cooked);
    }
}

}  // namespace
}  // namespace e2e
