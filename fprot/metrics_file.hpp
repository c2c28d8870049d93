// The text of fprot.prom (its format is in fprot/metrics_names.hpp): the
// series of one scan's target put in the place of that target's old ones,
// every other target's series kept as the file held them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fprot/host.hpp"
#include "fprot/outcome.hpp"
#include "fprot/request.hpp"

namespace fprot {

struct scan_metrics {
    std::string target;  // the label's value
    std::int64_t start_ns = 0, end_ns = 0;
    tally counts;
    int errorlevel = 0;
    // Unknown when no engine loaded the database this scan: the target's
    // last known values are kept then.
    std::optional<host::database_facts> database;
};

// The words of the scan (code page 437) as DOS paths, in capitals, joined by
// one blank: a drive letter alone as its root ("C:\"), /HARD as itself,
// current (the current directory) when nothing is named. In UTF-8, each
// control character a '?' (metrics::label_text).
std::string target_of(const request& r, std::string_view current);

// The file's new text, its checksum first (fprot/metrics_checksum.hpp).
// Series of old that cannot be read are dropped, those of a damaged file
// that can be are kept; when
// the text would be larger than the reader takes, the targets scanned
// longest ago go first (never this scan's).
std::string metrics_text(std::string_view old_text, const scan_metrics& scan);

// The database facts in the daemon's VERSION answer,
// "ClamAV 1.0.7/27500/Mon Jan  6 09:30:00 2025" (its build time in the local
// time zone); 0 and 0 for an answer without them.
host::database_facts database_of_version(std::string_view answer);

}  // namespace fprot
