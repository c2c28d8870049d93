/*
 * Builds the metrics of one run in two passes over the configured globs: the logs first, then the
 * front end's files. For each path the expected owner is worked out from the home folders, the
 * file is read as that owner, and its content becomes samples in the shared list of families. A
 * file that fails adds an error report or a state, and the loop goes on to the next.
 */
#include "cadensav-metrics/host/collect.hpp"

#include <set>
#include <string>
#include <variant>

#include "cadensav-metrics/frontend_file.hpp"
#include "cadensav-metrics/homes.hpp"
#include "cadensav-metrics/host/accounts.hpp"
#include "cadensav-metrics/host/expand.hpp"
#include "cadensav-metrics/host/owner_read.hpp"
#include "cadensav-metrics/host/report.hpp"
#include "cadensav-metrics/log_moment.hpp"
#include "fprot/metrics_names.hpp"
#include "schedule/log_record.hpp"

namespace metrics::host {
namespace {

namespace names = fprot::metrics;

// Both members are filled when the object is made, so one object per run reads the user database
// once and gives each file the same view of it.
struct owners {
    std::vector<home> homes = read_homes();
    account root = account_of(0);

    account of(const std::string& path) const { return expected_owner(homes, path, root); }
};

// The configured files, each once; a name that is no UTF-8 cannot be a label.
std::vector<std::string> files_named(const std::vector<std::string>& globs) {
    std::set<std::string> paths;
    for (const std::string& glob : globs)
        for (std::string& path : expand_glob(glob)) {
            if (is_utf8(path))
                paths.insert(std::move(path));
            else
                report_error(path + ": a name that is not UTF-8, left out");
        }
    // The set has dropped paths that several globs name; a path kept twice would give the same
    // series twice in the output. It also fixes the order of the samples.
    return {paths.begin(), paths.end()};
}

struct log_result {
    log_state state;
    std::optional<int64_t> moment;
};

log_result read_log(const std::string& path, const account& owner) {
    // The limit is the exact size of a record. The reader hands back up to one byte more, so a
    // longer file has the wrong size and ends as damaged below.
    const owner_read read = read_as_owner(path, owner, schedule::log_record{}.size());
    if (read.status == read_status::missing) return {log_state::missing, {}};
    if (read.status == read_status::unreadable) {
        report_error(path + ": " + read.reason);
        return {log_state::unreadable, {}};
    }
    const std::optional<int64_t> moment = clean_scan_moment(read.bytes);
    if (!moment) {
        report_error(path + ": not a log record of a moment");
        return {log_state::damaged, {}};
    }
    return {log_state::ok, moment};
}

void add_logs(const sources& configured, const owners& accounts, metric_family& last_clean, metric_family& state) {
    for (const std::string& path : files_named(configured.log_globs)) {
        const account owner = accounts.of(path);
        const log_result log = read_log(path, owner);
        const std::vector<label> labels{{"log", path}, {"user", owner.name}};
        // A log without a moment gets no timestamp sample at all, since a 0 would read as a scan
        // in 1970.
        if (log.moment) last_clean.samples.push_back({labels, std::to_string(*log.moment)});
        // Each state gets a sample, so a change moves the 1 from one series to another instead of
        // making series come and go. A missing log has 1 for missing and 0 for the others.
        for (const log_state s : all_log_states) {
            std::vector<label> with_state = labels;
            with_state.push_back({"state", std::string(log_state_name(s))});
            state.samples.push_back({with_state, s == log.state ? "1" : "0"});
        }
    }
}

// The front end's samples of one file, with the owner and the file added.
std::vector<frontend_sample> read_frontend(const std::string& path, const account& owner) {
    const owner_read read = read_as_owner(path, owner, names::max_file_bytes);
    // A missing file is no error here and is not reported; it just adds no samples.
    if (read.status == read_status::missing) return {};
    if (read.status == read_status::unreadable) {
        report_error(path + ": " + read.reason);
        return {};
    }
    // The reader returns at most one byte over the limit, and that extra byte is what shows the
    // file is too large.
    if (read.bytes.size() > names::max_file_bytes) {
        report_error(path + ": larger than the front end writes it");
        return {};
    }
    auto samples = read_frontend_file(read.bytes);
    if (const auto* refusal = std::get_if<frontend_refusal>(&samples)) {
        report_error(path + ":" + std::to_string(refusal->line) + ": " + refusal->reason + ", file left out");
        return {};
    }
    // The refusal has already returned above, so the samples must be what the variant holds.
    return std::get<std::vector<frontend_sample>>(std::move(samples));
}

// The front end's families begin at index first; those before it are the log metrics and are not
// searched.
void add_frontend_files(const sources& configured, const owners& accounts, std::vector<metric_family>& families,
                        std::size_t first) {
    for (const std::string& path : files_named(configured.frontend_globs)) {
        const account owner = accounts.of(path);
        for (const frontend_sample& s : read_frontend(path, owner)) {
            std::vector<label> labels{{std::string(names::target_label), s.target}};
            if (!s.result.empty()) labels.push_back({std::string(names::result_label), s.result});
            // The user and file labels keep series apart when two homes hold files with the same
            // target and result.
            labels.push_back({"user", owner.name});
            labels.push_back({"file", path});
            for (std::size_t i = first; i < families.size(); ++i)
                if (families[i].name == s.metric) families[i].samples.push_back({labels, s.value});
        }
    }
}

}  // namespace

std::vector<metric_family> collect(const sources& configured) {
    const owners accounts;
    std::vector<metric_family> families{
        {"cadensav_last_clean_scan_timestamp_seconds",
         "gauge",
         "When the last clean scan the log records began, in seconds since the epoch.",
         {}},
        {"cadensav_log_state", "gauge", "The state of the log: 1 for the state that holds, 0 for the others.", {}},
    };
    // The references into families are used up before the loop below appends to it; growing the
    // vector could move its elements and leave them dangling.
    add_logs(configured, accounts, families[0], families[1]);
    const std::size_t first_frontend = families.size();
    // These families must be in place before the files are read, because a sample is stored only
    // where a family has its name.
    for (const names::metric& m : names::all_metrics)
        families.push_back({std::string(m.name), std::string(m.type), std::string(m.help), {}});
    add_frontend_files(configured, accounts, families, first_frontend);
    return families;
}

}  // namespace metrics::host
