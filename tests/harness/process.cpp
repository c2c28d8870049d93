#include "harness/process.hpp"

#include <dirent.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace e2e {

exit_status exited(int code) { return exit_status{code, 0, false}; }
exit_status killed_by(int signal) { return exit_status{-1, signal, false}; }

exit_status from_wait_status(int status) {
    if (WIFEXITED(status)) return exited(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return killed_by(WTERMSIG(status));
    return exit_status{};
}

std::ostream& operator<<(std::ostream& out, const exit_status& status) {
    if (status.timed_out) return out << "timed out";
    if (status.signal != 0)
        return out << "killed by signal " << status.signal << " (" << ::strsignal(status.signal) << ")";
    if (status.code >= 0) return out << "exit code " << status.code;
    return out << "not started";
}

bool running_as_root() { return ::geteuid() == 0; }

bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::usleep(10'000);
    }
    return true;
}

namespace detail {

namespace {

enum start_stage : int { stage_cwd = 1, stage_user = 2, stage_exec = 3, stage_limits = 4, stage_mounts = 5 };

struct start_failure {
    int stage;
    int error;
};

// libfaketime, as it loads, makes a semaphore and a shared memory object
// named after its process (/dev/shm/sem.faketime_sem_<pid>) unless one
// exists already, and keeps a descriptor of the shared memory open: with
// standard input closed that descriptor would become the program's
// descriptor 0, and a program killed leaves both objects behind. A file of
// that name, made before the exec, makes its creation fail, which the
// library takes quietly, running with a clock of its own process.
constexpr const char faketime_semaphore_prefix[] = "/dev/shm/sem.faketime_sem_";

void block_faketime_shared_memory() {
    char path[sizeof faketime_semaphore_prefix + 24];
    std::memcpy(path, faketime_semaphore_prefix, sizeof faketime_semaphore_prefix);
    char digits[24];
    int n = 0;
    for (long pid = ::getpid(); pid > 0; pid /= 10) digits[n++] = static_cast<char>('0' + pid % 10);
    char* end = path + sizeof faketime_semaphore_prefix - 1;
    while (n > 0) *end++ = digits[--n];
    *end = '\0';
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

// A process that was killed leaves its objects behind, and the library, in a
// later process that happens to get the same process id, dies at start when
// it finds them (shm_open fails). Process ids wrap soon here (a few tens of
// thousands), so before every start the objects of processes that are gone
// are removed: between two starts too few ids pass for one to come round.
void sweep_stale_faketime_objects() {
    DIR* shm = ::opendir("/dev/shm");
    if (shm == nullptr) return;
    const int dir_fd = ::dirfd(shm);
    while (const dirent* e = ::readdir(shm)) {
        const std::string_view name = e->d_name;
        std::string_view digits;
        for (std::string_view prefix : {std::string_view("faketime_shm_"), std::string_view("sem.faketime_sem_")})
            if (name.substr(0, prefix.size()) == prefix) digits = name.substr(prefix.size());
        if (digits.empty()) continue;
        long pid = 0;
        for (char c : digits) pid = (c >= '0' && c <= '9') ? pid * 10 + (c - '0') : -1;
        if (pid <= 0) continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlinkat(dir_fd, e->d_name, 0);
    }
    ::closedir(shm);
}

// A seccomp filter under which openat2 fails with ENOSYS, as on a kernel
// that does not have it; every other call goes through.
bool refuse_openat2() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// In the forked child: a mount namespace of its own, where nothing bound
// reaches back to the test's, then each bind in turn.
bool bind_privately(const std::vector<bind_mount>& mounts) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    for (const bind_mount& m : mounts)
        if (::mount(m.source.c_str(), m.target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
    return true;
}

// The terminal's stop character put into its input, as if typed: with IXON
// its output stops until the start character (Ctrl+Q) comes.
bool hold_terminal_output() {
    termios settings{};
    if (::tcgetattr(0, &settings) != 0) return false;
    const char stop = static_cast<char>(settings.c_cc[VSTOP]);
    return ::ioctl(0, TIOCSTI, &stop) == 0;
}

[[noreturn]] void fail_start(int error_fd, int stage) {
    const start_failure failure{stage, errno};
    [[maybe_unused]] const ssize_t n = ::write(error_fd, &failure, sizeof failure);
    ::_exit(127);
}

}  // namespace

child_plan plan_child(const command& cmd) {
    sweep_stale_faketime_objects();
    child_plan plan;
    plan.program = cmd.program;
    plan.cwd = cmd.cwd;
    plan.arg_text.push_back(cmd.argv0.empty() ? cmd.program : cmd.argv0);
    plan.arg_text.insert(plan.arg_text.end(), cmd.args.begin(), cmd.args.end());
    plan.env_text = cmd.env.entries();
    plan.file_size_limit = cmd.file_size_limit;
    plan.without_openat2 = cmd.without_openat2;
    plan.output_held = cmd.output_held;
    plan.private_mounts = cmd.private_mounts;
    for (auto& a : plan.arg_text) plan.argv.push_back(a.data());
    plan.argv.push_back(nullptr);
    for (auto& e : plan.env_text) plan.envp.push_back(e.data());
    plan.envp.push_back(nullptr);
    if (const auto preload = cmd.env.get("LD_PRELOAD"); preload && preload->find("libfaketime") != std::string::npos)
        plan.keep_faketime_private = true;
    if (cmd.as_nobody) {
        plan.drop_privileges = true;
        plan.uid = 65534;
        plan.gid = 65534;
        if (const passwd* pw = ::getpwnam("nobody")) {
            plan.uid = pw->pw_uid;
            plan.gid = pw->pw_gid;
        }
        if (const group* gr = ::getgrnam("nogroup")) plan.gid = gr->gr_gid;
    }
    return plan;
}

void exec_child(const child_plan& plan, int error_fd) {
    if (!plan.private_mounts.empty() && !bind_privately(plan.private_mounts)) fail_start(error_fd, stage_mounts);
    if (!plan.cwd.empty() && ::chdir(plan.cwd.c_str()) != 0) fail_start(error_fd, stage_cwd);
    if (plan.keep_faketime_private) block_faketime_shared_memory();
    // Ctrl+S typed before the program starts, and before root is given up:
    // a kernel may leave typing into a terminal (TIOCSTI) to root alone.
    if (plan.output_held && !hold_terminal_output()) fail_start(error_fd, stage_limits);
    if (plan.drop_privileges) {
        // A terminal belongs to whoever logs in on it.
        if (::isatty(0) == 1 && ::fchown(0, plan.uid, plan.gid) != 0) {
            // Not fatal: the open descriptors work all the same.
        }
        if (::setgroups(0, nullptr) != 0 || ::setresgid(plan.gid, plan.gid, plan.gid) != 0 ||
            ::setresuid(plan.uid, plan.uid, plan.uid) != 0)
            fail_start(error_fd, stage_user);
    }
    if (plan.file_size_limit >= 0) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) fail_start(error_fd, stage_limits);
        limit.rlim_cur = static_cast<rlim_t>(plan.file_size_limit);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) fail_start(error_fd, stage_limits);
    }
    if (plan.without_openat2 && !refuse_openat2()) fail_start(error_fd, stage_limits);
    // The program starts as from a login shell: default signal handling,
    // nothing blocked, whatever the test runner set for itself.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // No descriptor of the test process leaks into the program.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
    fail_start(error_fd, stage_exec);
}

std::string read_start_error(int error_fd, const child_plan& plan) {
    start_failure failure{};
    ssize_t n;
    do n = ::read(error_fd, &failure, sizeof failure);
    while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof failure)) return {};
    const std::string why = std::strerror(failure.error);
    switch (failure.stage) {
        case stage_cwd:
            return "chdir " + plan.cwd + ": " + why;
        case stage_user:
            return "switching to user " + std::to_string(plan.uid) + ": " + why;
        case stage_limits:
            return "setting the limits: " + why;
        case stage_mounts:
            return "binding the private mounts: " + why;
        default:
            return "execve " + plan.program + ": " + why;
    }
}

int open_exit_fd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

std::vector<pid_t> session_members(pid_t session) {
    std::vector<pid_t> members;
    if (session <= 0) return members;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return members;
    while (const dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char text[512];
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n <= 0) continue;
        text[n] = '\0';
        const char* close = std::strrchr(text, ')');
        char state;
        long ppid, group, its_session;
        // A zombie only waits to be reaped: it runs no more.
        if (close != nullptr && std::sscanf(close + 1, " %c %ld %ld %ld", &state, &ppid, &group, &its_session) == 4 &&
            its_session == session && state != 'Z')
            members.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return members;
}

void kill_session(pid_t session) {
    if (session <= 0) return;
    ::kill(-session, SIGKILL);
    for (pid_t pid : session_members(session)) ::kill(pid, SIGKILL);
}

void release_child(const child_plan& plan, pid_t pid) {
    if (plan.keep_faketime_private && pid > 0)
        ::unlink((std::string(faketime_semaphore_prefix) + std::to_string(pid)).c_str());
}

}  // namespace detail

namespace {

using clock_type = std::chrono::steady_clock;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Milliseconds left until the deadline, for poll: at least 0.
int ms_left(clock_type::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Reads what is there; closes the descriptor at its end.
void drain(int& fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        close_fd(fd);
        return;
    }
}

}  // namespace

run_result run_piped(const command& cmd, const piped_options& options) {
    // A program that ends without reading all its input must not end this process.
    ::signal(SIGPIPE, SIG_IGN);

    run_result result;
    detail::child_plan plan = detail::plan_child(cmd);

    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, status_pipe[2] = {-1, -1};
    int null_fd = -1;
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(status_pipe, O_CLOEXEC) != 0 ||
        (options.input && ::pipe2(in, O_CLOEXEC) != 0)) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        for (int* p : {in, out, err, status_pipe}) close_fd(p[0]), close_fd(p[1]);
        return result;
    }
    if (!options.input && !options.close_stdin) null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        if (options.close_stdin)
            ::close(0);
        else
            ::dup2(options.input ? in[0] : null_fd, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        detail::exec_child(plan, status_pipe[1]);
    }
    close_fd(in[0]);
    close_fd(out[1]);
    close_fd(err[1]);
    close_fd(status_pipe[1]);
    close_fd(null_fd);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        for (int* p : {in, out, err, status_pipe}) close_fd(p[0]), close_fd(p[1]);
        return result;
    }
    const std::string start_error = detail::read_start_error(status_pipe[0], plan);
    close_fd(status_pipe[0]);

    const auto deadline = clock_type::now() + options.timeout;
    int exit_fd = detail::open_exit_fd(pid);
    int in_w = in[1], out_r = out[0], err_r = err[0];
    for (int fd : {in_w, out_r, err_r})
        if (fd >= 0) ::fcntl(fd, F_SETFL, O_NONBLOCK);
    const std::string input = options.input.value_or("");
    std::size_t written = 0;
    if (in_w >= 0 && input.empty()) close_fd(in_w);

    bool reaped = false;
    int wait_status = 0;
    for (;;) {
        if (!reaped && ::waitpid(pid, &wait_status, WNOHANG) == pid) {
            reaped = true;
            close_fd(exit_fd);
            // Whatever it left behind in its session goes with it, so that no
            // stray holder of the pipes keeps this run waiting.
            detail::kill_session(pid);
        }
        if (reaped && out_r < 0 && err_r < 0) break;
        if (clock_type::now() >= deadline) break;

        pollfd fds[4];
        int count = 0;
        auto add = [&](int fd, short events) {
            if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
        };
        add(in_w, POLLOUT);
        add(out_r, POLLIN);
        add(err_r, POLLIN);
        add(exit_fd, POLLIN);
        // Without a pidfd the end of the process is looked for in short steps.
        const int wait_ms = (!reaped && exit_fd < 0) ? std::min(ms_left(deadline), 10) : ms_left(deadline);
        if (::poll(fds, static_cast<nfds_t>(count), wait_ms) < 0 && errno != EINTR) {
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            break;
        }
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_w) {
                const ssize_t n = ::write(in_w, input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) close_fd(in_w);
            } else if (fds[i].fd == out_r) {
                drain(out_r, result.out);
            } else if (fds[i].fd == err_r) {
                drain(err_r, result.err);
            }
        }
    }

    if (!reaped) {
        detail::kill_session(pid);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {}
        result.status = exit_status{-1, 0, true};
    } else if (start_error.empty()) {
        result.status = from_wait_status(wait_status);
    }
    detail::release_child(plan, pid);
    for (int* fd : {&in_w, &out_r, &err_r, &exit_fd}) close_fd(*fd);
    if (!start_error.empty()) ADD_FAILURE() << "cannot start " << cmd.program << ": " << start_error;
    return result;
}

}  // namespace e2e
