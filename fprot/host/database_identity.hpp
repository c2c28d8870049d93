// Which database a check was made with: a digest of the database folder's
// file names, sizes and modification times (of the file, for a database file
// named in the settings), with the daemon's VERSION answer on that route.
#pragma once

#include <cstdint>
#include <string>

namespace fprot::host {

// path empty: ClamAV's own database folder.
std::uint64_t database_identity(const std::string& path, const std::string& daemon_version);

}  // namespace fprot::host
