// The ClamAV daemon over its local socket, when it is one to trust: its peer
// runs as root or as the user its configuration names, and its configuration
// alerts on content past its limits (AlertExceedsMax), so that nothing it did
// not scan whole comes back clean. Files go over open (FILDES), several at a
// time in one session; a daemon that stops answering is left, and what it
// held is handed back for the front end's own engine. So is a daemon whose
// temporary folder runs short of room, with the files it answered clean
// since: libclamav answers clean for a file it had no room to scan.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "fprot/host/engine.hpp"

namespace fprot::host {

struct daemon_choice {
    std::optional<std::string> socket_path;  // the daemon to use, if any
    std::string why_not;                     // otherwise, when there was one to ask: why it is not used
    std::string database;                    // the database folder its configuration names
    std::string temporary_folder;            // where it unpacks what it scans
};

daemon_choice choose_daemon(const std::string& configuration);

// The daemon's VERSION answer (its engine and database versions); empty
// when it gives none.
std::string daemon_version(const std::string& socket_path);

std::unique_ptr<engine> make_daemon_engine(const std::string& socket_path, const std::string& temporary_folder,
                                           long long timeout_ms, const on_verdict& report);

}  // namespace fprot::host
