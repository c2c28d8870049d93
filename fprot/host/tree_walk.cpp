#include "fprot/host/tree_walk.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "fprot/host/entry_lookup.hpp"
#include "platform/host_paths.hpp"

namespace fprot::host {
namespace {

constexpr std::array<std::string_view, 4> pseudo_folders = {"/proc", "/sys", "/dev", "/run"};
// Folders held open at once; deeper ones are closed and found again by "..".
constexpr std::size_t open_folders = 32;
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

walk_problem problem_of(const std::string& path, int error) { return {path, std::strerror(error), error == EACCES}; }

// A folder on the walk's stack: its descriptor (-1 while closed), who it is,
// its name in the folder above, where that ends in the path, and the entries
// still to look at.
struct frame {
    int fd;
    struct stat st;
    std::string name;
    std::size_t path_length;
    std::vector<dos::host_paths::folder_entry> entries;
    std::size_t next = 0;
};

class walker {
public:
    walker(const walk_calls& calls, walk_mounts& mounts) : calls_(calls), mounts_(mounts) {}
    ~walker() {
        for (frame& f : stack_)
            if (f.fd >= 0) ::close(f.fd);
    }

    void run(int fd, const struct stat& st, const std::string& path) {
        path_ = path;
        push(fd, st, {});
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
    void push(int fd, const struct stat& st, const std::string& name) {
        stack_.push_back({fd, st, name, path_.size(), dos::host_paths::folder_entries(fd)});
        // Past the bound, the oldest open folder but the walk's first is closed.
        if (stack_.size() > open_folders + 1) {
            frame& old = stack_[stack_.size() - open_folders - 1];
            if (old.fd >= 0) ::close(old.fd);
            old.fd = -1;
        }
    }

    // Back up one folder. One that was closed is opened again through ".."
    // when that leads to it (the folder left was not moved), else by name.
    void pop() {
        frame done = std::move(stack_.back());
        stack_.pop_back();
        if (calls_.folder_done && done.fd >= 0) calls_.folder_done(done.fd, done.st);
        if (!stack_.empty() && stack_.back().fd < 0) {
            const int fd = ::openat(done.fd, "..", folder_flags);
            struct stat st;
            if (fd >= 0 && ::fstat(fd, &st) == 0 && same_file(st, stack_.back().st)) {
                stack_.back().fd = fd;
            } else {
                if (fd >= 0) ::close(fd);
                reopen_top();
            }
        }
        ::close(done.fd);
        if (!stack_.empty()) path_.resize(stack_.back().path_length);
    }

    // Opens the closed folder at the top again by its names from the nearest
    // open one below it (the walk's first folder stays open), each checked to
    // be the folder the walk came down. The first that is not was moved: it
    // and what lies below it are passed over, and the walk goes on above it.
    void reopen_top() {
        std::size_t anchor = stack_.size() - 1;
        while (stack_[anchor].fd < 0) --anchor;
        for (std::size_t i = anchor + 1; i < stack_.size(); ++i) {
            const int fd = ::openat(stack_[i - 1].fd, stack_[i].name.c_str(), folder_flags);
            struct stat st;
            if (fd < 0 || ::fstat(fd, &st) != 0 || !same_file(st, stack_[i].st)) {
                if (fd >= 0) ::close(fd);
                path_.resize(stack_[i].path_length);
                calls_.problem({path_, "the folder was moved during the scan", false});
                stack_.resize(i);
                return;
            }
            stack_[i].fd = fd;
            if (i - 1 > anchor) {
                ::close(stack_[i - 1].fd);
                stack_[i - 1].fd = -1;
            }
        }
    }

    void look_at(const std::string& name) {
        frame& here = stack_.back();
        path_.resize(here.path_length);
        if (path_.empty() || path_.back() != '/') path_ += '/';
        path_ += name;
        if (std::find(pseudo_folders.begin(), pseudo_folders.end(), path_) != pseudo_folders.end()) return;
        const entry_sight entry = look_at_entry(here.fd, name, path_, mounts_);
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
            calls_.file({here.fd, name, entry.st, path_, entry.fd.get()});
            return;
        }
        // Links, devices, pipes and sockets are no files to scan.
        if (!S_ISDIR(entry.st.st_mode)) return;
        const int fd = ::openat(entry.fd.get(), ".", folder_flags);
        struct stat opened;
        if (fd < 0 || ::fstat(fd, &opened) != 0 || !same_file(opened, entry.st)) {
            const int error = fd < 0 ? errno : 0;
            if (fd >= 0) ::close(fd);
            if (error != ENOENT && error != ELOOP && error != ENOTDIR)
                calls_.problem(error != 0 ? problem_of(path_, error)
                                          : walk_problem{path_, "it was replaced during the scan", false});
            return;
        }
        push(fd, opened, name);
    }

    const walk_calls& calls_;
    walk_mounts& mounts_;
    std::vector<frame> stack_;
    std::string path_;
};

}  // namespace

void walk(const std::string& top, const walk_calls& calls, walk_mounts& mounts) {
    const auto passed_over = [&](const std::string& why) {
        if (calls.passed_over) calls.passed_over({top, why});
    };
    mounts.refresh();
    if (const auto why = mounts.passed_over_holding(top)) return passed_over(*why);
    // Opened as O_PATH, which asks the file system nothing, until its mount is known.
    const dos::host::owned_fd at(::open(top.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (at)
        if (const auto why = mounts.passed_over_of(at.get())) return passed_over(*why);
    struct stat st;
    if (!at || ::fstat(at.get(), &st) != 0) {
        calls.problem(problem_of(top, errno));
        return;
    }
    if (S_ISREG(st.st_mode)) {
        // A file named alone: looked up in its folder like any other.
        const std::size_t slash = top.rfind('/');
        const std::string folder = slash == 0 ? "/" : top.substr(0, slash);
        const std::string name = top.substr(slash + 1);
        const int fd = ::open(folder.c_str(), folder_flags);
        if (fd < 0) {
            calls.problem(problem_of(top, errno));
            return;
        }
        struct stat seen;
        if (::fstatat(fd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(seen.st_mode))
            calls.file({fd, name, seen, top, at.get()});
        ::close(fd);
        return;
    }
    if (!S_ISDIR(st.st_mode)) return;
    const int fd = ::openat(at.get(), ".", folder_flags);
    struct stat opened;
    if (fd < 0 || ::fstat(fd, &opened) != 0) {
        calls.problem(problem_of(top, errno));
        if (fd >= 0) ::close(fd);
        return;
    }
    walker(calls, mounts).run(fd, opened, top);
}

int open_walked(const walked_file& f, walk_problem& problem) {
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
    int fd = open_in_folder(f.folder_fd, f.name, flags);
    // A file mounted over (a bind mount of one): opened through the walk's
    // own look at it, which the mount table let through.
    if (fd < 0 && errno == EXDEV && f.entry_fd >= 0)
        fd = ::open(("/proc/self/fd/" + std::to_string(f.entry_fd)).c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        problem =
            errno == EXDEV ? walk_problem{f.path, "it was replaced during the scan", false} : problem_of(f.path, errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !same_file(st, f.seen)) {
        ::close(fd);
        problem = {f.path, "it was replaced during the scan", false};
        return -1;
    }
    return fd;
}

}  // namespace fprot::host
