// Ending what a started program leaves behind.
//
// A program may start processes that outlive it: a daemon in a session of
// its own, a child in a group of its own, a background job of a shell that
// has ended. This process is the subreaper of all of them (run_program sets
// it), so each one whose parent ends becomes its child, and the kernel lists
// it under /proc/self/task/*/children. A child is signalled through a pidfd,
// and only this process reaps its children, so the signal can only reach
// the process that was listed, never one that took its number meanwhile.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos.hpp"
#include "platform/posix/child_process.hpp"
#include "platform/posix/host.hpp"

namespace dos::host {
namespace {

// How often the remains are looked at while they are given time to end.
constexpr int look_ms = 50;
// How long SIGKILL is given: a process the kernel holds in an uninterruptible
// wait (a file system that does not answer) cannot be ended at all.
constexpr int kill_wait_ms = 10000;
// The system log's name for the one program that starts others: the scheduler.
constexpr const char* log_ident = "cadensav";

void append_children_of_task(const char* task, std::vector<pid_t>& found) {
    const std::string path = std::string("/proc/self/task/") + task + "/children";
    std::string text;
    {
        const owned_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) return;
        char block[4096];
        for (ssize_t n; (n = ::read(fd.get(), block, sizeof block)) > 0 || (n < 0 && errno == EINTR);)
            if (n > 0) text.append(block, static_cast<std::size_t>(n));
    }
    pid_t pid = 0;
    for (char c : text + " ") {
        if (c >= '0' && c <= '9') {
            pid = pid * 10 + (c - '0');
        } else if (pid != 0) {
            found.push_back(pid);
            pid = 0;
        }
    }
}

// Whether /proc numbers processes as this process sees them: a process in a
// PID namespace of its own under the host's /proc (unshare --pid without
// remounting it) reads other numbers there, which must never be signalled.
bool proc_numbers_are_ours() {
    char target[32];
    const ssize_t n = ::readlink("/proc/self", target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    return std::to_string(::getpid()) == target;
}

// This process's children, the program excluded; none where /proc cannot
// tell them (the program's group is still ended).
std::vector<pid_t> children_but(pid_t program) {
    std::vector<pid_t> found;
    static const bool listed = proc_numbers_are_ours();
    if (!listed) return found;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return found;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.') append_children_of_task(entry->d_name, found);
    ::closedir(tasks);
    found.erase(std::remove(found.begin(), found.end(), program), found.end());
    return found;
}

// By the system calls themselves: the C library's wrappers are not in every
// version it comes in.
void signal_child(pid_t child, int signal_number) {
    const owned_fd fd(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    if (!fd) return;
    ::syscall(SYS_pidfd_send_signal, fd.get(), signal_number, nullptr, 0);
    if (signal_number != SIGKILL) ::syscall(SYS_pidfd_send_signal, fd.get(), SIGCONT, nullptr, 0);
}

// Reaps the children that have ended and signals those not signalled yet;
// true when there was none. Only a list with no child in it says that none is
// left: one reaped now may have handed its own children to this process after
// the list was read, and they are in the next.
bool settle_children(pid_t program, int signal_number, std::vector<pid_t>& signalled) {
    const std::vector<pid_t> children = children_but(program);
    for (pid_t child : children) {
        const auto noted = std::find(signalled.begin(), signalled.end(), child);
        if (::waitpid(child, nullptr, WNOHANG) == child) {
            // Its number is free now: a later child may be given it.
            if (noted != signalled.end()) signalled.erase(noted);
        } else if (noted == signalled.end()) {
            signal_child(child, signal_number);
            signalled.push_back(child);
        }
    }
    return children.empty();
}

// True when nothing of the program is left but its exit status. It is
// looked at before its children: as it ends, its own come back to this
// process, so a list read after it ended holds every one of them.
bool nothing_left(const child_process& program, int signal_number, std::vector<pid_t>& signalled) {
    const bool program_ended = child_ended(program);
    return settle_children(program.pid, signal_number, signalled) && program_ended;
}

// A process's name as the kernel keeps it, in printable ASCII.
std::string name_of(pid_t pid) {
    std::string name;
    const owned_fd fd(::open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
    char text[64];
    const ssize_t n = fd ? ::read(fd.get(), text, sizeof text) : -1;
    for (ssize_t i = 0; i < n && text[i] != '\n'; ++i) name += (text[i] >= 0x20 && text[i] < 0x7F) ? text[i] : '?';
    return name;
}

// Names in the system log what SIGKILL did not end.
void log_still_running(const child_process& program) {
    std::vector<pid_t> left = children_but(program.pid);
    if (!child_ended(program)) left.insert(left.begin(), program.pid);
    std::string text = "processes of the scanner still running " + std::to_string(kill_wait_ms / 1000) +
                       " s after SIGKILL, left behind:";
    for (pid_t pid : left) text += " " + std::to_string(pid) + " (" + name_of(pid) + ")";
    system_log(log_ident, log_priority::err, text);
}

}  // namespace

bool end_left_behind(const child_process& program, bool program_asked, int grace_ms) {
    std::vector<pid_t> signalled;
    if (!program_asked) signal_child(program, SIGTERM);
    const long long grace_end = now_ms() + grace_ms;
    for (;;) {
        if (nothing_left(program, SIGTERM, signalled)) return true;
        if (now_ms() >= grace_end || termination_repeated()) break;
        nap(look_ms);
    }
    // The grace time is over. A child killed now may leave children of its
    // own, which come back to this process in their turn.
    const long long kill_end = now_ms() + kill_wait_ms;
    for (;;) {
        signal_child(program, SIGKILL);
        signalled.clear();
        if (nothing_left(program, SIGKILL, signalled)) return true;
        if (now_ms() >= kill_end) break;
        nap(look_ms);
    }
    log_still_running(program);
    return child_ended(program);
}

}  // namespace dos::host
