// The system calls that write a file anew (and hand the engine its folder),
// with a way for a test build to make one of them fail: SUITE_FAULTS holds
// entries such as "write:2:after=10" (the second write writes 10 bytes,
// then fails), "fsync:1", "ftruncate:1", "rename:1" or "fchown:1",
// separated by commas; a call that fails sets errno to EIO. "rename:1:kill"
// kills the process with SIGKILL at that call instead, as a run killed at
// that step. The variable is read only in a build configured with
// SUITE_FAULT_HOOK (the test builds). Release builds compile it to nothing:
// each call below is then the system call itself.
#pragma once

#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

namespace dos::host::faulty {

#ifdef SUITE_FAULT_HOOK
ssize_t pwrite(int fd, const void* data, size_t size, off_t offset);
ssize_t write(int fd, const void* data, size_t size);
int fsync(int fd);
int ftruncate(int fd, off_t length);
int renameat(int from_folder, const char* from, int to_folder, const char* to);
int fchown(int fd, uid_t owner, gid_t group);
#else
inline ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) { return ::pwrite(fd, data, size, offset); }
inline ssize_t write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
inline int fsync(int fd) { return ::fsync(fd); }
inline int ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
inline int renameat(int from_folder, const char* from, int to_folder, const char* to) {
    return ::renameat(from_folder, from, to_folder, to);
}
inline int fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
#endif

}  // namespace dos::host::faulty
