/*
 * Turns the configured globs into the metric families that exposition_text later writes out. Each
 * path is paired with the account expected to own it, read as that account, and turned into
 * samples. A file that fails becomes a reported error or a state sample instead of ending the run.
 * The families sit in one vector whose order matters: this program's own come first and are passed
 * on by position, while the front end's follow and are found by name.
 */
#include "cadensav-metrics/collect.hpp"

#include <set>
#include <string>
#include <variant>

#include "cadensav-metrics/frontend_file.hpp"
#include "cadensav-metrics/homes.hpp"
#include "cadensav-metrics/log_moment.hpp"
#include "cadensav-metrics/report.hpp"
#include "fprot/host.hpp"
#include "fprot/metrics_names.hpp"
#include "schedule/log_record.hpp"

namespace metrics {
namespace {

namespace names = fprot::metrics;

namespace host = fprot::host;

// Filled once when collect creates it, so every path of a run is judged against the same list of
// homes.
struct owners {
    std::vector<home> homes = host::read_homes();
    account root = host::account_of(0);

    account of(const std::string& path) const { return expected_owner(homes, path, root); }
};

// The configured files, each once. A name that is no UTF-8 cannot be a
// label; one that shows as another's once its control bytes are '?' would
// give that one's series twice.
std::vector<std::string> files_named(const std::vector<std::string>& globs) {
    // The set merges paths that several globs find and sorts them, so the order of the samples
    // does not depend on the order of the globs.
    std::set<std::string> paths;
    for (const std::string& glob : globs)
        for (std::string& path : host::expand_glob(glob)) {
            if (names::is_utf8(path))
                paths.insert(std::move(path));
            else
                report_error(path + ": a name that is not UTF-8, left out");
        }
    std::vector<std::string> named;
    std::set<std::string> shown;
    for (const std::string& path : paths) {
        // Of two names that show alike, the one that sorts first stays: a\x01 and a\x02 both show
        // as a?, so a\x01 is kept and a\x02 reported. The raw path is what gets returned, because
        // the file must be opened by its real name.
        if (shown.insert(names::label_text(path)).second)
            named.push_back(path);
        else
            report_error(path + ": a name that shows as another's, left out");
    }
    return named;
}

// The moment is set only when the state is ok.
struct log_result {
    log_state state;
    std::optional<int64_t> moment;
};

log_result read_log(const std::string& path, const account& owner) {
    const fprot::result<std::string> read = host::read_as_owner(path, owner, schedule::log_record{}.size());
    if (read.is(fprot::failure::kind::absent)) return {log_state::missing, {}};
    if (!read) {
        report_error(path + ": " + read.why());
        return {log_state::unreadable, {}};
    }
    // Bytes of the wrong length, a record the scheduler would not write and a stamp that names no
    // moment all end here as damaged.
    const std::optional<int64_t> moment = clean_scan_moment(read.value());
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
        // A log without a moment gets no timestamp sample at all; a 0 would read as a scan in
        // 1970.
        if (log.moment) last_clean.samples.push_back({labels, std::to_string(*log.moment)});
        // One sample per state, exactly one of them 1: a missing log gives ok 0, missing 1,
        // unreadable 0, damaged 0.
        for (const log_state s : all_log_states) {
            std::vector<label> with_state = labels;
            with_state.push_back({"state", std::string(log_state_name(s))});
            state.samples.push_back({with_state, s == log.state ? "1" : "0"});
        }
    }
}

// The samples of one front-end file, or why it was left out whole (nothing
// for a file that is not there).
struct frontend_read {
    std::vector<frontend_sample> samples;
    std::string left_out;
};

frontend_read left_out(const std::string& where, const std::string& reason) {
    report_error(where + ": " + reason + ", file left out");
    return {{}, reason};
}

frontend_read read_frontend(const std::string& path, const account& owner) {
    const fprot::result<std::string> read = host::read_as_owner(path, owner, names::max_file_bytes);
    // An absent file leaves both members empty, so it is neither reported nor counted as left out.
    if (read.is(fprot::failure::kind::absent)) return {};
    if (!read) return left_out(path, read.why());
    if (read->size() > names::max_file_bytes) return left_out(path, "larger than the front end writes it");
    auto samples = read_frontend_file(read.value());
    // The line number goes only into the reported text; the reason label stays the same wherever
    // in the file the fault lies.
    if (const auto* refusal = std::get_if<frontend_refusal>(&samples))
        return left_out(path + ":" + std::to_string(refusal->line), refusal->reason);
    return {std::get<std::vector<frontend_sample>>(std::move(samples)), {}};
}

// left_out_files refers to an element of families, so only the sample lists may grow in here,
// never families itself.
void add_frontend_files(const sources& configured, const owners& accounts, std::vector<metric_family>& families,
                        std::size_t first, metric_family& left_out_files) {
    for (const std::string& path : files_named(configured.frontend_globs)) {
        const account owner = accounts.of(path);
        const frontend_read read = read_frontend(path, owner);
        if (!read.left_out.empty())
            left_out_files.samples.push_back({{{"file", path}, {"user", owner.name}, {"reason", read.left_out}}, "1"});
        for (const frontend_sample& s : read.samples) {
            std::vector<label> labels{{std::string(names::target_label), s.target}};
            if (!s.result.empty()) labels.push_back({std::string(names::result_label), s.result});
            // The user and file labels keep series apart when two front-end files name the same
            // target.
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
        {"cadensav_frontend_file_left_out",
         "gauge",
         "1 for each front-end metrics file left out whole, with the reason.",
         {}},
    };
    // This must come before the push_back calls below: they may move the vector's elements, which
    // would leave the references passed here dangling.
    add_logs(configured, accounts, families[0], families[1]);
    const std::size_t first_frontend = families.size();
    for (const names::metric& m : names::all_metrics)
        families.push_back({std::string(m.name), std::string(m.type), std::string(m.help), {}});
    // families[2] is taken only now that the vector has its final size.
    add_frontend_files(configured, accounts, families, first_frontend, families[2]);
    return families;
}

}  // namespace metrics
