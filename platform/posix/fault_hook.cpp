// The test build's failing calls: which call of which kind fails, read once
// from SUITE_FAULTS. Nothing here is compiled into a release build.
#ifdef SUITE_FAULT_HOOK
#include "platform/posix/fault_hook.hpp"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace dos::host::faulty {
namespace {

enum call { write_call, fsync_call, ftruncate_call, rename_call, fchown_call, call_kinds };
constexpr std::string_view call_names[call_kinds] = {"write", "fsync", "ftruncate", "rename", "fchown"};

struct planted {
    long failing = 0;   // the number of the call that fails, from 1; 0: none
    long after = 0;     // bytes a failing write still writes
    long made = 0;      // calls made so far
    bool kill = false;  // the process is killed at the call instead, as a run killed at that step
};

struct plan {
    planted calls[call_kinds];
};

// "name:number[:after=bytes]" or "name:number:kill"; a malformed entry plants nothing.
void plant(std::string_view entry, plan& faults) {
    const auto colon = entry.find(':');
    if (colon == std::string_view::npos) return;
    const auto kind = std::find(std::begin(call_names), std::end(call_names), entry.substr(0, colon));
    if (kind == std::end(call_names)) return;
    const std::string rest(entry.substr(colon + 1));
    char* end = nullptr;
    const long number = ::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || number < 1) return;
    planted& fault = faults.calls[kind - std::begin(call_names)];
    fault.failing = number;
    const std::string_view after_key = ":after=";
    if (std::string_view(end).substr(0, after_key.size()) == after_key)
        fault.after = std::max(0L, ::strtol(end + after_key.size(), nullptr, 10));
    fault.kill = std::string_view(end) == ":kill";
}

plan& faults() {
    static plan table;
    static bool read = false;
    if (!read) {
        read = true;
        const char* text = ::getenv("SUITE_FAULTS");
        std::string_view rest = text != nullptr ? text : "";
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            plant(rest.substr(0, comma), table);
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
    }
    return table;
}

// True when this call of the kind is the one planted to fail.
bool fails_now(call kind) {
    planted& fault = faults().calls[kind];
    const bool now = ++fault.made == fault.failing;
    if (now && fault.kill) ::kill(::getpid(), SIGKILL);
    return now;
}

ssize_t failed() {
    errno = EIO;
    return -1;
}

}  // namespace

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    if (!fails_now(write_call)) return ::pwrite(fd, data, size, offset);
    const size_t some = std::min(size, static_cast<size_t>(faults().calls[write_call].after));
    if (some > 0 && ::pwrite(fd, data, some, offset) < 0) return -1;
    return failed();
}

ssize_t write(int fd, const void* data, size_t size) {
    if (!fails_now(write_call)) return ::write(fd, data, size);
    const size_t some = std::min(size, static_cast<size_t>(faults().calls[write_call].after));
    if (some > 0 && ::write(fd, data, some) < 0) return -1;
    return failed();
}

int fsync(int fd) { return fails_now(fsync_call) ? static_cast<int>(failed()) : ::fsync(fd); }

int ftruncate(int fd, off_t length) {
    return fails_now(ftruncate_call) ? static_cast<int>(failed()) : ::ftruncate(fd, length);
}

int fchown(int fd, uid_t owner, gid_t group) {
    return fails_now(fchown_call) ? static_cast<int>(failed()) : ::fchown(fd, owner, group);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
    return fails_now(rename_call) ? static_cast<int>(failed()) : ::renameat(from_folder, from, to_folder, to);
}

}  // namespace dos::host::faulty
#endif
