#include "fprot/scan.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <unistd.h>
#include <unordered_map>

#include "fprot/findings_log.hpp"
#include "fprot/host/clamd.hpp"
#include "fprot/host/engine_process.hpp"
#include "fprot/host/settings.hpp"
#include "fprot/host/termination.hpp"
#include "fprot/host/tree_walk.hpp"
#include "fprot/limits.hpp"
#include "fprot/outcome.hpp"
#include "fprot/progress_line.hpp"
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

// The progress line on a terminal; on standard output only, never in the report.
progress_line progress(false, dos::write_stdout);

// A line on the standard output, and in the report.
void say(const report_line& line) {
    progress.hide();
    dos::write_stdout(line.shown + "\n");
    if (report != nullptr) report->write(line);
    progress.show();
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
    tally& t;

    // Counts a verdict on a file or folder and says it: on the standard
    // output and in the report (a clean file with /LIST only), and in the
    // system log when it is more than clean.
    void operator()(const std::string& host_path, const verdict& v) {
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

// The engine the files go to: the daemon when it is one to trust, else the
// front end's own; a daemon that is left hands what it held unanswered to
// the front end's own engine.
class scan_session {
public:
    scan_session(const host::settings& s, reporter& report) : settings_(s), report_(report) {}

    // The engine line, and the engine started: false when it cannot scan.
    bool start() {
        const host::daemon_choice daemon = settings_.daemon_configuration.empty()
                                               ? host::daemon_choice{}
                                               : host::choose_daemon(settings_.daemon_configuration);
        // Without a database of one's own, the daemon's is the one to load.
        if (settings_.database.empty()) settings_.database = daemon.database;
        if (daemon.socket_path) {
            say("F-PROT: scanning with ClamAV's daemon.");
            engine_ = host::make_daemon_engine(*daemon.socket_path, settings_.daemon_timeout_ms, verdicts());
            if (engine_->start()) return true;
            if (!engine_->run().trouble.empty() || engine_->run().ended_by != 0) return false;
            return leave_daemon();
        }
        if (daemon.why_not.empty())
            say("F-PROT: scanning with ClamAV's engine.");
        else
            say(report_line{}.text("F-PROT: scanning with ClamAV's engine, not its daemon: ").host_text(daemon.why_not).text("."));
        engine_ = host::make_engine_process(settings_, verdicts());
        return engine_->start();
    }

    // Hands over one file; false once nothing more can be scanned.
    bool submit(int fd, const std::string& path) {
        paths_.emplace(next_id_, path);
        if (engine_->submit(fd, next_id_++)) return true;
        return leave_daemon();
    }

    bool finish() { return engine_->finish() || (leave_daemon() && engine_->finish()); }

    const host::engine_run& run() const { return engine_->run(); }

    // Ends the engine, whatever state it is in.
    void end() { engine_.reset(); }

private:
    host::on_verdict verdicts() {
        return [this](std::size_t id, const verdict& v) {
            const auto which = paths_.find(id);
            if (which == paths_.end()) return;
            report_(which->second, past_limit(v));
            paths_.erase(which);
            progress.file_done();
        };
    }

    // The daemon stopped answering, or went away: the files it held go to
    // the front end's own engine, and so does the rest of the scan.
    bool leave_daemon() {
        if (daemon_left_ || engine_->run().ended_by != 0 || engine_->lost_why().empty()) return false;
        daemon_left_ = true;
        say(report_line{}.text("F-PROT: ").host_text(engine_->lost_why()).text("; ClamAV's engine scans the rest."));
        std::vector<host::handed_file> held = engine_->take_unanswered();
        engine_ = host::make_engine_process(settings_, verdicts());
        const bool started = engine_->start();
        for (const host::handed_file& f : held) {
            if (started && engine_->submit(f.fd, f.id)) continue;
            if (started) ::close(f.fd);
        }
        return started && engine_->lost_why().empty() && engine_->run().ended_by == 0;
    }

    host::settings settings_;
    reporter& report_;
    std::unique_ptr<host::engine> engine_;
    std::unordered_map<std::size_t, std::string> paths_;
    std::size_t next_id_ = 0;
    bool daemon_left_ = false;
};

// The files below the tops, for the progress line: a walk over their
// metadata alone, done only where the line is shown.
void count_files(const std::vector<std::string>& tops) {
    if (!progress.shown()) return;
    long files = 0;
    const host::walk_calls count{
        .file = [&](const host::walked_file&) { ++files; },
        .problem = [](const host::walk_problem&) {},
        .stop = [] { return host::termination_seen() != 0; },
    };
    for (const std::string& top : tops) host::walk(top, count);
    progress.set_total(files);
}

}  // namespace

void run(int argc, char** argv) {
    std::set_new_handler(out_of_memory);
    const std::string why = dos::start(argc, argv);
    if (!why.empty()) {
        say(report_line{}.text("F-PROT: ").host_text(why));
        dos::end_process(errorlevel_not_as_asked);
    }
    const request r = read_request(dos::texts_of(dos::command_words()));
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

    tally t;
    reporter verdicts{r, t};
    scan_session session(settings, verdicts);
    bool scanning = session.start();
    const auto problem = [&](const host::walk_problem& p) {
        verdicts(p.path, {p.access_denied ? verdict::kind::unreadable : verdict::kind::error, p.why});
    };
    const host::walk_calls calls{
        .file =
            [&](const host::walked_file& f) {
                host::walk_problem trouble;
                const int fd = scanning ? host::open_walked(f, trouble) : -1;
                if (fd >= 0)
                    scanning = session.submit(fd, f.path);
                else if (scanning) {
                    problem(trouble);
                    progress.file_done();
                }
            },
        .problem = problem,
        .stop = [&] { return !scanning || host::termination_seen() != 0; },
    };
    if (scanning) {
        progress = progress_line(dos::host_paths::stdout_is_terminal(), dos::write_stdout);
        const std::vector<std::string> tops = tops_of(r, t);
        count_files(tops);
        for (const std::string& top : tops) host::walk(top, calls);
        session.finish();
    }
    progress.end();
    const host::engine_run& run = session.run();

    t.self_test_failed = !run.self_test_passed && run.ended_by == 0;
    t.out_of_memory = run.out_of_memory;
    t.ended_by = run.ended_by != 0 ? run.ended_by : host::termination_seen();
    const std::string trouble = run.trouble;
    session.end();
    if (t.self_test_failed) {
        const report_line failed = report_line{}.text("F-PROT: self-test failed: ").host_text(trouble);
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
