// Which database a check was made with: a digest of the database folder's
// file names, sizes and modification times (of the file, for a database file
// named in the settings), with the daemon's VERSION answer on that route.
#pragma once

#include <cstdint>
#include <string>

namespace fprot::host {

// The database's folder or file: ClamAV's own folder when path is empty.
std::string database_path(const std::string& path);

// path empty: ClamAV's own database folder.
std::uint64_t database_identity(const std::string& path, const std::string& daemon_version);

}  // namespace fprot::host
