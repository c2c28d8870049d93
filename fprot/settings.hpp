// Where and how the front end scans: the few settings a user may need, from
// the environment (fprot/host.hpp reads them).
//   FPROT_DATABASE        a database folder or file of one's own (then the daemon is not used)
//   FPROT_CLAMD_CONF      the daemon's configuration (/etc/clamav/clamd.conf)
//   FPROT_THREADS         the engine's scanning threads (one a usable core, at most 8: fprot/thread_count.hpp)
//   FPROT_MAX_FILESIZE    bytes of a file the engine scans (2 GiB; the own engine's lowered to fit
//                         its share of the cache folder's free space)
//   FPROT_MAX_SCANSIZE    bytes it scans of one file's content, archives unpacked (4 GiB)
//   FPROT_MAX_RECURSION   archives within archives (32)
//   FPROT_MAX_FILES       files within one archive (100000)
//   FPROT_MAX_SCANTIME    seconds the engine may scan one file (120)
//   FPROT_DAEMON_TIMEOUT  seconds the daemon may go without any answer (180)
//   FPROT_ENGINE_TIMEOUT  seconds the engine process may go without any answer (180; more than
//                         the scan time)
//   FPROT_RECHECK_DAYS    days after which an unchanged file is scanned again (7; 0: every run)
//   FPROT_SETTLE_SECONDS  how long a file must have been left alone to be remembered as clean
//                         (the kernel's writeback delay plus a minute)
//   FPROT_FILE_SYSTEMS    the classes of file systems walked besides the local ones: network, fuse
//                         (none)
//   FPROT_METRICS_DIR     where fprot.prom goes (the cache folder)
// Content past a limit is reported as not scanned whole, never as clean.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fprot {

struct settings {
    std::string database;              // empty: ClamAV's own
    std::string daemon_configuration;  // empty: no daemon is to be asked
    long long threads = 1;
    long long max_filesize = 0, max_scansize = 0, max_recursion = 0, max_files = 0;
    long long max_scantime_ms = 0;
    long long daemon_timeout_ms = 0;
    long long engine_timeout_ms = 0;  // as FPROT_ENGINE_TIMEOUT holds it; 0: unset (see engine_bounds.hpp)
    long long recheck_days = 7;
    long long settle_seconds = 0;
    std::string file_systems;    // as FPROT_FILE_SYSTEMS holds it
    std::string metrics_folder;  // as FPROT_METRICS_DIR holds it; empty: the cache folder
};

// The database's folder or file: ClamAV's own folder (/var/lib/clamav, as
// libclamav says) when the setting names none.
std::string database_path(const std::string& database);

// A whole positive number of at most 18 digits, as the settings and the
// daemon's configuration write them; none for any other text.
std::optional<long long> positive_number(std::string_view text);

}  // namespace fprot
