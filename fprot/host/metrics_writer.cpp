/*
 * Merges one scan into the user's metrics file. write_scan_metrics opens and checks the folder,
 * takes the lock there, reads the old text, has metrics_text work the scan into it and puts the
 * result in place by a rename. Each step works from the folder's descriptor, so the folder that
 * was checked is the one written to. Failures travel back as text, where an empty string means
 * success.
 */
#include "fprot/host/metrics_writer.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "fprot/host/cache_folder.hpp"
#include "fprot/host/clamd.hpp"
#include "fprot/metrics_names.hpp"

namespace fprot::host {
namespace {

namespace names = metrics;

const std::string file_name(names::file_name);
const std::string new_name = file_name + ".new";
const std::string lock_name = file_name + ".lock";

// A folder only the running user may write to.
std::string untrusted_folder(int fd) {
    // Asks the descriptor and not the path, so the answer holds for the folder already open. An
    // empty answer means it passed.
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::strerror(errno);
    if (st.st_uid != ::geteuid()) return "it is another user's";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others may write it";
    return {};
}

dos::host::owned_fd metrics_folder(std::string& why) {
    const char* chosen = ::getenv(std::string(names::folder_variable).c_str());
    if (chosen == nullptr || chosen[0] == '\0') return user_cache_folder(why);
    const std::string named = std::string(names::folder_variable) + " " + chosen;
    if (chosen[0] != '/') {
        why = named + ": not an absolute path";
        return {};
    }
    dos::host::owned_fd folder(::open(chosen, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        // With O_DIRECTORY and O_NOFOLLOW together a link may fail with either error, so both get
        // the same words.
        why = named + ": " + (errno == ELOOP || errno == ENOTDIR ? "it is no folder" : std::strerror(errno));
        return {};
    }
    if (const std::string untrusted = untrusted_folder(folder.get()); !untrusted.empty()) {
        why = named + ": " + untrusted;
        return {};
    }
    return folder;
}

// The file's old text: empty when there is none, or none to trust (a link,
// no plain file, another owner's, too large).
std::string old_text(int folder) {
    // O_NONBLOCK keeps a pipe under this name from holding up the open; fstat then turns it away
    // as no plain file.
    const dos::host::owned_fd fd(::openat(folder, file_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return {};
    // One byte over the bound: a file of just max_file_bytes is kept, while a longer one fills the
    // extra byte and is refused below instead of being cut short.
    std::string text(names::max_file_bytes + 1, '\0');
    std::size_t got = 0;
    for (ssize_t n; got < text.size() && (n = ::read(fd.get(), text.data() + got, text.size() - got)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        got += static_cast<std::size_t>(n);
    }
    if (got > names::max_file_bytes) return {};
    text.resize(got);
    return text;
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure, or the loop might never end.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes text as the folder's new file and renames it into place.
std::string replace_file(int folder, const std::string& text) {
    // Whatever lies under the new file's name (a run broken off, a link) goes, unfollowed.
    ::unlinkat(folder, new_name.c_str(), 0);
    // O_EXCL makes the open fail if something took the name again after the unlink.
    dos::host::owned_fd out(
        ::openat(folder, new_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out) return new_name + ": " + std::strerror(errno);
    // The umask may narrow the mode given to openat (077 would leave 0600), hence the fchmod. The
    // data is synced before the rename, so that a crash does not leave the final name on an
    // unwritten file, and close is checked because some file systems report a write error only
    // there.
    const bool written =
        ::fchmod(out.get(), 0644) == 0 && write_all(out.get(), text) && ::fdatasync(out.get()) == 0 && out.close();
    if (written && ::renameat(folder, new_name.c_str(), folder, file_name.c_str()) == 0) return {};
    // Kept before the unlinkat below can overwrite errno.
    const std::string why = std::strerror(errno);
    ::unlinkat(folder, new_name.c_str(), 0);
    return (written ? file_name : new_name) + ": " + why;
}

}  // namespace

std::string write_scan_metrics(const scan_metrics& scan) {
    std::string why;
    const dos::host::owned_fd folder = metrics_folder(why);
    if (!folder) return why;
    // The lock has a file of its own because the rename gives the metrics file a new inode: a lock
    // on the old one would not hold back a scan that opens the new one. It is released when the
    // descriptor closes on return.
    const dos::host::owned_fd lock(
        ::openat(folder.get(), lock_name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat st;
    if (!lock || ::fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return lock_name + ": " + (lock ? "it is no plain file" : std::strerror(errno));
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR) return lock_name + ": " + std::strerror(errno);
    // The old text must be read with the lock held; read earlier, it could lack a target another
    // scan has just added.
    return replace_file(folder.get(), metrics_text(old_text(folder.get()), scan));
}

// The engine's own facts come first, so the daemon is asked only when there are none and a socket
// is named.
std::optional<database_facts> reported_database(const engine_run& run, const std::string& daemon_socket) {
    if (run.database) return run.database;
    if (daemon_socket.empty()) return std::nullopt;
    const std::string answer = daemon_version(daemon_socket);
    if (answer.empty()) return std::nullopt;
    return database_of_version(answer);
}

}  // namespace fprot::host
