// A folder's entries put on the disk after a rename in it, so that a power
// loss shortly after cannot bring the old file back.
#pragma once

namespace dos::host {

// fsync of the folder; true when it went to the disk, or when the folder
// cannot be synced at all: held O_PATH (one that could not be opened for
// reading), or on a file system without the call.
bool sync_folder(int folder);

}  // namespace dos::host
