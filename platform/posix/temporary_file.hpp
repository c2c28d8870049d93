// The file a write anew makes beside the one it replaces, until it is renamed
// over it or removed, and the one way the platform writes bytes to a file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <time.h>

#include <cstddef>
#include <string>

#include "platform/posix/owned_fd.hpp"

namespace dos::host {

// All the bytes at offset (-1: where the descriptor stands), through the
// fault hook. A write that a termination request breaks off (one that waits
// on a pipe nobody reads) fails, so that the run acts on the request.
bool write_all_at(int fd, const void* data, std::size_t size, off_t offset);

// The name of a temporary file beside leaf: ".LEAF.new-" and this many
// lowercase hex digits.
constexpr std::size_t temporary_name_digits = 16;
std::string temporary_name_prefix(const std::string& leaf);

// Removes from the folder (a descriptor of it, O_PATH will do) what writes
// of leaf anew by runs that were killed left: regular files of a temporary
// name of leaf, of this process's user, with one link, last changed before
// the moment given. Only for a caller that holds the lock which keeps every
// other run of its user from writing leaf meanwhile: then no such file is
// being written now, and another user's, a link, a folder, a file of
// another name or one made since are never touched.
void remove_left_temporaries(int folder, const std::string& leaf, const struct timespec& before);

// A new file in a folder, mode as given (before the umask). A name in the
// folder is acted on only while it is still this file: in a folder others
// may write, another file may have taken its place.
class temporary_file {
public:
    // Under a hidden random name beside leaf (".LEAF.new-<16 hex digits>"),
    // which nothing else is likely to pick: runs in other PID namespaces on
    // a shared folder have the same process ids.
    temporary_file(int folder, const std::string& leaf, mode_t mode);
    // Under the name given: whatever stands there (a run broken off, a link)
    // is removed first, unfollowed.
    temporary_file(int folder, const std::string& name, mode_t mode, bool fixed_name);
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;
    ~temporary_file() { discard(); }

    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }

    // Renames it over the leaf; it is no longer this run's to remove.
    bool rename_over(const std::string& leaf);

private:
    // Removes it, if the name still stands for it, and closes it.
    void discard();
    bool still_ours() const;
    void take_status();

    int folder_;
    owned_fd fd_;
    std::string name_;
    struct stat made_ {};
};

}  // namespace dos::host
