// The socket of a system log, made by the test: a program started with the
// sink's mounts sees a /dev of its own (the host's entries, bound) whose log
// is this socket, and the test reads what it sent as the log daemon would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "harness/process.hpp"

namespace e2e {

// One entry as a syslog daemon reads it: "<PRI>Mmm dd hh:mm:ss ident[pid]: text".
struct log_datagram {
    int facility = -1;
    int severity = -1;
    std::string stamp;  // "Mmm dd hh:mm:ss"
    std::string ident;
    pid_t pid = 0;
    std::string text;
};
// Nothing when the datagram is not in that form.
std::optional<log_datagram> parse_log_datagram(const std::string& datagram);

class system_log_sink {
public:
    // Builds the /dev of its own in folder, which must be empty or absent.
    explicit system_log_sink(const std::string& folder);
    ~system_log_sink();
    system_log_sink(const system_log_sink&) = delete;
    system_log_sink& operator=(const system_log_sink&) = delete;

    // For command::private_mounts.
    const std::vector<bind_mount>& mounts() const { return mounts_; }

    // Every datagram received so far, in order, each whole.
    const std::vector<std::string>& datagrams();
    // Waits up to the timeout until at least count have come.
    const std::vector<std::string>& wait_for(std::size_t count, std::chrono::milliseconds timeout);

    // Sends to itself until the queue is full, as a log daemon that has
    // stopped reading leaves it; true when it is.
    bool fill_up();

private:
    std::string dev_;
    int fd_ = -1;
    std::vector<bind_mount> mounts_;
    std::vector<std::string> received_;
};

}  // namespace e2e
