// Whether a folder's file system has room for a scan's temporary files.
// libclamav answers a file clean when it could not make the folder it scans
// the file in; the daemon passes that answer on and says nothing else of it,
// so the room left in its temporary folder is looked at instead.
#pragma once

#include <string>

#include "fprot/result.hpp"

namespace fprot::host {

// Whether the file system of the folder (found by its path, as the daemon
// finds it) has at least 1 MiB and 64 inodes free for a user without root's
// reserve; else what it lacks: "has only 4 KiB free", or "cannot be looked
// at: Permission denied".
result<void> room_for_scans(const std::string& folder);

}  // namespace fprot::host
