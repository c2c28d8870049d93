// The two engines behind fprot/host.hpp's engine: the front end's own engine
// process (engine_process.cpp) and the daemon (clamd.cpp), each a class of
// its own with the same calls, chosen once by open_engine().
#pragma once

#include <sys/types.h>

#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "fprot/engine_bounds.hpp"
#include "fprot/engine_error_lines.hpp"
#include "fprot/host.hpp"
#include "fprot/posix/engine_folder.hpp"
#include "fprot/posix/engine_messages.hpp"
#include "platform/posix/child_process.hpp"

namespace fprot::host {

// fprot-engine, found beside the front end's file and started from the
// descriptor it was found by: libclamav with its database loaded once,
// several scanning threads, root given up before it reads anything. It
// lives in a process group of its own that is ended at every end of the
// scan, and dies with the front end. One that goes the engine timeout
// without any answer (stopped, or stuck in a file) is ended, and the files
// it held come back.
class engine_process {
public:
    engine_process(const settings& s, on_verdict verdicts, bool describing = false);
    ~engine_process();
    engine_process(const engine_process&) = delete;
    engine_process& operator=(const engine_process&) = delete;

    result<void> start();
    result<void> submit(handle file, std::size_t id);
    result<void> finish();
    std::vector<handed_file> take_unanswered() { return std::move(held_); }
    const engine_run& run() const { return state_; }

    // Started with --describe: its one answer.
    result<database_description> describe();

private:
    struct reply {
        engine_messages::request_id id;
        char kind;
        std::string detail;
    };

    std::size_t window() const;
    result<void> spawn();
    result<void> make_folder();
    result<void> await(reply& r);
    void give(const reply& r);
    failure lose(const std::string& why);
    failure stall();
    void stop(int signal_number);
    void read_errors();

    settings settings_;
    on_verdict verdicts_;
    bool describing_;
    engine_bounds bounds_;
    engine_run state_;
    std::string lost_;
    engine_folder folder_;
    dos::host::child_process child_;
    handle socket_;
    // Its standard error: a pipe whose lines are passed on, never root's own.
    handle errors_;
    engine_error_lines error_lines_{[](const std::string& line) { write_error(line); }};
    engine_messages::request_id last_ = 0;
    // Kept open until answered, for a new engine should this one stall.
    std::unordered_map<engine_messages::request_id, handed_file> asked_;
    std::vector<handed_file> held_;  // held when it stalled
};

// The ClamAV daemon over its local socket, when it is one to trust (its
// peer runs as root or as the user its configuration names, and its
// configuration alerts on content past its limits, AlertExceedsMax, so that
// nothing it did not scan whole comes back clean). Files go over open
// (FILDES), several at a time in one session (a few for each of its
// MaxThreads, its configuration says how many); a daemon that stops answering
// is left, and what it held is handed back for the front end's own engine.
// So is a daemon whose temporary folder runs short of room, with the files
// it answered clean since: libclamav answers clean for a file it had no room
// to scan.
class daemon_engine {
public:
    daemon_engine(const daemon_choice& daemon, long long timeout_ms, on_verdict verdicts);

    result<void> start();
    result<void> submit(handle file, std::size_t id);
    result<void> finish();
    std::vector<handed_file> take_unanswered();
    const engine_run& run() const { return state_; }

private:
    result<void> send_file(handle file, std::size_t id);
    failure leave(const std::string& why);
    result<void> take_replies();
    void read_replies();
    bool room_for_scans();

    std::string socket_path_, temporary_folder_;
    std::size_t window_;  // requests in flight at most
    long long timeout_ms_;
    on_verdict verdicts_;
    engine_run state_;
    std::string lost_;
    handle socket_;
    long last_ = 0, self_test_id_ = 0;
    bool self_test_answered_ = false;
    std::string replies_;
    std::unordered_map<long, handed_file> asked_;
    std::vector<handed_file> doubted_;  // answered clean with the temporary folder short of room
    bool doubting_ = false;
};

struct engine {
    std::variant<engine_process, daemon_engine> chosen;
};

// A file of one byte, in memory, to be scanned first: the engine's
// self-test. None when none could be made.
handle make_self_test_file();

}  // namespace fprot::host
