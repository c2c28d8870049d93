// Handing files to ClamAV: the front end's own engine process (libclamav),
// or the daemon when it is one to trust. Files go over open, as descriptors,
// never by name. Either way the first file is the front end's self-test (one
// byte in memory), whose clean verdict shows that the engine runs and its
// database loaded, so that a broken database is never taken for a file that
// could not be scanned, or for a clean scan.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fprot/engine_reply.hpp"

namespace fprot::host {

// Called for each file the engine gave a verdict on, by the caller's number.
using on_verdict = std::function<void(std::size_t id, const verdict& v)>;

// The signature database as the engine reports it: 0 for what it carries none of.
struct database_facts {
    long long version = 0;
    long long built = 0;  // seconds since the epoch
};

struct engine_run {
    bool self_test_passed = false;
    std::string trouble;  // what the engine said when it could not start or load
    std::string no_room;  // of that, why it had no temporary folder to scan in
    bool out_of_memory = false;
    int ended_by = 0;                        // the termination request that ended it
    std::optional<database_facts> database;  // once the engine loaded it
};

// A file handed over and not yet answered.
struct handed_file {
    int fd;
    std::size_t id;
};

class engine {
public:
    virtual ~engine() = default;
    // Starts, and scans the self-test file: false when it cannot (run() says why).
    virtual bool start() = 0;
    // Takes over fd. False once the engine is lost (a termination request, or
    // the engine went away); what it held is then in take_unanswered().
    virtual bool submit(int fd, std::size_t id) = 0;
    // Waits for every answer; false as for submit.
    virtual bool finish() = 0;
    // The files given but not answered, their descriptors the caller's again.
    virtual std::vector<handed_file> take_unanswered() = 0;
    const engine_run& run() const { return state; }
    // Why the engine was left before the end, for the user.
    const std::string& lost_why() const { return lost; }

protected:
    engine_run state;
    std::string lost;
};

}  // namespace fprot::host
