// Walking the tree below a host path, for the files to scan (fprot/host.hpp's
// walk() and open_walked()): regular files only, no link followed (a link
// may lead out of the drives), the host's own pseudo folders (/proc, /sys,
// /dev, /run) left out where the root is scanned, and no mount entered that
// the mount table says is passed over (a pseudo, network or FUSE file
// system, as fprot/file_system_classes.hpp says): such a mount point is
// neither opened nor stat-ed (fprot/posix/entry_lookup.hpp). Every name is
// looked up in its folder's open descriptor, never by a path from the top,
// so that no folder swapped for a link during the walk leads it out: the
// walk keeps its place on a stack of its own (no recursion), holds a bounded
// number of folders open, and each folder it goes back up to is checked to
// be the one it came down from (device and inode). A folder moved during the
// walk is passed over, with what lies below it, and said; the walk goes on
// with the rest.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "fprot/posix/entry_lookup.hpp"
#include "fprot/posix/file_systems.hpp"
#include "fprot/posix/host_errors.hpp"
#include "platform/host_paths.hpp"

namespace fprot::host {
namespace {

constexpr std::array<std::string_view, 4> pseudo_folders = {"/proc", "/sys", "/dev", "/run"};
// Folders held open at once; deeper ones are closed and found again by "..".
constexpr std::size_t open_folders = 32;
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

walk_problem problem_of(const std::string& path, int error) { return {path, failure_of(error)}; }
walk_problem replaced(const std::string& path) { return {path, failed("it was replaced during the scan")}; }

// A folder on the walk's stack: its descriptor (none while closed), who it
// is, its name in the folder above, where that ends in the path, and the
// entries still to look at.
struct frame {
    handle fd;
    struct stat st;
    std::string name;
    std::size_t path_length;
    std::vector<dos::host_paths::folder_entry> entries;
    std::size_t next = 0;
};

// The folder a name leads to, open, when it is the one seen there.
handle open_seen_folder(int at, const char* name, const struct stat& seen) {
    handle fd(::openat(at, name, folder_flags));
    struct stat st;
    if (fd && (::fstat(fd.get(), &st) != 0 || !same_file(st, seen))) fd.reset();
    return fd;
}

class walker {
public:
    walker(const walk_calls& calls, file_systems& systems) : calls_(calls), systems_(systems) {}

    void run(handle fd, const struct stat& st, const std::string& path) {
        path_ = path;
        push(std::move(fd), st, {});
        long looked = 0;
        while (!stack_.empty()) {
            frame& top = stack_.back();
            if (top.next == top.entries.size()) {
                pop();
                continue;
            }
            if (++looked % 256 == 0 && calls_.stop()) return;
            look_at(top.entries[top.next++].name);
        }
    }

private:
    void push(handle fd, const struct stat& st, const std::string& name) {
        auto entries = dos::host_paths::folder_entries(fd.get());
        stack_.push_back({std::move(fd), st, name, path_.size(), std::move(entries)});
        // Past the bound, the oldest open folder but the walk's first is closed.
        if (stack_.size() > open_folders + 1) stack_[stack_.size() - open_folders - 1].fd.reset();
    }

    // Back up one folder. One that was closed is opened again through ".."
    // when that leads to it (the folder left was not moved), else by name.
    void pop() {
        frame done = std::move(stack_.back());
        stack_.pop_back();
        if (calls_.folder_done && done.fd)
            calls_.folder_done(folder_key(systems_.facts.of(done.fd.get(), done.st.st_dev).fsid, done.st.st_ino));
        if (!stack_.empty() && !stack_.back().fd) {
            stack_.back().fd = open_seen_folder(done.fd.get(), "..", stack_.back().st);
            if (!stack_.back().fd) reopen_top();
        }
        if (!stack_.empty()) path_.resize(stack_.back().path_length);
    }

    // Opens the closed folder at the top again by its names from the nearest
    // open one below it (the walk's first folder stays open), each checked to
    // be the folder the walk came down. The first that is not was moved: it
    // and what lies below it are passed over, and the walk goes on above it.
    void reopen_top() {
        std::size_t anchor = stack_.size() - 1;
        while (!stack_[anchor].fd) --anchor;
        for (std::size_t i = anchor + 1; i < stack_.size(); ++i) {
            stack_[i].fd = open_seen_folder(stack_[i - 1].fd.get(), stack_[i].name.c_str(), stack_[i].st);
            if (!stack_[i].fd) {
                path_.resize(stack_[i].path_length);
                calls_.problem({path_, failed("the folder was moved during the scan")});
                stack_.resize(i);
                return;
            }
            if (i - 1 > anchor) stack_[i - 1].fd.reset();
        }
    }

    void look_at(const std::string& name) {
        frame& here = stack_.back();
        path_.resize(here.path_length);
        if (path_.empty() || path_.back() != '/') path_ += '/';
        path_ += name;
        if (std::find(pseudo_folders.begin(), pseudo_folders.end(), path_) != pseudo_folders.end()) return;
        const entry_sight entry = look_at_entry(here.fd.get(), name, path_, systems_.mounts);
        switch (entry.what) {
            case entry_sight::result::gone:
                return;
            case entry_sight::result::failed:
                calls_.problem(problem_of(path_, entry.error));
                return;
            case entry_sight::result::passed_over:
                if (calls_.passed_over) calls_.passed_over({entry.path, entry.why});
                return;
            case entry_sight::result::seen:
                break;
        }
        if (S_ISREG(entry.st.st_mode)) {
            const file_facts seen = facts_of_stat(entry.st);
            calls_.file({name, path_, seen, walk_place{here.fd, entry.fd}});
            return;
        }
        // Links, devices, pipes and sockets are no files to scan.
        if (!S_ISDIR(entry.st.st_mode)) return;
        handle fd(::openat(entry.fd.get(), ".", folder_flags));
        struct stat opened;
        if (!fd || ::fstat(fd.get(), &opened) != 0 || !same_file(opened, entry.st)) {
            const int error = !fd ? errno : 0;
            if (error != ENOENT && error != ELOOP && error != ENOTDIR)
                calls_.problem(error != 0 ? problem_of(path_, error) : replaced(path_));
            return;
        }
        push(std::move(fd), opened, name);
    }

    const walk_calls& calls_;
    file_systems& systems_;
    std::vector<frame> stack_;
    std::string path_;
};

// A file named alone: looked up in its folder like any other.
void walk_one_file(const std::string& top, const handle& at, const walk_calls& calls) {
    const std::size_t slash = top.rfind('/');
    const std::string folder = slash == 0 ? "/" : top.substr(0, slash);
    const std::string name = top.substr(slash + 1);
    const handle fd(::open(folder.c_str(), folder_flags));
    if (!fd) return calls.problem(problem_of(top, errno));
    struct stat seen;
    if (::fstatat(fd.get(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) return;
    const file_facts facts = facts_of_stat(seen);
    calls.file({name, top, facts, walk_place{fd, at}});
}

}  // namespace

void walk(const std::string& top, const walk_calls& calls, file_systems& systems) {
    const auto passed_over = [&](const std::string& why) {
        if (calls.passed_over) calls.passed_over({top, why});
    };
    systems.mounts.refresh();
    if (const auto why = systems.mounts.passed_over_holding(top)) return passed_over(*why);
    // Opened as O_PATH, which asks the file system nothing, until its mount is known.
    const handle at(::open(top.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (at)
        if (const auto why = systems.mounts.passed_over_of(at.get())) return passed_over(*why);
    struct stat st;
    if (!at || ::fstat(at.get(), &st) != 0) return calls.problem(problem_of(top, errno));
    if (S_ISREG(st.st_mode)) return walk_one_file(top, at, calls);
    if (!S_ISDIR(st.st_mode)) return;
    handle fd(::openat(at.get(), ".", folder_flags));
    struct stat opened;
    if (!fd || ::fstat(fd.get(), &opened) != 0) return calls.problem(problem_of(top, errno));
    walker(calls, systems).run(std::move(fd), opened, top);
}

result<opened_file> open_walked(const walked_file& f) {
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
    handle fd(open_in_folder(f.place.folder.get(), f.name, flags));
    // A file mounted over (a bind mount of one): opened through the walk's
    // own look at it, which the mount table let through.
    if (!fd && errno == EXDEV && f.place.entry)
        fd.reset(::open(("/proc/self/fd/" + std::to_string(f.place.entry.get())).c_str(), flags | O_CLOEXEC));
    if (!fd) return errno == EXDEV ? failed("it was replaced during the scan") : last_failure();
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return failed("it was replaced during the scan");
    return opened_file{std::move(fd), facts_of_stat(st)};
}

std::optional<memory_key> memory_key_of(const opened_file& f, const walked_file& walked, file_systems& systems) {
    const file_system_facts& fs = systems.facts.of(f.fd.get(), static_cast<dev_t>(f.facts.device));
    if (!fs.trusted) return std::nullopt;
    const auto key = key_of(f.fd.get(), fs.fsid);
    struct stat folder;
    if (!key || ::fstat(walked.place.folder.get(), &folder) != 0) return std::nullopt;
    return memory_key{*key, folder_key(systems.facts.of(walked.place.folder.get(), folder.st_dev).fsid, folder.st_ino)};
}

handle second_handle(const handle& h) { return handle(::fcntl(h.get(), F_DUPFD_CLOEXEC, 0)); }

std::optional<file_facts> facts_of(const handle& h) {
    struct stat st;
    if (::fstat(h.get(), &st) != 0) return std::nullopt;
    return facts_of_stat(st);
}

file_systems_ptr open_file_systems(walked_classes walked) {
    return file_systems_ptr(new file_systems{walk_mounts(walked), {}});
}

void file_systems_closer::operator()(file_systems* f) const { delete f; }

}  // namespace fprot::host
