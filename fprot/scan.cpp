#include "fprot/scan.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <unistd.h>
#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>

#include "fprot/database_words.hpp"
#include "fprot/file_system_classes.hpp"
#include "fprot/findings_log.hpp"
#include "fprot/host/cache_folder.hpp"
#include "fprot/host/clamd.hpp"
#include "fprot/host/clean_memory.hpp"
#include "fprot/host/database_identity.hpp"
#include "fprot/host/engine_process.hpp"
#include "fprot/host/file_facts.hpp"
#include "fprot/host/metrics_writer.hpp"
#include "fprot/host/mounts.hpp"
#include "fprot/host/settings.hpp"
#include "fprot/host/termination.hpp"
#include "fprot/host/tree_walk.hpp"
#include "fprot/limits.hpp"
#include "fprot/outcome.hpp"
#include "fprot/progress_line.hpp"
#include "fprot/report_file.hpp"
#include "fprot/report_line.hpp"
#include "fprot/request.hpp"
#include "fprot/target_place.hpp"
#include "fprot/wrapped_text.hpp"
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

// A line on the standard output, shown as given, and in the report.
void say_as(const report_line& line, const std::string& shown) {
    progress.hide();
    dos::write_stdout(shown + "\n");
    if (report != nullptr) report->write(line);
    progress.show();
}
void say(const report_line& line) { say_as(line, line.shown); }
void say(std::string_view fixed) { say(report_line{}.text(fixed)); }

[[noreturn]] void out_of_memory() {
    dos::write_stdout("F-PROT: out of memory.\n");
    dos::end_process(errorlevel_out_of_memory);
}

// The host folders and files a request names, each once, nested ones dropped.
// Names that lead nowhere, or onto a file system the walk passes over, are
// said and counted as errors.
std::vector<std::string> tops_of(const request& r, tally& t, const host::walk_mounts& mounts) {
    std::vector<std::string> tops;
    if (r.hard)
        for (const auto& folder : dos::host_paths::drive_folders()) tops.push_back(folder.host_path);
    std::vector<std::string> words = r.targets;
    if (!r.hard && words.empty()) words.push_back(".");  // the current directory
    for (const std::string& word : words) {
        // A drive letter alone is the whole drive.
        const std::string path = word.size() == 2 && word[1] == ':' ? word + "\\" : word;
        const target_place target = place_of_target(path, mounts);
        if (target.why_passed_over) {
            ++t.errors;
            const report_line line =
                report_line{}.typed(word).text("  Not scanned: ").host_text(*target.why_passed_over);
            say(line);
            log_line(dos::log_priority::err, line);
            continue;
        }
        const dos::host_paths::place& place = target.place;
        if (place.what == dos::host_paths::place::state::exists) {
            tops.push_back(place.host_path);
            continue;
        }
        ++t.errors;
        say(report_line{}.typed(word).text(place.what == dos::host_paths::place::state::unreachable
                                               ? "  Not scanned: it cannot be reached"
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

std::int64_t ns_of(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

std::int64_t wall_ns() {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return ns_of(now);
}

// A file handed to the engine that may be remembered as clean: a descriptor
// of its own for the look after the engine's read, and what was seen before.
struct clean_candidate {
    dos::host::owned_fd fd;
    struct stat before;
    host::memory_entry entry;
};

bool same_facts(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           ns_of(a.st_mtim) == ns_of(b.st_mtim) && ns_of(a.st_ctim) == ns_of(b.st_ctim);
}

bool same_facts(const host::memory_entry& a, const host::memory_entry& b) {
    return a.size == b.size && a.mtime_ns == b.mtime_ns && a.ctime_ns == b.ctime_ns;
}

// What the memory knows an open file by, on a file system whose change
// times may be trusted; none elsewhere (the file is then scanned every run).
std::optional<clean_candidate> candidate_of(int fd, int folder_fd, host::file_systems& file_systems) {
    clean_candidate c;
    struct stat folder;
    if (::fstat(fd, &c.before) != 0 || ::fstat(folder_fd, &folder) != 0) return std::nullopt;
    const host::file_system_facts& fs = file_systems.of(fd, c.before.st_dev);
    if (!fs.trusted) return std::nullopt;
    const auto key = host::key_of(fd, fs.fsid);
    if (!key) return std::nullopt;
    c.fd.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!c.fd) return std::nullopt;
    c.entry.key = *key;
    c.entry.folder = host::folder_key(file_systems.of(folder_fd, folder.st_dev).fsid, folder.st_ino);
    c.entry.size = c.before.st_size;
    c.entry.mtime_ns = ns_of(c.before.st_mtim);
    c.entry.ctime_ns = ns_of(c.before.st_ctim);
    return c;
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

    // A mount point the walk did not go into: listed, counted, and a warning
    // in the system log, but no error.
    void passed_over(const host::passed_mount& m) {
        ++t.passed_over;
        const report_line line = report_line{}.name(m.path).text("  Not scanned: ").host_text(m.why);
        say(line);
        log_line(dos::log_priority::warning, line);
    }

    // A file found unchanged since its last clean check, and not read.
    void unchanged(const std::string& host_path, std::int64_t checked_ns) {
        ++t.files;
        ++t.unchanged;
        if (!r.list) return;
        const time_t when = static_cast<time_t>(checked_ns / 1000000000);
        struct tm local {};
        char date[16] = "?";
        if (::localtime_r(&when, &local) != nullptr) std::strftime(date, sizeof date, "%Y-%m-%d", &local);
        say(report_line{}.name(host_path).text("  OK (unchanged, checked ").text(date).text(")"));
    }
};

// The front end's own engine and the database it checks with, as the engine
// process describes it ("F-PROT: scanning with ClamAV's engine, database
// /var/lib/clamav: 8,700,000 signatures, version 27500 of 2026-12-31."), and
// why not the daemon, when one was asked.
report_line engine_line(const host::settings& s, const std::string& why_not_daemon) {
    report_line line;
    line.text("F-PROT: scanning with ClamAV's engine, ");
    if (!why_not_daemon.empty()) line.text("not its daemon: ").host_text(why_not_daemon).text("; ");
    line.text("database ").host_text(host::database_path(s.database)).text(": ");
    std::string why;
    if (const auto d = host::describe_database(s, why))
        line.text(database_words(d->signatures, d->facts));
    else
        line.text("not read (").host_text(why).text(")");
    return line.text(".");
}

// The engine the files go to: the daemon when it is one to trust, else the
// front end's own; a daemon that is left hands what it held unanswered to
// the front end's own engine.
class scan_session {
public:
    scan_session(const host::settings& s, reporter& report, std::function<void(const clean_candidate&)> remember)
        : settings_(s), report_(report), remember_(std::move(remember)) {}

    // The engine line, which names the database, and the engine chosen; it
    // starts when the first file needs it.
    void choose() {
        const host::daemon_choice daemon = settings_.daemon_configuration.empty()
                                               ? host::daemon_choice{}
                                               : host::choose_daemon(settings_.daemon_configuration);
        // Without a database of one's own, the daemon's is the one to load.
        if (settings_.database.empty()) settings_.database = daemon.database;
        if (daemon.socket_path) {
            say(report_line{}
                    .text("F-PROT: scanning with ClamAV's daemon, database ")
                    .host_text(daemon_database_words(host::daemon_version(*daemon.socket_path)))
                    .text("."));
            daemon_socket_ = *daemon.socket_path;
            engine_ = host::make_daemon_engine(*daemon.socket_path, daemon.temporary_folder,
                                               settings_.daemon_timeout_ms, verdicts());
            return;
        }
        say(engine_line(settings_, daemon.why_not));
        engine_ = host::make_engine_process(settings_, verdicts());
    }

    // Starts the engine and its self-test: false when it cannot scan.
    bool start() {
        started_ = true;
        if (engine_->start()) return true;
        if (daemon_socket_.empty() || !engine_->run().trouble.empty() || engine_->run().ended_by != 0) return false;
        return leave_daemon();
    }
    bool started() const { return started_; }

    // Hands over one file, the engine started first if need be; false once
    // nothing more can be scanned.
    bool submit(int fd, const std::string& path, long long size, std::optional<clean_candidate> candidate) {
        if (!started_ && !start()) {
            ::close(fd);
            return false;
        }
        handed_.emplace(next_id_, handed{path, size, std::move(candidate)});
        if (engine_->submit(fd, next_id_++)) return true;
        return leave_daemon();
    }

    const std::string& database() const { return settings_.database; }
    const std::string& daemon_socket() const { return daemon_socket_; }

    bool finish() { return engine_->finish() || (leave_daemon() && engine_->finish()); }

    const host::engine_run& run() const { return engine_->run(); }

    // Ends the engine, whatever state it is in.
    void end() { engine_.reset(); }

private:
    host::on_verdict verdicts() {
        return [this](std::size_t id, const verdict& v) {
            const auto which = handed_.find(id);
            if (which == handed_.end()) return;
            const verdict seen = past_limit(v);
            report_(which->second.path, seen);
            if (seen.what == verdict::kind::clean && which->second.candidate) remember_(*which->second.candidate);
            progress.file_done(which->second.size);
            handed_.erase(which);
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
        const host::on_verdict unscanned = verdicts();
        for (const host::handed_file& f : held) {
            // The engine takes the descriptor over, whatever submit answers.
            if (started && engine_->submit(f.fd, f.id)) continue;
            if (!started) ::close(f.fd);
            const std::string& why = started ? engine_->lost_why() : engine_->run().trouble;
            if (engine_->run().ended_by == 0 && !why.empty()) unscanned(f.id, {verdict::kind::error, why});
        }
        return started && engine_->lost_why().empty() && engine_->run().ended_by == 0;
    }

    struct handed {
        std::string path;
        long long size;  // as the walk saw it
        std::optional<clean_candidate> candidate;
    };

    host::settings settings_;
    reporter& report_;
    std::function<void(const clean_candidate&)> remember_;
    std::unique_ptr<host::engine> engine_;
    std::unordered_map<std::size_t, handed> handed_;
    std::size_t next_id_ = 0;
    std::string daemon_socket_;
    bool started_ = false;
    bool daemon_left_ = false;
};

// The files below the tops and their bytes, for the progress line: a walk
// over their metadata alone, done only where the line is shown.
void count_files(const std::vector<std::string>& tops, host::walk_mounts& mounts) {
    if (!progress.shown()) return;
    long files = 0;
    long long bytes = 0;
    const host::walk_calls count{
        .file =
            [&](const host::walked_file& f) {
                ++files;
                bytes += f.seen.st_size;
            },
        .problem = [](const host::walk_problem&) {},
        .stop = [] { return host::termination_seen() != 0; },
    };
    for (const std::string& top : tops) host::walk(top, count, mounts);
    progress.set_total(files, bytes);
}

// The report, made anew before anything else is said so that it holds every
// line (a report that cannot be written is said first); then words that mean
// nothing here end the run.
void start_report(report_file& opened_report, const request& r) {
    if (!opened_report.refusal().shown.empty()) dos::write_stdout(opened_report.refusal().shown + "\n");
    report = &opened_report;
    if (!r.bad_word.empty()) {
        say(report_line{}
                .text("F-PROT: ")
                .typed(r.bad_word)
                .text(" is no switch of this scanner (/HARD, /LIST, /FULL and /REPORT=file are)."));
        dos::end_process(errorlevel_not_as_asked);
    }
}

// Why the memory of clean files is not used this run, when it is not.
void say_memory_state(const host::clean_memory& memory, bool remembering, const std::string& no_folder) {
    if (!memory.distrust().empty())
        say(report_line{}
                .text("F-PROT: the memory of clean files is not trusted: ")
                .host_text(memory.distrust())
                .text("; every file is scanned."));
    else if (remembering && !memory.usable())
        say(report_line{}.text("F-PROT: no memory of clean files is kept: ").host_text(no_folder).text("."));
}

// What the walk could not read: the user's permissions, or an error.
verdict verdict_of(const host::walk_problem& p) {
    return {p.access_denied ? verdict::kind::unreadable : verdict::kind::error, p.why};
}

// One file the walk met: passed over when the memory knows it unchanged,
// else handed to the engine; false once nothing more can be scanned.
struct file_step {
    host::clean_memory& memory;
    host::file_systems& file_systems;
    reporter& verdicts;
    scan_session& session;

    bool operator()(const host::walked_file& f) {
        host::walk_problem trouble;
        const int fd = host::open_walked(f, trouble);
        if (fd < 0) {
            verdicts(trouble.path, verdict_of(trouble));
            progress.file_done(f.seen.st_size);
            return true;
        }
        std::optional<clean_candidate> candidate;
        if (memory.usable()) candidate = candidate_of(fd, f.folder_fd, file_systems);
        if (candidate) {
            const host::memory_entry* known = memory.find(candidate->entry.key);
            if (known != nullptr && same_facts(*known, candidate->entry) && !memory.due(known->key)) {
                memory.confirm(known->key);
                // A second name of a file this run checked: that check's result, a file scanned.
                if (memory.checked_this_run(known->key))
                    verdicts(f.path, verdict{verdict::kind::clean, {}});
                else
                    verdicts.unchanged(f.path, known->checked_ns);
                progress.file_done(f.seen.st_size);
                ::close(fd);
                return true;
            }
        }
        return session.submit(fd, f.path, f.seen.st_size, std::move(candidate));
    }
};

// The closing lines: a failed self-test with its cause, or an engine that
// had no room to scan in, a scan broken off, a report or a metrics file that
// could not be written, and the summary.
void say_closing_lines(const tally& t, const host::engine_run& run, const std::string& metrics_trouble) {
    if (t.self_test_failed || !run.no_room.empty()) {
        const report_line failed =
            t.self_test_failed
                ? report_line{}.text("F-PROT: self-test failed: ").host_text(run.trouble)
                : report_line{}.text("F-PROT: ClamAV's engine could not start: ").host_text(run.no_room).text(".");
        say(failed);
        log_line(dos::log_priority::err, failed);
    }
    if (t.ended_by != 0) say("F-PROT: the scan was ended before it was done.");
    if (!report->trouble().shown.empty()) say(report->trouble());
    if (!metrics_trouble.empty())
        say(report_line{}.text("F-PROT: the metrics file is not written: ").host_text(metrics_trouble).text("."));
    // On a terminal in lines that fit its columns; whole in the report and the log.
    const report_line summary = report_line{}.text(summary_line(t));
    say_as(summary, dos::host_paths::stdout_is_terminal() ? wrapped(summary.shown) : summary.shown);
    log_line(dos::log_priority::info, summary);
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
    report_file opened_report(r.report);
    start_report(opened_report, r);
    host::watch_termination();
    const host::settings settings = host::read_settings();

    // The memory of clean files, and what a clean check records in it.
    tally t;
    reporter verdicts{r, t};
    const std::int64_t start_ns = wall_ns();
    const std::int64_t settled_before_ns = start_ns - settings.settle_seconds * 1000000000LL;
    // With every file checked at every run there is nothing to remember.
    const bool remembering = settings.recheck_days > 0;
    std::string no_folder;
    host::clean_memory memory(remembering ? host::user_cache_folder(no_folder) : dos::host::owned_fd{}, start_ns);
    std::uint64_t database = 0;
    const auto remember = [&](const clean_candidate& c) {
        struct stat after;
        if (::fstat(c.fd.get(), &after) != 0 || !same_facts(c.before, after) ||
            ns_of(c.before.st_ctim) >= settled_before_ns)
            return;
        host::memory_entry e = c.entry;
        e.database = database;
        e.checked_ns = wall_ns();
        memory.record(e);
    };

    // The engine chosen (started only when the first file needs it) and the
    // database it will check with.
    scan_session session(settings, verdicts, remember);
    session.choose();
    const auto identity = [&] {
        const std::string version =
            session.daemon_socket().empty() ? "" : host::daemon_version(session.daemon_socket());
        return host::database_identity(session.database(), version);
    };
    database = identity();
    // The lines about what the scan may trust follow the engine's, in one
    // order: the memory of clean files, the metrics file, the engine's user.
    say_memory_state(memory, remembering, no_folder);
    memory.plan_rechecks(r.full ? 0 : settings.recheck_days * 86400LL * 1000000000LL);

    // The walk, file by file, and the file systems it goes into.
    const walked_classes_setting classes = read_walked_classes(settings.file_systems);
    for (const std::string& word : classes.unknown)
        say(report_line{}
                .text("F-PROT: FPROT_FILE_SYSTEMS names ")
                .host_text(word)
                .text(", which is no class of file systems (network and fuse are); it is left out."));
    host::walk_mounts mounts(classes.walked);
    host::file_systems file_systems;
    file_step step{memory, file_systems, verdicts, session};
    bool scanning = true;
    const host::walk_calls calls{
        .file = [&](const host::walked_file& f) { scanning = scanning && step(f); },
        .problem = [&](const host::walk_problem& p) { verdicts(p.path, verdict_of(p)); },
        .stop = [&] { return !scanning || host::termination_seen() != 0; },
        .folder_done =
            [&](int fd, const struct stat& st) {
                memory.folder_done(host::folder_key(file_systems.of(fd, st.st_dev).fsid, st.st_ino));
            },
        .passed_over = [&](const host::passed_mount& m) { verdicts.passed_over(m); },
    };
    progress = progress_line(dos::host_paths::stdout_is_terminal(), dos::write_stdout);
    const std::vector<std::string> tops = tops_of(r, t, mounts);
    count_files(tops, mounts);
    for (const std::string& top : tops) host::walk(top, calls, mounts);

    // The engine's end: nothing scanned, what the last self-test showed holds
    // only for the same database; the daemon reloads on a schedule of its
    // own, and a database folder may change under a run.
    if (scanning && !session.started() && host::termination_seen() == 0 && memory.self_tested_database() != database)
        scanning = session.start();
    if (scanning && session.started()) session.finish();
    if (session.started() && identity() != database) memory.forget_this_runs_checks();
    progress.end();
    const host::engine_run& run = session.run();
    if (session.started()) {
        // An engine without room to scan in is no fault of the scanner's: an error.
        t.self_test_failed = !run.self_test_passed && run.ended_by == 0 && run.no_room.empty();
        if (!run.no_room.empty()) ++t.errors;
        if (run.self_test_passed) memory.self_test_passed(database);
    }
    memory.save();
    t.out_of_memory = run.out_of_memory;
    t.ended_by = run.ended_by != 0 ? run.ended_by : host::termination_seen();
    const host::engine_run last_run = run;
    const std::optional<host::database_facts> database_facts = host::reported_database(run, session.daemon_socket());
    session.end();

    const std::string metrics_trouble = host::write_scan_metrics(
        {target_of(r, dos::current_directory()), start_ns, wall_ns(), t, errorlevel_of(t), database_facts});
    say_closing_lines(t, last_run, metrics_trouble);
    dos::end_process(errorlevel_of(t));
}

}  // namespace fprot
