// The engine the files go to: the daemon when it is one to trust, else the
// front end's own. An engine lost during the scan (a daemon that stops
// answering or goes away, an engine process that ends) is handed over once:
// what it held unanswered, and the rest of the scan, go to a new engine of
// the front end's own. An own engine that stalls (no answer for the engine
// timeout) is ended and a new one scans what it held, every time; a file
// that two engines in a row stalled holding is not scanned whole, over the
// scan time limit. Every file handed to an engine is settled once: by its
// verdict, or, when no engine is left to scan it, as not scanned.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fprot/host.hpp"
#include "fprot/output.hpp"
#include "fprot/remembering.hpp"

namespace fprot {

// A file handed to the engine, as the walk saw it.
struct handed {
    std::string path;
    long long size = 0;
    std::optional<clean_candidate> candidate;
    int engine = 0;       // which engine of the scan holds it, from 0
    int stalled_on = -1;  // the engine that last stalled holding it
};

// Called once for each file handed over: its verdict as the user is to see it.
using on_settled = std::function<void(const handed& file, const verdict& v)>;

class scan_session {
public:
    // Starts nothing yet: the engine starts when the first file needs it.
    scan_session(const settings& s, const host::daemon_choice& daemon, output& out, on_settled settled);
    // The engine answers to this session by its address.
    scan_session(const scan_session&) = delete;
    scan_session& operator=(const scan_session&) = delete;

    // Starts the engine and its self-test: false when it cannot scan.
    bool start();
    bool started() const { return started_; }

    // Hands over one file, the engine started first if need be; false once
    // nothing more can be scanned.
    bool submit(host::handle file, handed what);

    // Waits for every answer; false when the engine was lost for good.
    bool finish();

    const host::engine_run& run() const { return host::run_of(*engine_); }

    // Ends the engine, whatever state it is in.
    void end() { engine_.reset(); }

private:
    host::on_verdict verdicts();
    bool hand_over(const failure& lost);
    bool restart(const failure& stalled);
    bool start_new(std::vector<host::handed_file> files);
    std::vector<host::handed_file> take_back();
    void settle_lost(int engine, const failure& why);

    settings settings_;
    bool daemon_;
    output& out_;
    on_settled settled_;
    host::engine_ptr engine_;
    std::unordered_map<std::size_t, handed> handed_;
    std::size_t next_id_ = 0;
    int engine_number_ = 0;
    bool started_ = false;
    bool handed_over_ = false;
};

}  // namespace fprot
