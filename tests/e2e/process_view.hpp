// The scheduler's process as the kernel and its terminal show it: the system
// call it is blocked in, its /proc/PID/stat fields, whether it gave back the
// scroll region it set, and signals by name for test names.
#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

inline std::string signal_name(int signal) {
    switch (signal) {
        case SIGKILL:
            return "SIGKILL";
        case SIGTERM:
            return "SIGTERM";
        case SIGSEGV:
            return "SIGSEGV";
        case SIGINT:
            return "SIGINT";
        case SIGQUIT:
            return "SIGQUIT";
        case SIGHUP:
            return "SIGHUP";
    }
    return std::to_string(signal);
}

// The system call the process is blocked in; -1 while it is on a processor,
// nothing once it is gone.
inline std::optional<long> blocked_in(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    std::string first;
    if (!(f >> first)) return std::nullopt;
    if (first == "running") return -1;
    return std::stol(first);
}

inline bool blocked_in_one_of(pid_t pid, const std::vector<long>& calls) {
    const auto call = blocked_in(pid);
    if (!call) return false;
    for (long c : calls)
        if (*call == c) return true;
    return false;
}

// Fields of /proc/PID/stat after the command name: [0] is the state, [11] utime, [12] stime.
inline std::vector<std::string> stat_fields(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::istringstream rest(text.substr(close + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// A key wait: a read of standard input, or the poll that watches it beside
// the program's own wake-ups.
inline const std::vector<long> key_wait_calls = {SYS_read, SYS_poll, SYS_ppoll};

inline const std::vector<long> sleep_calls = {
#ifdef SYS_nanosleep
    SYS_nanosleep,
#endif
    SYS_clock_nanosleep};

// When the program set the terminal's scroll region it gave it back after.
inline bool scroll_region_given_back(const std::string& received) {
    const auto set = received.rfind("\x1b[1;25r");
    return set == std::string::npos || received.find("\x1b[r", set) != std::string::npos;
}

}  // namespace e2e
