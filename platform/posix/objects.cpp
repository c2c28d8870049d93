// What a DOS path names on the host, found beneath its drive's folder.
//
// Each DOS name is matched without regard to case: an exact match first,
// otherwise the first case-insensitive match in byte order. Links are followed
// only while they stay inside the drive's folder, as a file server that does
// not follow wide links does: a link that leads out, or that cannot be
// followed, is a name that does not exist. Every object is opened by a path
// with no link in it, relative to the drive folder's descriptor and refusing
// any link on the way (openat2 with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS, or
// a walk with O_NOFOLLOW where the kernel has no openat2), so that a link
// swapped in after a check cannot lead out either. Operations then go through
// the descriptor found, never through the path again.
//
// A root run must not be led by what another user planted in a folder that
// others may write (/tmp, a team's folder): there a link is followed only when
// the running user or the folder's owner owns it, and a regular file is seen
// only when one of them owns it, as the kernel's protected_symlinks and
// protected_regular would have it, whatever the kernel is set to. Anything
// else there is a name that does not exist, and nothing is made for it.
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <unordered_map>

#include "platform/cp437.hpp"
#include "platform/dos_path.hpp"
#include "platform/host_paths.hpp"
#include "platform/posix/host.hpp"

namespace dos::host {

// Its group or other write bits. An access ACL counts too, since its mask,
// which limits every named user's and group's entry, shows in the group bits.
bool others_may_write(const struct stat& folder) { return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

namespace {

// The most links one lookup follows, as the kernel's own limit.
constexpr int most_links = 40;

bool have_openat2 = true;

// An object of this owner counts in that folder.
bool owner_counts(uid_t owner, const struct stat& folder) {
    return !others_may_write(folder) || owner == ::geteuid() || owner == folder.st_uid;
}

std::string joined(const real_path& real) {
    if (real.empty()) return ".";
    std::string text;
    for (const std::string& name : real) {
        if (!text.empty()) text += '/';
        text += name;
    }
    return text;
}

// One step of the walk without openat2: the name below dir, no link followed.
owned_fd open_below(int dir, const std::string& name, int flags, bool last) {
    owned_fd fd(::openat(dir, name.c_str(), (last ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || !(flags & O_PATH) || !last) return fd;
    // O_PATH with O_NOFOLLOW opens a link itself: refuse it as the kernel would.
    struct stat st;
    if (::fstat(fd.get(), &st) == 0 && S_ISLNK(st.st_mode)) {
        fd.reset();
        errno = ELOOP;
    }
    return fd;
}

owned_fd open_real_by_walk(int root, const real_path& real, int flags) {
    if (real.empty()) return owned_fd(::openat(root, ".", flags | O_CLOEXEC));
    owned_fd dir;  // the folder reached so far, below the root
    for (std::size_t i = 0; i < real.size(); ++i) {
        owned_fd next = open_below(dir ? dir.get() : root, real[i], flags, i + 1 == real.size());
        if (!next) return next;
        dir = std::move(next);
    }
    return dir;
}

// A regular file at real that another user may have planted: owned by
// neither the running user nor the owner of a folder that others may write.
// Looked at in the folder itself, which must still hold that very file.
bool planted_file(int drive, const real_path& real, const struct stat& object) {
    if (!S_ISREG(object.st_mode) || object.st_uid == ::geteuid() || real.empty()) return false;
    const real_path folder_path(real.begin(), real.end() - 1);
    const owned_fd dir = open_real(drive, folder_path, O_PATH | O_DIRECTORY);
    if (!dir) return true;
    struct stat folder {
    }, here{};
    const bool same = ::fstat(dir.get(), &folder) == 0 &&
                      ::fstatat(dir.get(), real.back().c_str(), &here, AT_SYMLINK_NOFOLLOW) == 0 &&
                      here.st_dev == object.st_dev && here.st_ino == object.st_ino;
    return !same || !owner_counts(object.st_uid, folder);
}

// Folders read through, by drive and real path: the entries that have a DOS
// form, upper-cased, each with its host name, in byte order of the host names.
std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> listings;

const std::vector<std::pair<std::string, std::string>>* listing_of(int drive, const real_path& folder) {
    const std::string key = std::string(1, static_cast<char>('A' + drive)) + joined(folder);
    if (const auto known = listings.find(key); known != listings.end()) return &known->second;
    const owned_fd fd = open_real(drive, folder, O_RDONLY | O_DIRECTORY);
    if (!fd) return nullptr;
    // In the host names' byte order, which the first match goes by.
    std::vector<std::pair<std::string, std::string>> entries;
    for (dos::host_paths::folder_entry& e : dos::host_paths::folder_entries(fd.get()))
        if (const auto as_dos = cp437::from_utf8(e.name)) entries.emplace_back(upper_case(*as_dos), std::move(e.name));
    return &listings.emplace(key, std::move(entries)).first->second;
}

// The DOS name's host spelling in the folder: an entry that matches without
// regard to case, the first in byte order; nothing when none does.
std::optional<std::string> any_case_match(int drive, const real_path& folder, std::string_view dos_name) {
    const auto* entries = listing_of(drive, folder);
    if (entries == nullptr) return std::nullopt;
    const std::string want = upper_case(dos_name);
    for (const auto& [dos, host] : *entries)
        if (dos == want) return host;
    return std::nullopt;
}

// One name still to look up: a DOS name (any case, recorded in names) or a
// name from a link's target (exact, as the host spells it).
struct pending_name {
    std::string text;  // DOS names in code page 437, link names as the host has them
    bool dos;
};

enum class step {
    found,        // one name further
    missing,      // the name is not in its folder: as the last one, a file of that name can be made there
    absent,       // anything else that ends the walk without an object
    unreachable,  // the host refused the way (no search permission)
};

// Found objects by drive, match and DOS names as written: a run looks at the
// same few paths, and the folders on their way, again and again. Forgotten
// whenever the host may have changed (a program ran, a file was replaced).
// Each entry owns its descriptor; whoever was handed one keeps it alive.
std::unordered_map<std::string, found_handle> found;

// What was found at a real path already, under any spelling.
const found_object* found_at(int drive, const real_path& real) {
    for (const auto& [key, object] : found)
        if (object->drive == drive && object->what == object_state::exists && object->real == real) return object.get();
    return nullptr;
}

// A descriptor of its own for the same open object: no name is looked up.
owned_fd duplicate(const owned_fd& fd) { return owned_fd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)); }

std::string key_of(int drive, match matching, const std::vector<std::string>& names, std::size_t count) {
    std::string key(1, static_cast<char>('A' + drive));
    key += matching == match::exact ? '=' : '~';
    for (std::size_t i = 0; i < count; ++i) {
        key += '\\';
        key += names[i];
    }
    return key;
}

struct walk {
    int drive;
    match matching;
    const std::vector<std::string>& dos_names;
    found_object result{};
    int links = 0;
    std::deque<pending_name> pending{};
    std::size_t dos_done = 0;  // DOS names taken so far
    owned_fd here{};           // the object at result.real, when it is known
    struct stat here_status {};
    real_path missing_as_written{};  // the path the first look found missing (not to be asked again)

    void set_here(owned_fd fd, const struct stat& st) {
        here = std::move(fd);
        here_status = st;
    }

    // The target of the link at real + name, read from the link whose owner
    // was checked; nothing when it cannot be read or does not count there.
    std::optional<std::string> link_target(const std::string& name) const {
        const owned_fd dir = open_real(drive, result.real, O_PATH | O_DIRECTORY);
        if (!dir) return std::nullopt;
        const owned_fd link(::openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat folder {
        }, status{};
        const bool counts = link && ::fstat(dir.get(), &folder) == 0 && ::fstat(link.get(), &status) == 0 &&
                            S_ISLNK(status.st_mode) && owner_counts(status.st_uid, folder);
        char target[4096];
        const ssize_t n = counts ? ::readlinkat(link.get(), "", target, sizeof target - 1) : -1;
        if (n <= 0) return std::nullopt;
        return std::string(target, static_cast<std::size_t>(n));
    }

    // The link at real + name, followed: its target's names go first in line.
    // False when it leads out of the drive or cannot be followed.
    bool follow_link(const std::string& name) {
        if (++links > most_links) return false;
        const std::optional<std::string> target = link_target(name);
        if (!target) return false;
        result.through_link = true;
        const std::string_view text(*target);
        std::vector<std::string> parts = host_components(text);
        if (text.front() == '/') {
            const std::vector<std::string> folder = host_components(drive_folder(drive));
            if (parts.size() < folder.size() || !std::equal(folder.begin(), folder.end(), parts.begin()))
                return false;  // a wide link
            parts.erase(parts.begin(), parts.begin() + static_cast<long>(folder.size()));
            result.real.clear();
        }
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_front({*it, false});
        return true;
    }

    // What a look at real saw: a descriptor (none, with errno, when nothing
    // could be opened), and the status when an object found before stands there.
    struct sight {
        owned_fd fd;
        std::optional<struct stat> known;
    };

    sight look(bool last) {
        if (result.real == missing_as_written) {
            errno = ENOENT;
            return {};
        }
        if (const found_object* known = found_at(drive, result.real);
            known != nullptr && (last || S_ISDIR(known->status.st_mode)))
            return {duplicate(known->fd), known->status};
        return {open_real(drive, result.real, O_PATH), std::nullopt};
    }

    // Takes the next name: one folder further down, a link followed, or the
    // end of the walk.
    step take(const pending_name& next, bool last) {
        set_here(owned_fd{}, {});
        if (!next.dos && next.text == "..") {
            if (result.real.empty()) return step::absent;  // out of the drive's folder
            result.real.pop_back();
            return step::found;
        }
        std::string host = next.dos ? cp437::to_utf8(next.text) : next.text;
        result.real.push_back(host);
        sight seen = look(last);
        if (!seen.fd && errno == ENOENT && next.dos && matching == match::any_case) {
            result.real.pop_back();
            if (auto other = any_case_match(drive, result.real, next.text); other && *other != host) {
                host = *other;
                result.real.push_back(host);
                seen = look(last);
            } else {
                result.real.push_back(host);
                errno = ENOENT;
            }
        }
        if (next.dos) result.names.push_back(cp437::from_utf8(host).value_or(next.text));
        if (seen.fd && seen.known) {
            set_here(std::move(seen.fd), *seen.known);
            return step::found;
        }
        if (!seen.fd) {
            const int why = errno;
            if (why == EACCES) return step::unreachable;
            if (why == ENOENT) return step::missing;
            if (why != ELOOP) return step::absent;
            // The last name is a link (the names before it are none).
            result.real.pop_back();
            return follow_link(host) ? step::found : step::absent;
        }
        struct stat st;
        if (::fstat(seen.fd.get(), &st) != 0 || (!last && !S_ISDIR(st.st_mode)) || planted_file(drive, result.real, st))
            return step::absent;
        set_here(std::move(seen.fd), st);
        return step::found;
    }

    // A folder a DOS name led to is kept, with its descriptor, for the next
    // path that passes it; the walk goes on from the entry's real path.
    void remember_folder() {
        if (!here || !S_ISDIR(here_status.st_mode)) return;
        const std::string key = key_of(drive, matching, dos_names, dos_done);
        if (found.count(key) != 0) return;
        found.emplace(
            key, std::make_shared<found_object>(found_object{object_state::exists, drive, result.names, result.real,
                                                             true, std::move(here), here_status, result.through_link}));
    }

    void run() {
        for (std::size_t i = dos_done; i < dos_names.size(); ++i) pending.push_back({dos_names[i], true});
        while (!pending.empty()) {
            const pending_name next = pending.front();
            pending.pop_front();
            const step s = take(next, pending.empty());
            if (next.dos) ++dos_done;
            if (s == step::found) {
                if (!pending.empty() && pending.front().dos) remember_folder();
                continue;
            }
            set_here(owned_fd{}, {});
            result.what = s == step::unreachable ? object_state::unreachable : object_state::absent;
            // Only a last name missing from its folder can be made (also where
            // a link inside the drive points); nothing is made where a link
            // leads out, or a file or a missing folder stands.
            result.folder_found = s == step::missing && pending.empty();
            for (const pending_name& rest : pending)
                if (rest.dos) result.names.push_back(rest.text);
            return;
        }
        if (!here) {
            // The drive's root, or a folder a link's ".." led back to.
            owned_fd fd = open_real(drive, result.real, O_PATH);
            if (!fd) {
                result.what = errno == EACCES ? object_state::unreachable : object_state::absent;
                return;
            }
            struct stat st {};
            ::fstat(fd.get(), &st);
            set_here(std::move(fd), st);
        }
        result.what = object_state::exists;
        result.folder_found = true;
        result.fd = std::move(here);
        result.status = here_status;
    }
};

// The walk starts at the deepest folder on the way already found.
void start_from_known_folder(walk& w) {
    for (std::size_t count = w.dos_names.size(); count-- > 1;) {
        const auto known = found.find(key_of(w.drive, w.matching, w.dos_names, count));
        if (known == found.end() || known->second->what != object_state::exists) continue;
        w.result.names = known->second->names;
        w.result.real = known->second->real;
        w.result.through_link = known->second->through_link;
        w.dos_done = count;
        return;
    }
}

}  // namespace

std::vector<std::string> host_components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(i, end - i);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        i = end + 1;
    }
    return parts;
}

owned_fd open_real(int drive, const real_path& real, int flags) {
    const int root = drive_root_fd(drive);
    if (root < 0) return {};
    if (have_openat2) {
        const std::string path = joined(real);
        open_how how{};
        how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != ENOSYS) return owned_fd(static_cast<int>(fd));
        have_openat2 = false;
    }
    return open_real_by_walk(root, real, flags);
}

namespace {

// A DOS path's drive and names from its root; nothing when the drive does
// not exist or a name is no DOS name.
std::optional<std::pair<int, std::vector<std::string>>> drive_and_names(std::string_view dos_path) {
    auto [drive, rest] = path::split_drive(dos_path);
    if (drive < 0) drive = current_drive_number();
    if (!drive_exists(drive)) return std::nullopt;
    auto names = path::resolve(current_names(drive), rest);
    if (!names) return std::nullopt;
    return std::pair{drive, std::move(*names)};
}

// The real path a walk would look at first: the deepest folder on the way
// already found, then the names as written.
real_path first_attempt(walk& w) {
    start_from_known_folder(w);
    real_path attempt = w.result.real;
    for (std::size_t i = w.dos_done; i < w.dos_names.size(); ++i) attempt.push_back(cp437::to_utf8(w.dos_names[i]));
    return attempt;
}

}  // namespace

owned_fd open_as_written(std::string_view dos_path, int flags, struct stat& st) {
    const auto where = drive_and_names(dos_path);
    if (!where) return {};
    const auto& [drive, names] = *where;
    if (found.count(key_of(drive, match::any_case, names, names.size())) != 0) return {};
    walk w{drive, match::any_case, names};
    owned_fd fd = open_real(drive, first_attempt(w), flags);
    // A file of another owner may not count where it stands: find_object tells.
    if (fd &&
        (w.result.through_link || ::fstat(fd.get(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_uid != ::geteuid())))
        return {};
    return fd;
}

found_handle find_object(std::string_view dos_path, match matching) {
    const auto where = drive_and_names(dos_path);
    if (!where) return nullptr;
    const auto& [drive, names_found] = *where;
    const std::vector<std::string>* names = &names_found;
    const std::string key = key_of(drive, matching, *names, names->size());
    if (const auto known = found.find(key); known != found.end()) return known->second;
    walk w{drive, matching, *names};
    w.result.drive = drive;
    // From the deepest folder known, the names as written in one look, with no
    // link on the way: the usual case costs one call.
    real_path attempt = first_attempt(w);
    if (attempt.empty()) {
        // The drive's root: a descriptor of its own, from the drive's.
        struct stat st {};
        owned_fd root(::fcntl(drive_root_fd(drive), F_DUPFD_CLOEXEC, 0));
        if (root && ::fstat(root.get(), &st) == 0) {
            w.result = {object_state::exists, drive, {}, {}, true, std::move(root), st};
            return found.emplace(key, std::make_shared<found_object>(std::move(w.result))).first->second;
        }
    }
    owned_fd fd = open_real(drive, attempt, O_PATH);
    struct stat st {};
    if (fd && ::fstat(fd.get(), &st) == 0 && planted_file(drive, attempt, st)) {
        w.result.what = object_state::absent;
        w.result.names = *names;
    } else if (fd) {
        std::vector<std::string> host_names = w.result.names;
        host_names.insert(host_names.end(), names->begin() + static_cast<long>(w.dos_done), names->end());
        const bool through_link = w.result.through_link;
        w.result = {object_state::exists, drive, std::move(host_names), std::move(attempt), true,
                    std::move(fd),        st,    through_link};
    } else if (errno == ENOENT && matching == match::exact) {
        // A name as written is not there: that is all an exact look asks.
        w.result.what = object_state::absent;
        w.result.names = *names;
    } else {
        if (errno == ENOENT) w.missing_as_written = std::move(attempt);
        w.run();
    }
    return found.emplace(key, std::make_shared<found_object>(std::move(w.result))).first->second;
}

void forget_found_objects() {
    found.clear();
    listings.clear();
}

std::optional<struct stat> folder_status(int drive, const real_path& folder) {
    if (const found_object* known = found_at(drive, folder)) return known->status;
    const owned_fd fd = open_real(drive, folder, O_PATH | O_DIRECTORY);
    struct stat looked_up {};
    if (!fd || ::fstat(fd.get(), &looked_up) != 0) return std::nullopt;
    return looked_up;
}

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

owned_fd open_found_for_writing(const found_object& object, int flags) {
    if (object.what != object_state::exists) return {};
    const struct stat& found_status = object.status;
    const bool null_device = S_ISCHR(found_status.st_mode) && found_status.st_rdev == makedev(1, 3);
    if (!S_ISREG(found_status.st_mode) && !(S_ISCHR(found_status.st_mode) && (null_device || !object.through_link)))
        return {};
    owned_fd fd(::open(descriptor_path(object.fd.get()).c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return fd;
    // Still the object found, before a byte is written to it.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || st.st_dev != found_status.st_dev || st.st_ino != found_status.st_ino ||
        (st.st_mode & S_IFMT) != (found_status.st_mode & S_IFMT))
        return {};
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace dos::host
