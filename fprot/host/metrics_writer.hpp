// Writing fprot.prom at the end of a scan: in FPROT_METRICS_DIR when that is
// set, else in the running user's cache folder (fprot/host/cache_folder.hpp).
// Either folder must be the user's own and writable by no one else. The file
// is written whole into "fprot.prom.new", made anew (never through a link),
// and renamed into place, mode 0644. Scans of one user at once take turns by
// "fprot.prom.lock" in the folder, so that neither loses the other's targets.
#pragma once

#include <string>

#include "fprot/metrics_file.hpp"

namespace fprot::host {

// Empty when the file was written, else why not.
std::string write_scan_metrics(const scan_metrics& scan);

// The database facts the engine reported this scan; else the daemon's
// VERSION answer when it was the daemon's database (daemon_socket not empty);
// else nothing.
std::optional<database_facts> reported_database(const engine_run& run, const std::string& daemon_socket);

}  // namespace fprot::host
