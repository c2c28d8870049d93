// The command-line scanner: one run over a list of files, its report read
// line by line as it comes.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <unordered_map>

#include "fprot/host/engine.hpp"
#include "fprot/host/termination.hpp"

namespace fprot::host {
namespace {

// How long the scanner may take to end once it was asked to.
constexpr int grace_ms = 5000;

// The monotonic clock keeps the grace period right when the system time is changed during a scan.
long long now_ms() {
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A relative TMPDIR is passed over, so the list file's path, which goes to the scanner, is
// absolute.
std::string temporary_folder() {
    const char* tmp = ::getenv("TMPDIR");
    return tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
}

// The list file: one path a line, the self-test file first. Nothing when it
// cannot be written.
std::optional<std::string> write_list(const std::string& self_test, const std::vector<std::string>& files,
                                      const std::vector<bool>& listed) {
    std::string path = temporary_folder() + "/fprot-list.XXXXXX";
    // mkostemp writes the chosen name over the X's in path itself, so path names the real file
    // afterwards.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text = self_test + "\n";
    for (std::size_t i = 0; i < files.size(); ++i)
        if (listed[i]) text += files[i] + "\n";
    bool written = true;
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n <= 0) {
            written = false;
            break;
        }
        at += static_cast<std::size_t>(n);
    }
    // Closing comes first in the condition so that it happens on both outcomes, and a failed close
    // counts as a failed write. A partial list is removed rather than scanned.
    if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return path;
}

// Lines as they arrive on a descriptor.
struct line_reader {
    int fd;
    std::string pending{};
    bool ended = false;

    // Does one read per call and passes on the lines it completes. If "a: O" arrives and then
    // "K\n", the first call passes on nothing and the second gives "a: OK".
    template <typename Each>
    void take(Each each) {
        char block[65536];
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n <= 0) {
            // An interrupted read is not the end; the next poll brings the reader back. Other
            // errors end the stream just as end of file does.
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
            ended = true;
            // A last line without a newline is still passed on.
            if (!pending.empty()) each(std::string_view(pending));
            pending.clear();
            return;
        }
        pending.append(block, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            each(std::string_view(pending).substr(start, end - start));
        pending.erase(0, start);
    }
};

// Turns the scanner's output into verdicts. The keys of index are views into self_test and files,
// so those strings must stay unchanged while this exists; results about the run as a whole go
// straight into the caller's run.
struct scan_state {
    const std::string& self_test;
    const std::vector<std::string>& files;
    const on_verdict& report;
    engine_run& run;
    std::unordered_map<std::string_view, std::size_t> index;  // path -> file, files.size() for the self-test
    std::vector<bool> reported;

    // "PATH: RESULT", PATH being one of the listed ones (a name may hold ": ").
    void result_line(std::string_view line) {
        // Tries the separators from the right until the text before one is a listed path. "/tmp/a:
        // b: OK" splits at 9, giving "/tmp/a: b" and "OK". If just "/a" is listed, "/a: X: Y"
        // fails at 5 and matches at 2, giving "X: Y". The test for colon > 0 keeps colon - 1 from
        // wrapping round.
        for (std::size_t colon = line.rfind(": "); colon != std::string_view::npos && colon > 0;
             colon = line.rfind(": ", colon - 1)) {
            const auto known = index.find(line.substr(0, colon));
            if (known == index.end()) continue;
            give(known->second, read_result(line.substr(colon + 2)));
            return;
        }
    }

    void give(std::size_t i, const verdict& v) {
        if (says_out_of_memory(v.detail)) run.out_of_memory = true;
        // The self-test's index is one past the end of reported, so it must be dealt with before
        // reported is read.
        if (i == files.size()) {
            run.self_test_passed = v.what == verdict::kind::clean;
            return;
        }
        // The first verdict for a file stands. Both output streams lead here, so a file may be
        // named more than once.
        if (reported[i]) return;
        reported[i] = true;
        report(i, v);
    }

    void error_line(std::string_view line) {
        if (says_out_of_memory(line)) run.out_of_memory = true;
        // Keeps the first error as the run's trouble, since one cause may print many lines. Such a
        // line still goes on to the path lookup below.
        if (run.trouble.empty() && (line.substr(0, 17) == "LibClamAV Error: " || line.substr(0, 7) == "ERROR: "))
            run.trouble = std::string(line);
        // "WARNING: PATH: Can't access file" and "PATH: No such file or directory"
        constexpr std::string_view warning = "WARNING: ";
        // The prefix would otherwise become part of the path and the lookup would miss.
        if (line.substr(0, warning.size()) == warning) line.remove_prefix(warning.size());
        result_line(line);
    }
};

}  // namespace

// Writes the list, starts the scanner in a process group of its own, reads both its streams until
// they end, then reaps it and settles files without a verdict. An early return leaves its reason
// in trouble.
engine_run scan_with_clamscan(const clamscan_setup& setup, const std::string& self_test,
                              const std::vector<std::string>& files, const on_verdict& report) {
    engine_run run;
    if (::access(setup.program.c_str(), X_OK) != 0) {
        run.trouble = "there is no ClamAV scanner at " + setup.program;
        return run;
    }
    scan_state state{self_test, files, report, run, {}, std::vector<bool>(files.size(), false)};
    std::vector<bool> listed(files.size(), true);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The list holds one path a line, so such a name would be read as two. It gets its verdict
        // at once and stays out of both list and index.
        if (files[i].find('\n') != std::string::npos) {
            listed[i] = false;
            state.give(i, {verdict::kind::error, "a name with a line break in it"});
        } else {
            state.index.emplace(files[i], i);
        }
    }
    state.index.emplace(self_test, files.size());
    const auto list = write_list(self_test, files, listed);
    if (!list) {
        run.trouble = "the list of files to scan could not be written to " + temporary_folder();
        return run;
    }

    std::vector<std::string> words = {setup.program, "--no-summary", "--alert-exceeds-max=yes",
                                      "--follow-dir-symlinks=0", "--follow-file-symlinks=0", "--file-list=" + *list};
    if (!setup.database.empty()) words.push_back("--database=" + setup.database);
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change from here on. It is built
    // before the fork because the child may not allocate memory.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    // The pipe ends close on exec; the copies dup2 makes at 0, 1 and 2 don't, so those are what
    // the scanner gets of them.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ::unlink(list->c_str());
        run.trouble = "no pipe for the scanner's report";
        return run;
    }
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Taken before the fork so that the child can tell whether its parent died before the death
    // signal was set up; that signal would then never come.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::sigprocmask(SIG_SETMASK, &engine_signal_mask(), nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(null);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        ::unlink(list->c_str());
        run.trouble = "the scanner could not be started";
        return run;
    }
    ::setpgid(pid, pid);

    // This process has closed its own copies of the write ends by now. With one left open, the
    // streams would never end and the loop below would wait for ever.
    line_reader stdout_lines{out[0]}, stderr_lines{err[0]};
    long long deadline = -1;
    while (!stdout_lines.ended || !stderr_lines.ended) {
        // poll skips negative descriptors, which drops ended streams, and the watch descriptor
        // once termination has been noted.
        pollfd p[3] = {{stdout_lines.ended ? -1 : out[0], POLLIN, 0},
                       {stderr_lines.ended ? -1 : err[0], POLLIN, 0},
                       {run.ended_by == 0 ? watch_descriptor() : -1, POLLIN, 0}};
        int wait = -1;
        // With no deadline set, the wait has no limit; a deadline already past gives 0 rather than
        // a negative number, which poll would take as endless.
        if (deadline >= 0) wait = static_cast<int>(deadline > now_ms() ? deadline - now_ms() : 0);
        const int n = ::poll(p, 3, wait);
        if (n < 0 && errno != EINTR) break;
        // The grace period is over: the whole group is killed, and the loop then waits for the
        // streams to end without a further deadline.
        if (n == 0 && deadline >= 0) {
            ::kill(-pid, SIGKILL);
            deadline = -1;
        }
        if (p[0].revents != 0) stdout_lines.take([&](std::string_view line) { state.result_line(line); });
        if (p[1].revents != 0) stderr_lines.take([&](std::string_view line) { state.error_line(line); });
        // The signal is passed on once, to the whole group. The SIGCONT after it lets a stopped
        // process wake up and act on it.
        if (run.ended_by == 0 && termination_seen() != 0) {
            run.ended_by = termination_seen();
            ::kill(-pid, run.ended_by);
            ::kill(-pid, SIGCONT);
            deadline = now_ms() + grace_ms;
        }
    }
    int status = 0;
    // Reaps the scanner, retrying when interrupted, so that no zombie stays and status can be read
    // below.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(out[0]);
    ::close(err[0]);
    ::unlink(list->c_str());
    if (!run.self_test_passed && run.trouble.empty()) {
        // 127 is what the child exits with when execv fails.
        run.trouble = WIFEXITED(status) && WEXITSTATUS(status) == 127
                          ? "the scanner " + setup.program + " could not be started"
                          : "the scanner gave no verdict on the self-test file";
    }
    // A file the scanner said nothing of was not scanned, unless nothing was.
    if (run.ended_by == 0 && run.self_test_passed)
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!state.reported[i]) state.give(i, {verdict::kind::error, "not scanned"});
    // After a termination or a failed self-test, files without a verdict have not been reported;
    // the caller sees from run that the scan doesn't count as whole.
    return run;
}

}  // namespace fprot::host
