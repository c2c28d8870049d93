#include "fprot/scan.hpp"

#include <algorithm>
#include <new>

#include "fprot/findings_log.hpp"
#include "fprot/host/engine.hpp"
#include "fprot/host/settings.hpp"
#include "fprot/host/termination.hpp"
#include "fprot/host/tree_walk.hpp"
#include "fprot/outcome.hpp"
#include "fprot/report_file.hpp"
#include "fprot/report_line.hpp"
#include "fprot/request.hpp"
#include "platform/dos.hpp"
#include "platform/host_paths.hpp"

namespace fprot {
namespace {

constexpr int errorlevel_not_as_asked = 1;
constexpr int errorlevel_out_of_memory = 7;

// The run's report file (one that writes nothing where /REPORT= asked for
// none), once the words are read.
report_file* report = nullptr;

// A line on the standard output, and in the report.
void say(const report_line& line) {
    dos::write_stdout(line.shown + "\n");
    if (report != nullptr) report->write(line);
}
void say(std::string_view fixed) { say(report_line{}.text(fixed)); }

[[noreturn]] void out_of_memory() {
    dos::write_stdout("F-PROT: out of memory.\n");
    dos::end_process(errorlevel_out_of_memory);
}

// The host folders and files a request names, each once, nested ones dropped.
// Names that lead nowhere are said and counted as errors.
std::vector<std::string> tops_of(const request& r, tally& t) {
    std::vector<std::string> tops;
    if (r.hard)
        for (const auto& folder : dos::host_paths::drive_folders()) tops.push_back(folder.host_path);
    std::vector<std::string> words = r.targets;
    if (!r.hard && words.empty()) words.push_back(".");  // the current directory
    for (const std::string& word : words) {
        // A drive letter alone is the whole drive.
        const std::string path = word.size() == 2 && word[1] == ':' ? word + "\\" : word;
        const auto place = dos::host_paths::host_place_of(path);
        if (place.what == dos::host_paths::place::state::exists) {
            tops.push_back(place.host_path);
            continue;
        }
        ++t.errors;
        say(report_line{}.typed(word).text(
            place.what == dos::host_paths::place::state::unreachable ? "  Not scanned: it cannot be reached"
                                                                      : "  Not scanned: there is no such file or folder"));
    }
    std::sort(tops.begin(), tops.end());
    std::vector<std::string> kept;
    for (const std::string& top : tops) {
        const bool inside = std::any_of(kept.begin(), kept.end(), [&](const std::string& k) {
            return top == k || k == "/" || (top.compare(0, k.size(), k) == 0 && top[k.size()] == '/');
        });
        if (!inside) kept.push_back(top);
    }
    return kept;
}

struct reporter {
    const request& r;
    const std::vector<std::string>& files;
    tally& t;

    void operator()(std::size_t i, const verdict& v) { tell(files[i], v); }

    // Counts a verdict on a file or folder and says it: on the standard
    // output and in the report (a clean file with /LIST only), and in the
    // system log when it is more than clean.
    void tell(const std::string& host_path, const verdict& v) {
        if (v.what == verdict::kind::clean && !r.list) {
            ++t.files;
            return;
        }
        report_line line;
        line.name(host_path);
        switch (v.what) {
            case verdict::kind::clean:
                ++t.files;
                line.text("  OK");
                break;
            case verdict::kind::found:
                ++t.files;
                if (kind_of(v.detail) == finding::virus) {
                    ++t.viruses;
                    line.text("  Infection: ").host_text(v.detail);
                } else {
                    ++t.suspicious;
                    line.text("  Suspicious: ").host_text(v.detail);
                }
                break;
            case verdict::kind::error:
                ++t.errors;
                line.text("  Not scanned: ").host_text(v.detail);
                break;
            case verdict::kind::unreadable:
                ++t.unreadable;
                line.text("  Not scanned: access denied");
                break;
            case verdict::kind::not_whole:
                // Read in part: a file scanned, though not whole.
                ++t.files;
                ++t.not_whole;
                line.text("  Not scanned whole: over the ").host_text(v.detail).text(" limit");
                break;
        }
        say(line);
        if (const auto priority = priority_of(v)) log_line(*priority, line);
    }
};

}  // namespace

void run(int argc, char** argv) {
    std::set_new_handler(out_of_memory);
    const std::string why = dos::start(argc, argv);
    if (!why.empty()) {
        say(report_line{}.text("F-PROT: ").host_text(why));
        dos::end_process(errorlevel_not_as_asked);
    }
    const request r = read_request(dos::command_words());
    // Made anew before anything is said, so that it holds every line; a
    // report that cannot be written is said first.
    report_file opened_report(r.report);
    if (!opened_report.refusal().shown.empty()) dos::write_stdout(opened_report.refusal().shown + "\n");
    report = &opened_report;
    if (!r.bad_word.empty()) {
        say(report_line{}.text("F-PROT: ").typed(r.bad_word).text(
            " is no switch of this scanner (/HARD, /LIST and /REPORT=file are)."));
        dos::end_process(errorlevel_not_as_asked);
    }
    host::watch_termination();
    const host::settings settings = host::read_settings();

    const auto daemon =
        settings.daemon_configuration.empty() ? std::nullopt : host::answering_daemon(settings.daemon_configuration);
    say(std::string("F-PROT: scanning with ClamAV's ") + (daemon ? "daemon" : "scanner") + ".");

    tally t;
    host::gathered gathered;
    for (const std::string& top : tops_of(r, t))
        host::gather(top, gathered, [] { return host::termination_seen() != 0; });
    reporter verdicts{r, gathered.files, t};
    for (const auto& problem : gathered.problems)
        verdicts.tell(problem.path, {problem.access_denied ? verdict::kind::unreadable : verdict::kind::error, problem.why});

    const std::string self_test = host::make_self_test_file();
    host::engine_run run;
    if (self_test.empty()) {
        run.trouble = "no self-test file could be made in the temporary folder";
    } else if (daemon) {
        run = host::scan_with_daemon(*daemon, self_test, gathered.files, verdicts);
    } else {
        run = host::scan_with_clamscan({settings.clamscan, settings.database}, self_test, gathered.files, verdicts);
    }
    host::remove_file(self_test);

    t.self_test_failed = !run.self_test_passed && run.ended_by == 0;
    t.out_of_memory = run.out_of_memory;
    t.ended_by = run.ended_by != 0 ? run.ended_by : host::termination_seen();
    if (t.self_test_failed) {
        const report_line failed = report_line{}.text("F-PROT: self-test failed: ").host_text(run.trouble);
        say(failed);
        log_line(dos::log_priority::err, failed);
    }
    if (t.ended_by != 0) say("F-PROT: the scan was ended before it was done.");
    if (!report->trouble().shown.empty()) say(report->trouble());
    const report_line summary = report_line{}.text(summary_line(t));
    say(summary);
    log_line(dos::log_priority::info, summary);
    dos::end_process(errorlevel_of(t));
}

}  // namespace fprot
