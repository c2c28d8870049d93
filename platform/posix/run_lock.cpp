// One run per log: a lock the kernel drops when its holder ends.
//
// The lock is an flock on a file in a folder that only the running user may
// write: /run/cadensav for root, otherwise $XDG_RUNTIME_DIR/cadensav, or the
// user's cache folder (${XDG_CACHE_HOME:-$HOME/.cache}/cadensav) where there
// is no runtime folder. No other user can take, hold or fake it there. The
// folder is made 0700 when missing and opened without following a link; one
// of another owner, or that others may write, is not used, and the run goes
// on without the lock (it says so on standard error): a run turned away for
// that would be a scan another user could stop.
//
// A log is the identity of the folder it lies in (device and inode, after
// links) and its name without regard to case, so that two spellings of one
// log meet and two logs in one folder do not (a log whose folder cannot be
// looked at is its drive's folder and its DOS names). The lock file is named
// by the XXH3-128 digest of that identity, a name of fixed length whatever
// the log's path. A holder that has decided to scan locks a second file,
// <digest>.scanning, so that a run that finds the lock taken knows at once
// that there is no decision to wait for. The files stay: removing one under a
// waiting run would let two runs lock two files of one name.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/dos.hpp"
#include "platform/posix/host.hpp"

namespace dos::host {
namespace {

// How often a waiting run tries again.
constexpr int retry_ms = 10;
// How long a holder tries to mark itself scanning while a waiting run looks.
constexpr int mark_tries = 100;

owned_fd lock_folder;         // the lock folder, once opened
owned_fd held_lock;           // the lock this process holds, until it ends
owned_fd scanning_mark;       // the lock that says this process scans, until it ends
std::string lock_file_name;   // the digest of the log this process holds the lock of
struct timespec asked_at {};  // when this process asked for the lock it holds
std::string trouble;          // why the run goes on without a lock

std::string identity_of(const struct stat& status) {
    char identity[64];
    std::snprintf(identity, sizeof identity, "%llx:%llx:", static_cast<unsigned long long>(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    return identity;
}

// A log whose folder cannot be looked at: its drive's folder and its DOS
// names, so that one DOS path on two drive maps stays two logs.
std::string unknown_folder_part(const found_handle& object, std::string_view dos_path) {
    struct stat root {};
    if (object == nullptr || ::fstat(drive_root_fd(object->drive), &root) != 0) return upper_case(dos_path);
    std::string text = identity_of(root);
    for (const std::string& dos_name : object->names) text += upper_case(dos_name) + '\\';
    return text;
}

std::string identity_of_log(std::string_view dos_path) {
    const found_handle object = find_object(dos_path);
    if (object != nullptr && (object->what == object_state::exists || object->folder_found) && !object->real.empty()) {
        real_path folder_path = object->real;
        const std::string leaf = upper_case(folder_path.back());
        folder_path.pop_back();
        if (const auto folder = folder_status(object->drive, folder_path)) return identity_of(*folder) + leaf;
    }
    return "?" + unknown_folder_part(object, dos_path);
}

// The clock file times are set from, in its coarse form (a file changed in
// the tick this is read in counts as changed after it), by the system call
// itself: a library in the C library's place (a test's fixed clock) moves
// the C library's clock, never the kernel's file times.
struct timespec kernel_file_clock() {
    struct timespec now {};
    ::syscall(SYS_clock_gettime, CLOCK_REALTIME_COARSE, &now);
    return now;
}

std::string digest_of(const std::string& text) {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(text.data(), text.size()));
    std::string hex;
    for (unsigned char byte : canonical.digest) {
        static constexpr char digits[] = "0123456789abcdef";
        hex += digits[byte >> 4];
        hex += digits[byte & 0xf];
    }
    return hex;
}

// The folder the lock folder is made in; empty when there is none.
std::string lock_base() {
    if (::geteuid() == 0) return "/run";
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
        if (const char* value = std::getenv(name); value != nullptr && value[0] == '/') return value;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return std::string(home) + "/.cache";
    return {};
}

// A folder opened, made (0700) first only when it is not there: the folder
// is there at nearly every run, and then this costs one call.
owned_fd open_or_make_folder(int at, const char* name, int flags) {
    owned_fd fd(::openat(at, name, flags));
    if (fd || errno != ENOENT) return fd;
    ::mkdirat(at, name, 0700);
    return owned_fd(::openat(at, name, flags));
}

// The lock folder's descriptor, or none with trouble set.
owned_fd open_lock_folder() {
    const std::string base = lock_base();
    const std::string folder = base + "/cadensav";
    if (base.empty()) {
        trouble = "no folder for the run lock (neither XDG_RUNTIME_DIR nor HOME is set)";
        return {};
    }
    // A cache folder may not be there yet.
    const owned_fd base_fd = open_or_make_folder(AT_FDCWD, base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    owned_fd fd = !base_fd
                      ? owned_fd()
                      : open_or_make_folder(base_fd.get(), "cadensav", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int why = errno;
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        trouble = "the run lock's folder " + folder + " cannot be made or opened (" + std::strerror(why) + ")";
    } else if (st.st_uid != ::geteuid()) {
        trouble = "the run lock's folder " + folder + " belongs to another user";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        trouble = "others may write the run lock's folder " + folder;
    } else {
        return fd;
    }
    return {};
}

// A lock file in the lock folder, made when missing; none when it cannot be had.
owned_fd open_lock_file(const std::string& name) {
    owned_fd fd(::openat(lock_folder.get(), name.c_str(),
                         O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    struct stat st {};
    if (fd && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) return {};
    return fd;
}

// True when the holder of the log's lock has marked itself scanning. The
// look's own shared lock goes with its descriptor.
bool holder_scans(const std::string& name) {
    const owned_fd fd = open_lock_file(name + ".scanning");
    return fd && ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace

std::optional<struct timespec> run_lock_asked_at(std::string_view dos_path) {
    if (!held_lock || lock_file_name != digest_of(identity_of_log(dos_path))) return std::nullopt;
    return asked_at;
}

}  // namespace dos::host

namespace dos {

run_lock take_run_lock(std::string_view path, int wait_ms) {
    if (!host::lock_folder) host::lock_folder = host::open_lock_folder();
    if (!host::lock_folder) return run_lock::taken;  // the run goes on without the lock, as it says
    const std::string name = host::digest_of(host::identity_of_log(path));
    const struct timespec asked = host::kernel_file_clock();
    // Kept open, and left out of every started program, until the process ends.
    host::owned_fd fd = host::open_lock_file(name);
    if (!fd) {
        host::trouble = "the run lock cannot be made in its folder";
        return run_lock::taken;
    }
    for (int waited = 0;; waited += host::retry_ms) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            host::lock_file_name = name;
            host::asked_at = asked;
            host::held_lock = std::move(fd);
            return run_lock::taken;
        }
        if (errno != EWOULDBLOCK) break;
        // While this run waits, the other may write the log: what was found of it
        // before may be out of date.
        if (waited == 0) host::forget_found_objects();
        // A holder that scans will not let go soon: no need to wait for it.
        if (host::holder_scans(name) || waited >= wait_ms) return run_lock::held_by_another_run;
        host::end_if_termination_requested();
        host::wait_for(-1, host::retry_ms);
    }
    host::trouble = "the run lock cannot be taken";
    return run_lock::taken;
}

std::string run_lock_trouble() { return host::trouble; }

void announce_scanning() {
    if (host::lock_file_name.empty()) return;
    host::owned_fd fd = host::open_lock_file(host::lock_file_name + ".scanning");
    if (!fd) return;
    // A waiting run holds it shared for a moment as it looks; kept until the process ends.
    for (int tries = 0; tries < host::mark_tries; ++tries) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            host::scanning_mark = std::move(fd);
            return;
        }
        host::wait_for(-1, 1);
    }
}

}  // namespace dos
