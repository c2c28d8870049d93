// One run per log: a lock the kernel drops when its holder ends.
//
// The lock is a name in the abstract socket namespace of the host, bound by
// the holder for as long as it lives: no file is made anywhere, a killed
// holder lets go at once, and the name works for a log that does not exist
// yet. It is made of the identity of the folder the log lies in (device and
// inode, after links) and the log's name without regard to case, so that two
// spellings of one log meet and two logs in one folder do not (a folder that
// cannot be looked at is stood for by its drive's folder). Anyone on the
// host can bind such a name, so a holder counts only when it runs as this
// user, as root, or as the owner of the log's folder; a name held by anyone
// else is passed over, and the run goes on without the lock. A holder that
// has decided to scan binds a second name beside it, so that a run that finds
// the lock taken knows at once that there is no decision to wait for.
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/cp437.hpp"
#include "platform/dos.hpp"
#include "platform/posix/host.hpp"

namespace dos::host {
namespace {

// How often a waiting run tries again.
constexpr int retry_ms = 10;

struct lock_name {
    sockaddr_un address{};
    socklen_t length = 0;
    uid_t folder_owner = 0;
    bool folder_known = false;
};

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::string identity_of(const struct stat& status) {
    char identity[64];
    std::snprintf(identity, sizeof identity, "%llx:%llx:", static_cast<unsigned long long>(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    return identity;
}

// A log whose folder cannot be looked at: its drive's folder and its DOS
// names, so that one DOS path on two drive maps stays two logs.
std::string unknown_folder_part(const found_object* object, std::string_view dos_path) {
    struct stat root {};
    if (object == nullptr || ::fstat(drive_root_fd(object->drive), &root) != 0) return upper_case(dos_path);
    std::string text = identity_of(root);
    for (const std::string& dos_name : object->names) text += upper_case(dos_name) + '\\';
    return text;
}

lock_name name_for(std::string_view dos_path) {
    lock_name name;
    std::string text = "cadensav-run:";
    const found_object* object = find_object(dos_path);
    if (object != nullptr && (object->what == object_state::exists || object->folder_found) && !object->real.empty()) {
        real_path folder_path = object->real;
        const std::string leaf = upper_case(folder_path.back());
        folder_path.pop_back();
        if (const struct stat* folder = folder_status(object->drive, folder_path)) {
            name.folder_known = true;
            name.folder_owner = folder->st_uid;
            text += identity_of(*folder);
            text += leaf;
        }
    }
    if (!name.folder_known) text += unknown_folder_part(object, dos_path);
    // The abstract name begins with a NUL; a long one is shortened to a hash.
    constexpr std::size_t room = sizeof name.address.sun_path - 1;
    if (text.size() > room) {
        char hash[40];
        std::snprintf(hash, sizeof hash, "cadensav-run#%016llx", static_cast<unsigned long long>(fnv1a(text)));
        text = hash;
    }
    name.address.sun_family = AF_UNIX;
    name.address.sun_path[0] = '\0';
    text.copy(name.address.sun_path + 1, text.size());
    name.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
    return name;
}

// The second name a holder binds once it has decided to scan.
lock_name scanning_name(lock_name name) {
    static constexpr char suffix[] = ":scanning";
    const std::size_t used = name.length - offsetof(sockaddr_un, sun_path);
    if (used + sizeof suffix - 1 > sizeof name.address.sun_path) {
        name.address.sun_path[sizeof name.address.sun_path - 1] ^= 1;  // no room: another name all the same
        return name;
    }
    std::memcpy(name.address.sun_path + used, suffix, sizeof suffix - 1);
    name.length = static_cast<socklen_t>(name.length + sizeof suffix - 1);
    return name;
}

lock_name held_name;  // the lock this process holds

// True when the name is bound by a run that counts.
bool held_by_trusted_run(const lock_name& name) {
    // Never blocks: a holder whose queue is full proves nothing.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return false;
    ucred holder{};
    socklen_t size = sizeof holder;
    const bool answered = ::connect(probe, reinterpret_cast<const sockaddr*>(&name.address), name.length) == 0 &&
                          ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &holder, &size) == 0;
    ::close(probe);
    if (!answered) return false;
    return holder.uid == ::geteuid() || holder.uid == 0 || (name.folder_known && holder.uid == name.folder_owner);
}

}  // namespace
}  // namespace dos::host

namespace dos {

run_lock take_run_lock(std::string_view path, int wait_ms) {
    const host::lock_name name = host::name_for(path);
    // Kept open, and left out of every started program, until the process ends.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return run_lock::taken;  // no lock to be had: the run goes on as it always did
    auto bound = [&] {
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&name.address), name.length) != 0) return false;
        ::listen(fd, SOMAXCONN);
        host::held_name = name;
        return true;
    };
    if (bound()) return run_lock::taken;
    int why = errno;
    // While this run waits, the other may write the log: what was found of it
    // before may be out of date.
    host::forget_found_objects();
    const host::lock_name scanning = host::scanning_name(name);
    for (int waited = 0; why == EADDRINUSE; waited += host::retry_ms) {
        // A holder that scans will not let go soon: no need to wait for it.
        if (host::held_by_trusted_run(scanning) || (waited >= wait_ms && host::held_by_trusted_run(name))) {
            ::close(fd);
            return run_lock::held_by_another_run;
        }
        if (waited >= wait_ms) break;  // held by someone who does not count
        host::end_if_termination_requested();
        host::wait_for(-1, host::retry_ms);
        if (bound()) return run_lock::taken;
        why = errno;
    }
    ::close(fd);
    return run_lock::taken;
}

void announce_scanning() {
    if (host::held_name.length == 0) return;
    const host::lock_name scanning = host::scanning_name(host::held_name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&scanning.address), scanning.length) == 0)
        ::listen(fd, SOMAXCONN);
    else
        ::close(fd);
}

}  // namespace dos
