// The front end's own metrics file, fprot.prom: what it holds, so that the
// front end that writes it and cadensav-metrics that copies it agree.
//
// The file is node_exporter's text format: for each metric a "# HELP" and a
// "# TYPE" line, then one sample line per scan target, for example
//   fprot_scan_errorlevel{target="C:\\"} 0
//   fprot_scan_files{target="C:\\",result="clean"} 1204
// Every sample carries the label `target` (the words of the scan as DOS
// paths, joined by one blank); fprot_scan_files carries `result` as well, one
// of the file results below. No other label, no timestamp after the value.
// Values are decimal numbers, each as fprot/metrics_values.hpp says for its
// kind; a label value is UTF-8 with no control byte but the line end. The
// file is at most max_file_bytes, written whole and renamed into place, mode
// 0644, in the running user's cache folder, or in FPROT_METRICS_DIR when
// that is set.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "fprot/metrics_values.hpp"

namespace fprot::metrics {

inline constexpr std::string_view file_name = "fprot.prom";
// Where the file lies: below the home for a user, this folder for root.
inline constexpr std::string_view home_cache_folder = ".cache/cadensav";
inline constexpr std::string_view root_cache_folder = "/var/cache/cadensav";
inline constexpr std::string_view folder_variable = "FPROT_METRICS_DIR";
// Larger files are refused by the reader.
inline constexpr std::size_t max_file_bytes = 64 * 1024;

inline constexpr std::string_view target_label = "target";
inline constexpr std::string_view result_label = "result";

struct metric {
    std::string_view name;
    std::string_view type;  // "gauge" for all of them
    std::string_view help;
    bool has_result;  // the sample carries the result label too
    value_kind kind;
};

inline constexpr std::array<metric, 6> all_metrics{{
    {"fprot_scan_end_timestamp_seconds", "gauge", "When the last scan of the target ended, in seconds since the epoch.",
     false, value_kind::timestamp},
    {"fprot_scan_duration_seconds", "gauge", "How long the last scan of the target took, in seconds.", false,
     value_kind::duration},
    {"fprot_scan_files", "gauge", "Files of the last scan of the target, by result.", true, value_kind::count},
    {"fprot_scan_errorlevel", "gauge", "The errorlevel the last scan of the target ended with.", false,
     value_kind::errorlevel},
    {"fprot_database_version", "gauge",
     "The version of the signature database the last scan used, 0 when it carries none.", false, value_kind::count},
    {"fprot_database_timestamp_seconds", "gauge",
     "The build time of the signature database the last scan used, 0 when it carries none.", false,
     value_kind::timestamp},
}};

// The values of the result label.
inline constexpr std::array<std::string_view, 7> file_results{"clean", "unchanged",  "infected", "suspicious",
                                                              "error", "unreadable", "not_whole"};

}  // namespace fprot::metrics
