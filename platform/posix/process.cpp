// Start-up, the exit-time list, the end of the process and running a program.
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "platform/cp437.hpp"
#include "platform/dos.hpp"
#include "platform/posix/host.hpp"

extern char** environ;

namespace dos::host {
namespace {

constexpr std::size_t longest_command_tail = 126;

void on_fatal_signal(int signal_number) {
    // The disposition is back to the default already (SA_RESETHAND): put the
    // console back as found, then let the signal end the process as it would have.
    restore_console();
    ::raise(signal_number);
}

// A word in the host's encoding for a child's argument vector; characters the
// host cannot take are impossible here, since code page 437 converts whole.
std::string host_word(std::string_view word) {
    std::string utf8;
    cp437::append_utf8(utf8, word);
    return utf8;
}

// The file run_program starts: a name without extension is tried bare, then
// with ".COM", then with ".EXE", in its folder only.
std::optional<std::string> program_file(std::string_view dos_path) {
    const std::size_t last_separator = dos_path.find_last_of("\\/:");
    const std::string_view name =
        last_separator == std::string_view::npos ? dos_path : dos_path.substr(last_separator + 1);
    const bool has_extension = name.find('.') != std::string_view::npos;
    static constexpr std::array<std::string_view, 3> tried = {"", ".COM", ".EXE"};
    for (std::string_view extension : tried) {
        if (has_extension && !extension.empty()) break;
        const auto r = resolve(std::string(dos_path) + std::string(extension));
        struct stat st;
        if (r && r->exists && ::stat(r->path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return r->path;
    }
    return std::nullopt;
}

bool command_tail_fits(const std::vector<std::string>& arguments) {
    std::size_t length = 0;
    for (std::size_t i = 1; i < arguments.size() && !arguments[i].empty(); ++i)
        length += 1 + arguments[i].size();
    return length <= longest_command_tail;
}

std::vector<std::string> words;
sigset_t child_defaults;  // signals a started program gets back as the default
std::array<exit_function, 32> exit_functions{};
std::size_t exit_function_count = 0;

}  // namespace

void install_fatal_signal_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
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
    // Every signal whose default ends the process; one the caller left
    // ignored stays ignored.
    for (int s : {SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU,
                  SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT}) {
        struct sigaction before;
        if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &sa, nullptr);
    }
}

// No service ends the process: a write to a closed pipe or past the file size
// limit fails and says so instead. A program that is started gets back the
// defaults the caller gave.
void ignore_write_signals() {
    struct sigaction ignore {}, before;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigemptyset(&child_defaults);
    for (int s : {SIGPIPE, SIGXFSZ})
        if (::sigaction(s, &ignore, &before) == 0 && before.sa_handler != SIG_IGN) sigaddset(&child_defaults, s);
}

}  // namespace dos::host

namespace dos {

std::string start(int argc, char** argv) {
    host::ignore_write_signals();
    host::start_console();
    host::words.clear();
    host::words.emplace_back();
    for (int i = 1; i < argc; ++i) {
        auto word = cp437::from_utf8(argv[i]);
        // A character with no code page 437 form makes the word unusable as a
        // name, as it would have been on the PC.
        if (!word) {
            word.emplace();
            for (const char* p = argv[i]; *p != '\0'; ++p)
                *word += (static_cast<unsigned char>(*p) < 0x80) ? *p : '?';
        }
        host::words.push_back(std::move(*word));
    }
    if (std::string why = host::start_drives(); !why.empty()) return why;
    char own[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", own, sizeof own - 1);
    if (n <= 0) return "the program's own file cannot be found";
    own[n] = '\0';
    const auto own_dos = host::dos_form_of(own);
    if (!own_dos) return std::string("the program file ") + own + " lies on no drive of DOS_DRIVES";
    host::words[0] = *own_dos;
    return {};
}

const std::vector<std::string>& command_words() { return host::words; }

void register_at_exit(exit_function fn) {
    if (host::exit_function_count < host::exit_functions.size())
        host::exit_functions[host::exit_function_count++] = fn;
}

void end_process(int code) {
    while (host::exit_function_count > 0) host::exit_functions[--host::exit_function_count]();
    host::flush_output();
    host::restore_console();
    ::_exit(code & 0xFF);
}

int run_program(std::string_view path, const std::vector<std::string>& arguments) {
    const auto file = host::program_file(path);
    if (!file || !host::command_tail_fits(arguments)) return -1;
    std::vector<std::string> host_arguments{*file};
    for (std::size_t i = 1; i < arguments.size() && !arguments[i].empty(); ++i)
        host_arguments.push_back(host::host_word(arguments[i]));
    std::vector<char*> argv;
    for (std::string& a : host_arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    host::before_child();
    // The program starts in the current drive's current directory. The
    // scheduler's own working directory never moves: every path it opens is
    // resolved to a full host path, so only a child needs the DOS one.
    posix_spawn_file_actions_t start_in;
    ::posix_spawn_file_actions_init(&start_in);
    ::posix_spawn_file_actions_addchdir_np(&start_in, host::current_host_folder().c_str());
    // A caller that left SIGCHLD ignored would have the kernel reap the child
    // unasked, and its result would be lost: wait with the default in force
    // (which the child then inherits too).
    struct sigaction child_default {}, child_before;
    child_default.sa_handler = SIG_DFL;
    sigemptyset(&child_default.sa_mask);
    ::sigaction(SIGCHLD, &child_default, &child_before);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setsigdefault(&attributes, &host::child_defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    const int spawn_error = ::posix_spawn(&pid, file->c_str(), &start_in, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&start_in);
    int result = -1;
    if (spawn_error == 0) {
        int status = 0;
        pid_t waited;
        while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (waited == pid) {
            if (WIFEXITED(status))
                result = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                result = (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT) ? 0x100 : 0x200;
        }
    }
    ::sigaction(SIGCHLD, &child_before, nullptr);
    host::after_child();
    host::forget_found_names();
    return result;
}

}  // namespace dos
