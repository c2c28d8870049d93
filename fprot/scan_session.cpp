#include "fprot/scan_session.hpp"

#include <algorithm>
#include <vector>

#include "fprot/limits.hpp"

namespace fprot {

scan_session::scan_session(const settings& s, const host::daemon_choice& daemon, output& out, on_settled settled)
    : settings_(s), daemon_(daemon.socket_path.has_value()), out_(out), settled_(std::move(settled)) {
    engine_ = host::open_engine(settings_, daemon, verdicts());
}

bool scan_session::start() {
    started_ = true;
    const result<void> started = host::start(*engine_);
    if (started) return true;
    // A daemon that did not take the session leaves the scan to the front
    // end's own engine; an own engine that stalled at its start is replaced.
    return (daemon_ || run().stalled) && started.is(failure::kind::lost) && hand_over(started.fault());
}

bool scan_session::submit(host::handle file, handed what) {
    if (!started_ && !start()) return false;
    const std::size_t id = next_id_++;
    what.engine = engine_number_;
    handed_.emplace(id, std::move(what));
    const result<void> taken = host::submit(*engine_, std::move(file), id);
    return taken || hand_over(taken.fault());
}

bool scan_session::finish() {
    for (result<void> finished = host::finish(*engine_); !finished; finished = host::finish(*engine_))
        if (!hand_over(finished.fault())) return false;
    return true;
}

host::on_verdict scan_session::verdicts() {
    return [this](std::size_t id, const verdict& v) {
        const auto which = handed_.find(id);
        if (which == handed_.end()) return;
        const handed file = std::move(which->second);
        handed_.erase(which);
        settled_(file, past_limit(v));
    };
}

// The engine was lost: once a scan, what it held goes to a new engine of the
// front end's own, and so does the rest of the scan. A file no engine took
// is not scanned, with the reason of the engine that lost it; after a
// termination request nothing more is said of any.
bool scan_session::hand_over(const failure& lost) {
    if (lost.what == failure::kind::lost && run().stalled) return restart(lost);
    std::vector<host::handed_file> held = take_back();
    if (lost.what != failure::kind::lost || handed_over_) {
        settle_lost(engine_number_, lost);
        return false;
    }
    handed_over_ = true;
    out_.say(report_line{}.text("F-PROT: ").host_text(lost.why).text("; ClamAV's engine scans the rest."));
    for (const host::handed_file& f : held) handed_.at(f.id).engine = engine_number_ + 1;
    settle_lost(engine_number_++, lost);
    return start_new(std::move(held));
}

// A new engine of the front end's own, given the files another held. One
// that does not start, or stalls at its start too, is not tried again.
// Only the last of a full window waits for an answer, so a failure as they
// are handed over leaves none of them behind.
bool scan_session::start_new(std::vector<host::handed_file> files) {
    engine_ = host::open_engine(settings_, {}, verdicts());
    const result<void> started = host::start(*engine_);
    if (!started) {
        settle_lost(engine_number_, started.is(failure::kind::ended) ? started.fault() : failed(run().trouble));
        return false;
    }
    for (host::handed_file& f : files) {
        const result<void> taken = host::submit(*engine_, std::move(f.fd), f.id);
        if (!taken) return hand_over(taken.fault());
    }
    return true;
}

// An own engine stalled: its group was ended, and a new engine scans what
// it held, but for the files the engine before it stalled holding too. Each
// file gets two engines at most, so that every stall moves the scan on.
bool scan_session::restart(const failure& stalled) {
    std::vector<host::handed_file> held = take_back();
    // The last handed over first: the file an engine was stuck in is among
    // the first it was given, and those behind it get their answers before
    // the new engine meets it.
    std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.id > b.id; });
    out_.say(report_line{}.text("F-PROT: ").host_text(stalled.why).text("; a new engine scans the files it held."));
    const int stalled_engine = engine_number_++;
    std::vector<host::handed_file> again;
    for (host::handed_file& f : held) {
        handed& file = handed_.at(f.id);
        if (file.stalled_on >= 0 && file.stalled_on == stalled_engine - 1) {
            const handed settled = std::move(file);
            handed_.erase(f.id);
            settled_(settled, {verdict::kind::not_whole, "scan time"});
            continue;
        }
        file.stalled_on = stalled_engine;
        file.engine = engine_number_;
        again.push_back(std::move(f));
    }
    return start_new(std::move(again));
}

// The files of the scan the engine hands back unanswered (not its self-test).
std::vector<host::handed_file> scan_session::take_back() {
    std::vector<host::handed_file> held = host::take_unanswered(*engine_);
    std::erase_if(held, [&](const host::handed_file& f) { return handed_.count(f.id) == 0; });
    return held;
}

// The files the engine of that number held, answered by none: not scanned.
void scan_session::settle_lost(int engine, const failure& why) {
    if (why.what == failure::kind::ended || why.why.empty()) return;
    std::vector<std::size_t> lost;
    for (const auto& [id, file] : handed_)
        if (file.engine == engine) lost.push_back(id);
    for (std::size_t id : lost) {
        const auto which = handed_.find(id);
        const handed file = std::move(which->second);
        handed_.erase(which);
        settled_(file, {verdict::kind::error, why.why});
    }
}

}  // namespace fprot
