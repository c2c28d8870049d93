// Where the front end finds ClamAV: the few settings a user may need, from
// the environment.
//   FPROT_CLAMAV      the folder that holds clamscan (otherwise /usr/bin, then /usr/local/bin)
//   FPROT_DATABASE    a database folder or file of one's own (then the daemon is not used)
//   FPROT_CLAMD_CONF  the daemon's configuration, for its local socket (/etc/clamav/clamd.conf)
#pragma once

#include <string>

namespace fprot::host {

struct settings {
    std::string clamscan;            // host path of the command-line scanner (may not exist)
    std::string database;            // empty: ClamAV's own
    std::string daemon_configuration;  // empty: no daemon is to be asked
};

settings read_settings();

// A file of one byte in the temporary folder, to be scanned first: the
// engine's self-test. Empty when none could be made.
std::string make_self_test_file();
void remove_file(const std::string& path);

}  // namespace fprot::host
