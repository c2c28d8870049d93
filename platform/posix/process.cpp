// Start-up, the exit-time list and the end of the process.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>

#include "platform/cp437.hpp"
#include "platform/dos.hpp"
#include "platform/posix/host.hpp"

namespace dos::host {
namespace {

void on_fatal_signal(int signal_number) {
    // The disposition is back to the default already (SA_RESETHAND): put the
    // console back as found, then let the signal end the process as it would have.
    restore_console(true);
    ::raise(signal_number);
}

std::vector<word> words;
sigset_t defaults_for_child;  // signals a started program gets back as the default
std::array<exit_function, 32> exit_functions{};
std::size_t exit_function_count = 0;
bool ending = false;  // the exit-time list runs

}  // namespace

bool process_ending() { return ending; }

const sigset_t& child_defaults() { return defaults_for_child; }

void run_exit_functions() {
    ending = true;
    while (exit_function_count > 0) exit_functions[--exit_function_count]();
}

void install_fatal_signal_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    watch_termination_requests();
    // A stack of its own, so that even a stack overflow puts the console back.
    static char alternate_stack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = alternate_stack;
    ss.ss_size = sizeof alternate_stack;
    ::sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    // The crash signals; the termination requests have handlers of their
    // own. One the caller left ignored stays ignored.
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
        struct sigaction before;
        if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &sa, nullptr);
    }
}

// No write ends the process by a signal: a write to a closed pipe or past the file size
// limit fails and says so instead. A program that is started gets back the
// defaults the caller gave.
void ignore_write_signals() {
    struct sigaction ignore {
    }, before;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigemptyset(&defaults_for_child);
    for (int s : {SIGPIPE, SIGXFSZ})
        if (::sigaction(s, &ignore, &before) == 0 && before.sa_handler != SIG_IGN) sigaddset(&defaults_for_child, s);
}

}  // namespace dos::host

namespace dos {

std::string start(int argc, char** argv) {
    host::ignore_write_signals();
    host::start_console();
    host::words.assign(1, word{});
    for (int i = 1; i < argc; ++i) host::words.push_back({cp437::from_utf8_marking_unknown(argv[i]), argv[i]});
    if (std::string why = host::start_drives(); !why.empty()) return why;
    char own[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", own, sizeof own - 1);
    if (n <= 0) return "the program's own file cannot be found";
    own[n] = '\0';
    const auto own_dos = host::own_file_dos_form(own);
    if (!own_dos)
        return std::string("the program file ") + own + " lies on no drive, and no drive letter is free for its folder";
    host::words[0].text = *own_dos;
    return {};
}

const std::vector<word>& command_words() { return host::words; }

void register_at_exit(exit_function fn, bool console_only) {
    // Something is to be undone at the end now: a termination request ends
    // the process through this list from here on.
    if (!console_only) host::watch_termination_requests();
    if (host::exit_function_count < host::exit_functions.size()) host::exit_functions[host::exit_function_count++] = fn;
}

void end_process(int code) {
    // A run asked to end meanwhile ends as asked: its caller sees the signal.
    host::end_if_termination_requested();
    host::run_exit_functions();
    host::flush_output();
    host::restore_console(false);
    ::_exit(code & 0xFF);
}

}  // namespace dos
