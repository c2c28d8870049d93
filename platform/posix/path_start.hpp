// Starting a program by its path where no one but root and the running user
// can change what the path names.
//
// From its descriptor (execveat) a program cannot be swapped for another, but
// a script started so sees its name as /dev/fd/N. By its path it sees its own
// name, and the path is looked up again: by the start, and by a script's
// interpreter after it. Those lookups find the file that was checked when
// every folder on the way is one that only root and the running user can
// change, and the path, opened anew just before the start, is still that file.
#pragma once

#include <sys/stat.h>

#include <string>

namespace dos::host {

// True when path, with no link in it, names the regular file of status, and
// no user but root and the running user can change any folder on the way:
// every folder from / down is owned by one of them and may be written by no
// one else (others_may_write), but for a sticky folder whose next entry is
// one of theirs, and none lies on a file system whose owners and modes others
// tell (FUSE, network, 9p: owners_told_by_others).
bool others_cannot_change_the_way(const std::string& path, const struct stat& file);

// True when path, opened anew refusing any link on the way, is the file open
// as fd. Async-signal-safe: for between fork and exec.
bool path_still_names(const char* path, int fd);

}  // namespace dos::host
