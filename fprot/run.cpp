#include "fprot/run.hpp"

#include <optional>

#include "fprot/big_files.hpp"
#include "fprot/clean_memory.hpp"
#include "fprot/database_words.hpp"
#include "fprot/engine_bounds.hpp"
#include "fprot/findings_log.hpp"
#include "fprot/listing.hpp"
#include "fprot/metrics_writer.hpp"
#include "fprot/open_as_walked.hpp"
#include "fprot/outcome.hpp"
#include "fprot/output.hpp"
#include "fprot/remembering.hpp"
#include "fprot/request.hpp"
#include "fprot/scan_session.hpp"
#include "fprot/targets.hpp"
#include "fprot/wrapped_text.hpp"
#include "platform/dos.hpp"

namespace fprot {
namespace {

constexpr int errorlevel_not_as_asked = 1;
constexpr std::int64_t ns_a_second = 1000000000LL;

// A word that means nothing here ends the run, said after the report's
// refusal so that the report holds it.
std::optional<int> refuse_bad_word(const request& r, output& out) {
    if (r.bad_word.empty()) return std::nullopt;
    out.say(report_line{}
                .text("F-PROT: ")
                .typed(r.bad_word)
                .text(" is no switch of this scanner (/HARD, /LIST, /FULL and /REPORT=file are)."));
    return errorlevel_not_as_asked;
}

// The engine the files go to, and the database it checks with.
struct engine_choice {
    host::daemon_choice daemon;
    std::string daemon_version;  // its VERSION answer at the start; empty for the own engine
};

// The front end's own engine and the database it checks with, as the engine
// process describes it ("F-PROT: scanning with ClamAV's engine, database
// /var/lib/clamav: 8,700,000 signatures, version 27500 of 2026-12-31."), and
// why not the daemon, when one was asked.
report_line engine_line(const settings& s, const std::string& why_not_daemon) {
    report_line line;
    line.text("F-PROT: scanning with ClamAV's engine, ");
    if (!why_not_daemon.empty()) line.text("not its daemon: ").host_text(why_not_daemon).text("; ");
    line.text("database ").host_text(database_path(s.database)).text(": ");
    const result<host::database_description> d = host::describe_database(s);
    if (d)
        line.text(database_words(d->signatures, d->facts));
    else
        line.text("not read (").host_text(d.why()).text(")");
    return line.text(".");
}

// The daemon when it is one to trust, else the front end's own engine, and
// the first line, which names the database. Without a database of one's
// own, the daemon's is the one to load.
engine_choice choose_engine(settings& s, output& out) {
    engine_choice chosen;
    if (!s.daemon_configuration.empty()) chosen.daemon = host::choose_daemon(s.daemon_configuration);
    if (s.database.empty()) s.database = chosen.daemon.database;
    if (!chosen.daemon.socket_path) {
        out.say(engine_line(s, chosen.daemon.why_not));
        return chosen;
    }
    chosen.daemon_version = host::daemon_version(*chosen.daemon.socket_path);
    out.say(report_line{}
                .text("F-PROT: scanning with ClamAV's daemon, database ")
                .host_text(daemon_database_words(chosen.daemon_version))
                .text("."));
    return chosen;
}

// The memory of clean files, when the settings keep one (with every file
// checked at every run there is nothing to remember), and why it is not
// used this run, when it is not.
clean_memory open_memory(const settings& s, const request& r, std::int64_t start_ns, output& out) {
    const bool remembering = s.recheck_days > 0;
    result<host::folder> folder = remembering ? host::cache_folder() : failed({});
    clean_memory memory(folder ? std::optional(std::move(folder.value())) : std::nullopt, start_ns);
    if (!memory.distrust().empty())
        out.say(report_line{}
                    .text("F-PROT: the memory of clean files is not trusted: ")
                    .host_text(memory.distrust())
                    .text("; every file is scanned."));
    else if (remembering && !memory.usable())
        out.say(report_line{}.text("F-PROT: no memory of clean files is kept: ").host_text(folder.why()).text("."));
    memory.plan_rechecks(r.full ? 0 : s.recheck_days * 86400LL * ns_a_second);
    return memory;
}

// A metrics file that is not as the last scan wrote it (cut short, changed),
// said before the scan; its end keeps what can be read of it.
void say_metrics_damage(const settings& s, output& out) {
    const std::string damage = metrics_file_damage(s.metrics_folder);
    if (!damage.empty())
        out.say(report_line{}
                    .text("F-PROT: the metrics file is damaged: ")
                    .host_text(damage)
                    .text("; what can be read of it is kept."));
}

// The lines about the engine: the user the front end's own scans as, when
// not its own, and an engine timeout refused.
void say_engine_lines(const engine_choice& chosen, const std::optional<std::string>& refused_timeout, output& out) {
    const std::optional<std::string> user = chosen.daemon.socket_path ? std::nullopt : host::engine_stand_in_user();
    if (user)
        out.say(report_line{}
                    .text("F-PROT: the engine runs as ")
                    .host_text(*user)
                    .text(": there is no user _fprot-engine."));
    if (refused_timeout) out.say(report_line{}.text(*refused_timeout));
}

// The file systems the walk goes into, and the words of FPROT_FILE_SYSTEMS
// that name none, said.
host::file_systems_ptr walked_file_systems(const settings& s, output& out) {
    const walked_classes_setting classes = read_walked_classes(s.file_systems);
    for (const std::string& word : classes.unknown)
        out.say(report_line{}
                    .text("F-PROT: FPROT_FILE_SYSTEMS names ")
                    .host_text(word)
                    .text(", which is no class of file systems (network and fuse are); it is left out."));
    return host::open_file_systems(classes.walked);
}

// The walk over the files' metadata before the scan: their count and bytes
// for the progress line, and the big files to hand over first.
void survey(const std::vector<std::string>& tops, host::file_systems& systems, progress_line& progress,
            big_files& big) {
    long files = 0;
    long long bytes = 0;
    const host::walk_calls count{
        .file =
            [&](const host::walked_file& f) {
                ++files;
                bytes += f.seen.size;
                big.consider(f, systems);
            },
        .problem = [](const host::walk_problem&) {},
        .stop = [] { return host::termination_requested(); },
    };
    for (const std::string& top : tops) host::walk(top, count, systems);
    if (progress.shown()) progress.set_total(files, bytes);
}

// What the walk could not read: the user's permissions, or an error.
verdict verdict_of(const failure& f) {
    return {f.what == failure::kind::denied ? verdict::kind::unreadable : verdict::kind::error, f.why};
}

// What a scan carries through its walk.
struct walk_state {
    clean_memory& memory;
    host::file_systems& systems;
    listing& list;
    scan_session& session;
    big_files& big;
    bool scanning = true;
};

// A file open and checked: passed over when the memory knows it unchanged,
// else handed to the engine; false once nothing more can be scanned.
bool scan_opened(walk_state& w, const std::string& path, long long size, host::opened_file opened,
                 std::optional<clean_candidate> candidate) {
    if (candidate)
        if (const memory_entry* known = known_unchanged(w.memory, *candidate)) {
            w.memory.confirm(known->key);
            // A second name of a file this run checked: that check's result, a file scanned.
            if (w.memory.checked_this_run(known->key))
                w.list.verdict_on(path, verdict{verdict::kind::clean, {}});
            else
                w.list.unchanged(path, known->checked_ns);
            w.list.out.progress.file_done(size);
            return true;
        }
    return w.session.submit(std::move(opened.fd), handed{path, size, std::move(candidate)});
}

// One file the walk met, unless it went over with the big ones.
bool scan_walked_file(walk_state& w, const host::walked_file& f) {
    if (w.big.handed_before(f)) return true;
    result<host::opened_file> opened = open_as_walked(f);
    if (!opened) {
        w.list.verdict_on(f.path, verdict_of(opened.fault()));
        w.list.out.progress.file_done(f.seen.size);
        return true;
    }
    std::optional<clean_candidate> candidate;
    if (w.memory.usable()) candidate = candidate_of(opened.value(), f, w.systems);
    return scan_opened(w, f.path, f.seen.size, std::move(opened.value()), std::move(candidate));
}

// The big files, the largest first, before the walk meets them.
void scan_big_files(walk_state& w) {
    for (big_file& b : w.big.take_largest_first()) {
        if (!w.scanning || host::termination_requested()) return;
        w.scanning = scan_opened(w, b.path, b.seen.size, std::move(b.opened), std::move(b.candidate));
    }
}

// The walk of every top, file by file, and the file systems it goes into.
bool walk_tops(walk_state& w, const std::vector<std::string>& tops) {
    const host::walk_calls calls{
        .file = [&](const host::walked_file& f) { w.scanning = w.scanning && scan_walked_file(w, f); },
        .problem = [&](const host::walk_problem& p) { w.list.verdict_on(p.path, verdict_of(p.fault)); },
        .stop = [&] { return !w.scanning || host::termination_requested(); },
        .folder_done = [&](std::uint64_t folder) { w.memory.folder_done(folder); },
        .passed_over = [&](const host::passed_mount& m) { w.list.passed_over(m.path, m.why); },
    };
    for (const std::string& top : tops) host::walk(top, calls, w.systems);
    return w.scanning;
}

// The engine's end. With nothing scanned, what the last self-test showed
// holds only for the same database; the daemon reloads on a schedule of
// its own, and a database folder may change under a run, which makes
// the run's checks of no database anyone knows.
void finish_engine(scan_session& session, bool scanning, clean_memory& memory, std::uint64_t database) {
    if (scanning && !session.started() && !host::termination_requested() && memory.self_tested_database() != database)
        scanning = session.start();
    if (scanning && session.started()) session.finish();
}

// What the engine's run adds to the counts: a failed self-test (an engine
// without room to scan in is no fault of the scanner's, but an error), the
// engine out of memory, a termination request.
void count_engine_run(const host::engine_run& run, bool started, tally& t) {
    if (started) {
        t.self_test_failed = !run.self_test_passed && !run.ended && run.no_room.empty();
        if (!run.no_room.empty()) ++t.errors;
    }
    t.out_of_memory = run.out_of_memory;
    t.ended = run.ended || host::termination_requested();
}

// The database facts for the metrics: the engine's, else the daemon's
// VERSION answer at the end, else none.
std::optional<host::database_facts> reported_database(const host::engine_run& run, const engine_choice& chosen,
                                                      const std::string& end_version) {
    if (run.database) return run.database;
    if (!chosen.daemon.socket_path || end_version.empty()) return std::nullopt;
    return database_of_version(end_version);
}

// The closing lines: a failed self-test with its cause, or an engine that
// had no room to scan in, a scan broken off, a report or a metrics file that
// could not be written, and the summary.
void say_closing_lines(const tally& t, const host::engine_run& run, const result<void>& metrics, output& out) {
    if (t.self_test_failed || !run.no_room.empty()) {
        const report_line failed =
            t.self_test_failed
                ? report_line{}.text("F-PROT: self-test failed: ").host_text(run.trouble)
                : report_line{}.text("F-PROT: ClamAV's engine could not start: ").host_text(run.no_room).text(".");
        out.say(failed);
        log_line(dos::log_priority::err, failed);
    }
    if (t.ended) out.say("F-PROT: the scan was ended before it was done.");
    if (!out.report.trouble().shown.empty()) out.say(out.report.trouble());
    if (!metrics)
        out.say(report_line{}.text("F-PROT: the metrics file is not written: ").host_text(metrics.why()).text("."));
    // On a terminal in lines that fit its columns; whole in the report and the log.
    const report_line summary = report_line{}.text(summary_line(t));
    out.say_as(summary, host::output_is_terminal() ? wrapped(summary.shown) : summary.shown);
    log_line(dos::log_priority::info, summary);
}

}  // namespace

int run_scan(const std::vector<std::string>& words, settings s) {
    const request r = read_request(words);
    output out = open_output(r.report);
    if (const auto refused = refuse_bad_word(r, out)) return *refused;
    const std::int64_t start_ns = host::now_ns();

    // The engine (started only when the first file needs it) and the
    // database it checks with. The lines about what the scan may trust
    // follow the engine's, in one order: the memory of clean files, the
    // metrics file, the engine's user, the engine's timeout.
    const std::optional<std::string> refused_timeout = settle_engine_timeout(s);
    const engine_choice chosen = choose_engine(s, out);
    const std::uint64_t database = host::database_identity(s.database, chosen.daemon_version);
    clean_memory memory = open_memory(s, r, start_ns, out);
    say_metrics_damage(s, out);
    say_engine_lines(chosen, refused_timeout, out);

    tally t;
    listing list{r, t, out};
    const std::int64_t settled_before_ns = start_ns - s.settle_seconds * ns_a_second;
    scan_session session(s, chosen.daemon, out, [&](const handed& file, const verdict& v) {
        list.verdict_on(file.path, v);
        if (v.what == verdict::kind::clean && file.candidate)
            remember_clean(memory, *file.candidate, database, settled_before_ns);
        out.progress.file_done(file.size);
    });

    const host::file_systems_ptr systems = walked_file_systems(s, out);
    const std::vector<std::string> tops = tops_of(r, *systems, t, out);
    big_files big(host::room_for_open_files(big_files_held), memory.usable());
    survey(tops, *systems, out.progress, big);
    walk_state w{memory, *systems, list, session, big};
    scan_big_files(w);
    const bool scanning = walk_tops(w, tops);

    finish_engine(session, scanning, memory, database);
    const std::string end_version =
        chosen.daemon.socket_path ? host::daemon_version(*chosen.daemon.socket_path) : std::string();
    if (session.started() && host::database_identity(s.database, end_version) != database)
        memory.forget_this_runs_checks();
    out.progress.end();
    const host::engine_run engine = session.run();
    count_engine_run(engine, session.started(), t);
    if (session.started() && engine.self_test_passed) memory.self_test_passed(database);
    memory.save();
    session.end();

    const result<void> metrics =
        write_scan_metrics({target_of(r, dos::current_directory()), start_ns, host::now_ns(), t, errorlevel_of(t),
                            reported_database(engine, chosen, end_version)},
                           s.metrics_folder);
    say_closing_lines(t, engine, metrics, out);
    return errorlevel_of(t);
}

}  // namespace fprot
