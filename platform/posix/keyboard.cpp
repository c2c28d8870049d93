// The keyboard: key reads from standard input, the keyboard hook (the host's
// form of taking Ctrl+C away at the keyboard), the BREAK flag and the Ctrl-C exit.
#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/byte_input.hpp"
#include "platform/dos.hpp"
#include "platform/keys.hpp"
#include "platform/posix/host.hpp"

namespace dos {
namespace {

bool break_flag = false;
int (*break_handler)() = nullptr;

bool hook_installed = false;
termios settings_before_hook;
bool settings_before_hook_kept = false;
struct sigaction int_before_hook, quit_before_hook;

int next_code = -1;           // second code of an extended key
bool keyboard_taken = false;  // the keyboard lock keeps key mode between reads

// One byte of standard input, waiting at most timeout_ms (-1: as long as it
// takes). A termination request ends the process from here.
keys::byte_read read_byte(char& c, int timeout_ms) {
    for (;;) {
        host::end_if_termination_requested();
        const host::wake_reason why = host::wait_for(0, timeout_ms);
        if (why == host::wake_reason::timed_out) return keys::byte_read::none;
        if (why == host::wake_reason::woken) continue;
        const ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? keys::byte_read::got : keys::byte_read::ended;
    }
}

keys::byte_input input(read_byte);

[[noreturn]] void wait_for_ever() {
    for (;;) {
        host::end_if_termination_requested();
        host::wait_for(-1, -1);
    }
}

void on_break_signal(int) {
    if (break_handler != nullptr && break_handler() != 0) return;
    host::restore_console(true);
    ::signal(SIGINT, SIG_DFL);
    ::raise(SIGINT);
}

}  // namespace

bool break_setting() { return break_flag; }

void set_break_setting(bool on) { break_flag = on; }

void set_break_handler(int (*handler)()) {
    break_handler = handler;
    struct sigaction sa {};
    sa.sa_handler = on_break_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
}

void install_keyboard_hook() {
    if (hook_installed) return;
    // Keeping a terminal's settings installs the handlers that put them back
    // at any end; without a terminal there is nothing for them to put back.
    host::keep_terminal_settings();
    const int fd = host::keyboard_terminal();
    if (fd >= 0 && ::tcgetattr(fd, &settings_before_hook) == 0) {
        termios t = settings_before_hook;
        // Signal keys arrive as plain bytes, and a Ctrl+C read by a program's
        // line input leaves no "^C" behind: the key is simply gone, as on the PC.
        t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ECHOCTL);
        settings_before_hook_kept = host::set_terminal_modes(fd, t);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &int_before_hook);
    ::sigaction(SIGQUIT, &ignore, &quit_before_hook);
    hook_installed = true;
}

void remove_keyboard_hook() {
    if (!hook_installed) return;
    if (settings_before_hook_kept) host::set_terminal_modes(host::keyboard_terminal(), settings_before_hook);
    // A process that is ending needs its dispositions no more.
    if (!host::process_ending()) {
        ::sigaction(SIGINT, &int_before_hook, nullptr);
        ::sigaction(SIGQUIT, &quit_before_hook, nullptr);
    }
    hook_installed = false;
}

namespace {

// Key mode on a terminal: no echo, no line input, one byte is enough. True when
// switched; before then holds the settings to go back to.
bool switch_to_key_mode(termios& before) {
    if (keyboard_taken || ::isatty(0) != 1) return false;
    host::keep_terminal_settings();
    if (::tcgetattr(0, &before) != 0) return false;
    termios raw = before;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return host::set_terminal_modes(0, raw);
}

// A key read from the terminal's background waits, stopped as the kernel
// stops any reader there, until the shell brings the job to the foreground;
// where the stop is ignored the read itself ends the input.
void wait_for_foreground() {
    if (::isatty(0) != 1) return;
    for (;;) {
        const pid_t foreground = ::tcgetpgrp(0);
        if (foreground < 0 || foreground == ::getpgrp()) return;
        struct sigaction ttin;
        sigset_t blocked;
        if (::sigaction(SIGTTIN, nullptr, &ttin) != 0 || ttin.sa_handler == SIG_IGN) return;
        if (::sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGTTIN) == 1) return;
        ::kill(0, SIGTTIN);
    }
}

}  // namespace

void take_keyboard() {
    termios before;
    // From the background the keyboard is taken at the lock's first read.
    keyboard_taken = switch_to_key_mode(before);
}

int read_key(key_wait wait) {
    if (next_code >= 0) {
        const int code = next_code;
        next_code = -1;
        return code;
    }
    wait_for_foreground();
    termios before;
    const bool switched = switch_to_key_mode(before);
    if (wait == key_wait::locked) keyboard_taken = true;
    int code = keys::end_of_input_code;
    const bool got = input.next_key(code, next_code);
    if (switched && !keyboard_taken) host::set_terminal_modes(0, before);
    if (!got && wait == key_wait::locked) wait_for_ever();
    return got ? code : keys::end_of_input_code;
}

bool read_line(std::string& line) { return input.next_line(line); }

}  // namespace dos
