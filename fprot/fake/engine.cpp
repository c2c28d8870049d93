// The fake host's engines: the daemon and the front end's own engine
// process, answering each file as the test planted it, and going away when
// the test's script says so.
#include "fprot/fake/state.hpp"

namespace fprot::host {

// One fake engine, either the daemon or the own process. start readies it, submit hands it files,
// finish closes the run, and take_unanswered gives back what it still held. It has no thread: a
// verdict is delivered through the callback before submit returns. Once lost is set, submit and
// finish go on failing with that reason.
struct engine {
    bool daemon = false;
    bool stopped = false;
    std::size_t window = 0;
    long long timeout_s = 0;
    on_verdict verdicts;
    engine_run run;
    int answered = 0;
    std::string lost;               // why it was lost; empty while it answers
    std::vector<handed_file> held;  // handed over and not answered
};

}  // namespace fprot::host

namespace fprot::fake {
namespace {

constexpr const char* daemon_socket = "/run/clamav/clamd.ctl";

// The first reason is kept, so later failures repeat why the engine was really lost.
failure lose(host::engine& e, const std::string& why) {
    if (e.lost.empty()) e.lost = why;
    return failed(failure::kind::lost, e.lost);
}

// The own engine gave no answer for its timeout: ended, its files kept.
failure stall(host::engine& e) {
    e.run.stalled = true;
    if (e.run.trouble.empty())
        e.run.trouble = "the engine process gave no answer for " + std::to_string(e.timeout_s) + " s";
    return lose(e, e.run.trouble);
}

// A termination request is a failure of its own kind and leaves lost unset, so it is not mistaken
// for an engine that broke down.
failure ended(host::engine& e) {
    e.run.ended = true;
    return failed(failure::kind::ended, {});
}

// The engine's answer for a file, by the test's plan.
void answer_file(host::engine& e, host::handle file, std::size_t id) {
    // The path is read before the handle may be moved into held.
    const std::string path = object_of(file)->path;
    const auto planted = the_host().answers.find(path);
    const answer a = planted == the_host().answers.end() ? answer::clean : planted->second.first;
    const std::string detail = planted == the_host().answers.end() ? std::string() : planted->second.second;
    if (a == answer::none || e.stopped) {
        e.held.push_back({std::move(file), id});
        // The own engine is stuck in it: what comes after waits too.
        if (!e.daemon) e.stopped = true;
        return;
    }
    // Held files are not counted, so the script's answer limits count verdicts alone.
    ++e.answered;
    const verdict::kind kind = a == answer::clean   ? verdict::kind::clean
                               : a == answer::found ? verdict::kind::found
                                                    : verdict::kind::error;
    e.verdicts(id, {kind, detail});
}

}  // namespace
}  // namespace fprot::fake

namespace fprot::host {

using fake::the_host;

// The database name plays no part: the script alone decides, and open_engine takes a socket path
// as the sign of a daemon.
daemon_choice choose_daemon(const std::string&) {
    daemon_choice choice;
    choice.temporary_folder = "/tmp";
    if (the_host().script.daemon)
        choice.socket_path = fake::daemon_socket;
    else
        choice.why_not = the_host().script.daemon_why_not;
    return choice;
}

std::string daemon_version(const std::string&) { return the_host().script.daemon_version; }

engine_ptr open_engine(const settings& s, const daemon_choice& daemon, on_verdict verdicts) {
    engine_ptr e(new engine);
    e->daemon = daemon.socket_path.has_value();
    // With 1 thread the window is 4. If the first file is never answered, the next ones are held
    // behind it, and handing over the fourth makes the own engine stall.
    e->window = static_cast<std::size_t>(s.threads) * 2 + 2;
    e->timeout_s = s.engine_timeout_ms / 1000;
    e->verdicts = std::move(verdicts);
    return e;
}

void engine_closer::operator()(engine* e) const { delete e; }

result<void> start(engine& e) {
    const fake::engine_script& script = the_host().script;
    if (the_host().termination) return fake::ended(e);
    if (e.daemon) {
        if (script.daemon_takes_no_session) return fake::lose(e, "the daemon did not take the session");
    } else {
        ++the_host().engines_started;
        if (!script.own_starts) e.run.trouble = "there is no fprot-engine beside the front end";
        // The count has just gone up, so the first engine is number 1 and a stopped_engine of 0
        // matches none.
        e.stopped = the_host().engines_started == script.stopped_engine;
        // Returns before the database facts are filled in, as the engine never got as far as
        // telling them.
        if (e.stopped && script.stopped_at_start) return fake::stall(e);
        e.run.database = database_facts{};
    }
    // An earlier trouble is kept, so a process that did not start is not reported as a bad
    // database.
    if (e.run.trouble.empty() && !script.self_test_passes) e.run.trouble = "the database holds no signatures";
    if (!e.run.trouble.empty()) return failed(e.run.trouble);
    e.run.self_test_passed = true;
    return {};
}

result<void> submit(engine& e, handle file, std::size_t id) {
    const fake::engine_script& script = the_host().script;
    if (the_host().termination) return fake::ended(e);
    if (!e.lost.empty()) return failed(failure::kind::lost, e.lost);
    // Noted before the outcome is known: a file that finds the engine gone counts as handed over
    // too.
    the_host().scanned.push_back(fake::object_of(file)->path);
    const int answers = e.daemon ? script.daemon_answers : script.own_answers;
    if (answers >= 0 && e.answered >= answers) {
        // The file is not put in held, so it is closed here and cannot be given back.
        if (!e.daemon) return fake::lose(e, "the engine process took no more files");
        e.held.push_back({std::move(file), id});
        // With daemon_answers 3 and daemon_holds 2, files 1 to 3 are answered, the fourth is held,
        // and the fifth is held and loses the daemon; both can then be taken back.
        if (static_cast<int>(e.held.size()) >= script.daemon_holds)
            return fake::lose(e, "the daemon gave no answer for 1 s");
        return {};
    }
    fake::answer_file(e, std::move(file), id);
    if (!e.daemon && e.held.size() >= e.window) return fake::stall(e);
    return {};
}

result<void> finish(engine& e) {
    if (the_host().termination) return fake::ended(e);
    if (!e.lost.empty()) return failed(failure::kind::lost, e.lost);
    // Nothing held means every file kept by the engine has had its verdict, and the run ends well.
    if (e.held.empty()) return {};
    return e.daemon ? fake::lose(e, "the daemon gave no answer for 1 s") : fake::stall(e);
}

std::vector<handed_file> take_unanswered(engine& e) {
    // An own engine gives files back only after a stall; one that died or was ended returns none.
    // A daemon's are returned whatever the reason.
    if (!e.daemon && !e.run.stalled) return {};
    // The open handles pass to the caller with their ids.
    return std::move(e.held);
}

const engine_run& run_of(const engine& e) { return e.run; }

std::optional<std::string> engine_stand_in_user() {
    const std::string& user = the_host().script.engine_stand_in_user;
    return user.empty() ? std::nullopt : std::optional(user);
}

result<database_description> describe_database(const settings&) {
    return database_description{the_host().script.signatures, {}};
}

std::uint64_t database_identity(const std::string& database, const std::string& daemon_version) {
    // The newlines keep the parts apart, so that text moved from one to the next gives another
    // string; a new generation stands for a changed database.
    return std::hash<std::string>{}(database + "\n" + daemon_version + "\n" +
                                    std::to_string(the_host().script.database_generation));
}

}  // namespace fprot::host
