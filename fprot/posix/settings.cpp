#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "fprot/host.hpp"

namespace fprot::host {
namespace {

std::string variable(const char* name) {
    const char* value = ::getenv(name);
    return value != nullptr ? value : "";
}

// A whole positive number from the environment, or the fallback.
long long number(const char* name, long long fallback) {
    const std::string text = variable(name);
    if (text.empty() || text.size() > 18) return fallback;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return fallback;
        n = n * 10 + (c - '0');
    }
    return n > 0 ? n : fallback;
}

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

}  // namespace

settings read_settings() {
    settings s;
    s.database = variable("FPROT_DATABASE");
    // A database of one's own is the front end's engine's to load.
    if (s.database.empty()) {
        s.daemon_configuration = variable("FPROT_CLAMD_CONF");
        if (s.daemon_configuration.empty()) s.daemon_configuration = "/etc/clamav/clamd.conf";
    }
    const long long cores = std::max(1u, std::thread::hardware_concurrency());
    s.threads = std::min(number("FPROT_THREADS", std::min(cores, 8LL)), 64LL);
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
