// Folders and the files in them, for the front end and cadensav-metrics:
// every name opened in its folder's descriptor without following a link,
// every write through the platform's one way and its fault hook.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fprot/host.hpp"
#include "fprot/posix/host_errors.hpp"
#include "fprot/posix/own_folder.hpp"
#include "platform/posix/fault_hook.hpp"
#include "platform/posix/folder_replace.hpp"
#include "platform/posix/temporary_file.hpp"

namespace fprot::host {
namespace {

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// For read, O_NONBLOCK keeps the open of a fifo from waiting for a writer. append_new fails with
// EEXIST when the name is already there, while append and lock take the file that is there or make
// it.
int flags_of(opening how) {
    switch (how) {
        case opening::read:
            return O_RDONLY | O_NONBLOCK;
        case opening::append:
            return O_RDWR | O_APPEND | O_CREAT;
        case opening::append_new:
            return O_WRONLY | O_APPEND | O_CREAT | O_EXCL;
        case opening::lock:
            return O_RDWR | O_CREAT | O_NONBLOCK;
    }
    return O_RDONLY;
}

// Takes the open's result directly, so that errno is still the open's when there is no descriptor.
// fstat on the descriptor makes the facts those of the file opened, even if its name is replaced
// meanwhile.
result<open_file> looked_at(handle fd) {
    if (!fd) return last_failure();
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return last_failure();
    return open_file{std::move(fd), S_ISREG(st.st_mode), st.st_uid == ::geteuid(),
                     static_cast<std::uint32_t>(st.st_mode & 07777)};
}

}  // namespace

result<folder> open_own_folder(const std::string& path) {
    handle fd(::open(path.c_str(), folder_flags));
    // With O_NOFOLLOW and O_DIRECTORY, a link or a plain file at the path gives one of these two
    // errors, which sets it apart from, say, a missing folder.
    if (!fd)
        return errno == ELOOP || errno == ENOTDIR ? failed(failure::kind::not_a_file, "it is no folder")
                                                  : last_failure();
    // Checked on the descriptor, so the folder judged is the one handed back.
    if (const auto why = why_not_own_folder(fd.get())) return *why;
    return folder{std::move(fd), path};
}

result<folder> open_folder(const std::string& path) {
    // Readable, so that the folder can be synced after a rename in it; one
    // the user may not read is written in all the same.
    handle fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd && errno == EACCES) fd = handle(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return last_failure();
    return folder{std::move(fd), path};
}

// The mode 0600 counts only for the openings that can create a file: append, append_new and lock.
result<open_file> open_in(const folder& in, std::string_view name, opening how) {
    return looked_at(
        handle(::openat(in.fd.get(), std::string(name).c_str(), flags_of(how) | O_NOFOLLOW | O_CLOEXEC, 0600)));
}

result<open_file> open_path(const std::string& path) {
    return looked_at(handle(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)));
}

// Reads at most one byte beyond the limit, by which a caller can tell a longer file: with limit 10
// and 25 bytes in the file, 11 come back. pread counts from the start of the file and leaves its
// position alone.
result<std::string> read_whole(const handle& file, std::size_t limit) {
    std::string bytes;
    char block[65536];
    while (bytes.size() <= limit) {
        const std::size_t room = std::min(sizeof block, limit + 1 - bytes.size());
        const ssize_t n = ::pread(file.get(), block, room, static_cast<off_t>(bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_failure();
        if (n == 0) break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    return bytes;
}

result<void> append(const handle& file, std::string_view bytes) {
    // Cleared first, so that a write that stopped without an error is not reported with an old
    // errno.
    errno = 0;
    if (dos::host::write_all_at(file.get(), bytes.data(), bytes.size(), -1)) return {};
    return errno != 0 ? last_failure() : failed("nothing was written");
}

// fdatasync also writes out a new length, which is needed to read appended bytes back, but may
// leave out the times.
result<void> sync(const handle& file) {
    if (::fdatasync(file.get()) == 0) return {};
    return last_failure();
}

result<void> cut(const handle& file, std::uint64_t length) {
    if (dos::host::faulty::ftruncate(file.get(), static_cast<off_t>(length)) == 0) return {};
    return last_failure();
}

result<void> lock(const handle& file, lock_kind how) {
    // A kind other than shared or exclusive does not wait: flock fails at once when another open
    // of the file holds a lock.
    const int operation = how == lock_kind::shared      ? LOCK_SH
                          : how == lock_kind::exclusive ? LOCK_EX
                                                        : LOCK_EX | LOCK_NB;
    while (::flock(file.get(), operation) != 0)
        if (errno != EINTR) return last_failure();
    return {};
}

// The outcome is not told, so a missing name passes silently. With flags 0 a folder is not
// removed.
void remove_in(const folder& in, std::string_view name) { ::unlinkat(in.fd.get(), std::string(name).c_str(), 0); }

result<void> write_anew(const folder& in, const new_file& file, std::string_view bytes) {
    const dos::host::folder_write written = dos::host::replace_in_folder(
        in.fd.get(), std::string(file.name), std::string(file.beside), file.mode, bytes.data(), bytes.size());
    if (written.done) return {};
    return failed(written.why);
}

// A failed write is dropped, as callers get no result to act on.
void write_output(std::string_view bytes) {
    (void)dos::host::write_all_at(STDOUT_FILENO, bytes.data(), bytes.size(), -1);
}
void write_error(std::string_view bytes) {
    (void)dos::host::write_all_at(STDERR_FILENO, bytes.data(), bytes.size(), -1);
}

}  // namespace fprot::host
