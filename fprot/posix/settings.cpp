#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "fprot/host.hpp"
#include "fprot/thread_count.hpp"

namespace fprot::host {
namespace {

std::string variable(const char* name) {
    const char* value = ::getenv(name);
    return value != nullptr ? value : "";
}

// A whole positive number from the environment, or the fallback.
long long number(const char* name, long long fallback) { return positive_number(variable(name)).value_or(fallback); }

// As number(), where 0 is a value too.
long long count(const char* name, long long fallback) { return variable(name) == "0" ? 0 : number(name, fallback); }

// The kernel's writeback delay (vm.dirty_expire_centisecs) and a minute more.
long long default_settle_seconds() {
    long long centiseconds = 3000;
    const handle fd(::open("/proc/sys/vm/dirty_expire_centisecs", O_RDONLY | O_CLOEXEC));
    if (fd) {
        char text[32] = {};
        if (::read(fd.get(), text, sizeof text - 1) > 0) centiseconds = std::atoll(text);
    }
    return std::max(0LL, centiseconds) / 100 + 60;
}

// The CPUs the process may run on; 0 when the kernel does not say.
long long affinity_count() {
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) return 0;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        const int got = ::sched_getaffinity(0, size, set);
        const long long count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        const int error = errno;
        CPU_FREE(set);
        if (got == 0) return count;
        if (error != EINVAL) return 0;
    }
    return 0;
}

// A file of the kernel's, on the file system of the given type (/proc, or
// cgroup v2's own), whole when it holds at most limit bytes; empty when it
// holds more, will not open or lies on another file system.
std::string kernel_text(const std::string& path, long type, std::size_t limit) {
    const handle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    struct statfs where;
    if (!fd || ::fstatfs(fd.get(), &where) != 0 || where.f_type != type) return {};
    std::string text(limit + 1, '\0');
    std::size_t got = 0;
    while (got <= limit) {
        const ssize_t n = ::read(fd.get(), text.data() + got, limit + 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit) return {};
    text.resize(got);
    return text;
}

// The tightest cpu.max of the process's cgroup and of those above it, each
// of which bounds it; none under cgroup v1 or without a quota.
std::optional<cpu_quota> cgroup_quota() {
    const std::optional<std::string> place = cgroup_v2_path(kernel_text("/proc/self/cgroup", PROC_SUPER_MAGIC, 16384));
    if (!place) return std::nullopt;
    std::optional<cpu_quota> tightest;
    for (std::string path = *place;;) {
        const std::optional<cpu_quota> quota =
            read_cpu_max(kernel_text("/sys/fs/cgroup" + path + "/cpu.max", CGROUP2_SUPER_MAGIC, 64));
        if (quota && (!tightest || cores_of(*quota) < cores_of(*tightest))) tightest = quota;
        if (path == "/") return tightest;
        const std::size_t cut = path.rfind('/');
        path.resize(cut == 0 ? 1 : cut);
    }
}

}  // namespace

settings read_settings() {
    settings s;
    s.database = variable("FPROT_DATABASE");
    // A database of one's own is the front end's engine's to load.
    if (s.database.empty()) {
        s.daemon_configuration = variable("FPROT_CLAMD_CONF");
        if (s.daemon_configuration.empty()) s.daemon_configuration = "/etc/clamav/clamd.conf";
    }
    s.threads = thread_count(affinity_count(), cgroup_quota(), number("FPROT_THREADS", 0));
    constexpr long long gib = 1LL << 30;
    s.max_filesize = number("FPROT_MAX_FILESIZE", 2 * gib);
    s.max_scansize = number("FPROT_MAX_SCANSIZE", 4 * gib);
    s.max_recursion = number("FPROT_MAX_RECURSION", 32);
    s.max_files = number("FPROT_MAX_FILES", 100000);
    s.max_scantime_ms = std::min(number("FPROT_MAX_SCANTIME", 120), 1000000LL) * 1000;
    s.daemon_timeout_ms = number("FPROT_DAEMON_TIMEOUT", 180) * 1000;
    s.engine_timeout_ms = std::min(number("FPROT_ENGINE_TIMEOUT", 0), 1000000LL) * 1000;
    s.recheck_days = std::min(count("FPROT_RECHECK_DAYS", 7), 100000LL);
    s.settle_seconds = count("FPROT_SETTLE_SECONDS", default_settle_seconds());
    s.file_systems = variable("FPROT_FILE_SYSTEMS");
    s.metrics_folder = variable("FPROT_METRICS_DIR");
    return s;
}

std::int64_t now_ns() {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace fprot::host
