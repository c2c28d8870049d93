#include "fprot/scan.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <unistd.h>
#include <unordered_map>

#include "fprot/host/clamd.hpp"
#include "fprot/host/engine_process.hpp"
#include "fprot/host/settings.hpp"
#include "fprot/host/termination.hpp"
#include "fprot/host/tree_walk.hpp"
#include "fprot/limits.hpp"
#include "fprot/outcome.hpp"
#include "fprot/request.hpp"
#include "platform/dos.hpp"
#include "platform/host_paths.hpp"

namespace fprot {
namespace {

constexpr int errorlevel_not_as_asked = 1;
constexpr int errorlevel_out_of_memory = 7;

void say(const std::string& line) { dos::write_stdout(line + "\n"); }

// A host path as the user knows it: its DOS path.
std::string shown(const std::string& host_path) {
    return dos::host_paths::dos_path_of(host_path).value_or(host_path);
}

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
        say(word + "  Not scanned: " +
            (place.what == dos::host_paths::place::state::unreachable ? "it cannot be reached"
                                                                       : "there is no such file or folder"));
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

    void operator()(const std::string& path, const verdict& v) {
        switch (v.what) {
            case verdict::kind::clean:
                ++t.files;
                if (r.list) say(shown(path) + "  OK");
                break;
            case verdict::kind::found:
                ++t.files;
                if (kind_of(v.detail) == finding::virus) {
                    ++t.viruses;
                    say(shown(path) + "  Infection: " + v.detail);
                } else {
                    ++t.suspicious;
                    say(shown(path) + "  Suspicious: " + v.detail);
                }
                break;
            case verdict::kind::not_whole:
                ++t.files;
                ++t.not_whole;
                say(shown(path) + "  Not scanned whole: over the " + v.detail + " limit");
                break;
            case verdict::kind::error:
            case verdict::kind::unreadable:
                ++t.errors;
                say(shown(path) + "  Not scanned: " + v.detail);
                break;
        }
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
        say(daemon.why_not.empty() ? std::string("F-PROT: scanning with ClamAV's engine.")
                                   : "F-PROT: scanning with ClamAV's engine, not its daemon: " + daemon.why_not + ".");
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
        };
    }

    // The daemon stopped answering, or went away: the files it held go to
    // the front end's own engine, and so does the rest of the scan.
    bool leave_daemon() {
        if (daemon_left_ || engine_->run().ended_by != 0 || engine_->lost_why().empty()) return false;
        daemon_left_ = true;
        say("F-PROT: " + engine_->lost_why() + "; ClamAV's engine scans the rest.");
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

}  // namespace

void run(int argc, char** argv) {
    std::set_new_handler(out_of_memory);
    const std::string why = dos::start(argc, argv);
    if (!why.empty()) {
        say("F-PROT: " + why);
        dos::end_process(errorlevel_not_as_asked);
    }
    const request r = read_request(dos::command_words());
    if (!r.bad_word.empty()) {
        say("F-PROT: " + r.bad_word + " is no switch of this scanner (/HARD and /LIST are).");
        dos::end_process(errorlevel_not_as_asked);
    }
    host::watch_termination();
    const host::settings settings = host::read_settings();

    tally t;
    reporter report{r, t};
    scan_session session(settings, report);
    bool scanning = session.start();
    const auto problem = [&](const host::walk_problem& p) {
        report(p.path, {p.access_denied ? verdict::kind::unreadable : verdict::kind::error, p.why});
    };
    const host::walk_calls calls{
        .file =
            [&](const host::walked_file& f) {
                host::walk_problem trouble;
                const int fd = scanning ? host::open_walked(f, trouble) : -1;
                if (fd >= 0)
                    scanning = session.submit(fd, f.path);
                else if (scanning)
                    problem(trouble);
            },
        .problem = problem,
        .stop = [&] { return !scanning || host::termination_seen() != 0; },
    };
    if (scanning)
        for (const std::string& top : tops_of(r, t)) host::walk(top, calls);
    if (scanning) session.finish();
    const host::engine_run& run = session.run();

    t.self_test_failed = !run.self_test_passed && run.ended_by == 0;
    t.out_of_memory = run.out_of_memory;
    t.ended_by = run.ended_by != 0 ? run.ended_by : host::termination_seen();
    const std::string trouble = run.trouble;
    session.end();
    if (t.self_test_failed) say("F-PROT: self-test failed: " + trouble);
    if (t.ended_by != 0) say("F-PROT: the scan was ended before it was done.");
    say(summary_line(t));
    dos::end_process(errorlevel_of(t));
}

}  // namespace fprot
