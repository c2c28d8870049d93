// What a file carries besides its bytes, owner and mode that a file written
// anew in its place must take over: its extended attributes (the POSIX ACL
// among them) and its inode flags (chattr).
#pragma once

#include <optional>

namespace dos::host {

// Every extended attribute of the object that this process can see, onto
// to_fd, but those bound to the old content (security.ima, security.evm).
// False when one of them could not be set. from_fd may be an O_PATH one.
bool copy_extended_attributes(int from_fd, int to_fd);

// The inode flags of an open file; 0 where the file system keeps none;
// nothing when they cannot be read.
std::optional<unsigned> inode_flags(int fd);

// The old file's flags that the new one takes while it is still empty
// (no-copy-on-write can be set only then): all but immutable and append-only,
// which would forbid the write and the rename. False when the new file does
// not end up with them.
bool take_flags_before_content(int to_fd, unsigned old_flags);

// Immutable and append-only, set once the new file stands in the old one's place.
bool take_flags_after_rename(int to_fd, unsigned old_flags);

}  // namespace dos::host
