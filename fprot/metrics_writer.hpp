// Writing fprot.prom at the end of a scan: in FPROT_METRICS_DIR when that is
// set, else in the running user's cache folder. Either folder must be the
// user's own and writable by no one else. The file is written anew through
// the host (fprot/host.hpp's write_anew: "fprot.prom.new", made anew, never
// through a link, renamed into place), mode 0644. Scans of one user at once
// take turns by "fprot.prom.lock" in the folder, so that neither loses the
// other's targets.
#pragma once

#include <string>

#include "fprot/metrics_file.hpp"
#include "fprot/result.hpp"

namespace fprot {

// metrics_folder: as FPROT_METRICS_DIR holds it (empty: the cache folder).
result<void> write_scan_metrics(const scan_metrics& scan, const std::string& metrics_folder);

// Why the file there now is not as a scan wrote it (its checksum does not
// match); empty when it is, or when there is none to read.
std::string metrics_file_damage(const std::string& metrics_folder);

}  // namespace fprot
