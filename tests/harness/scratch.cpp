/*
 * Wraps POSIX file calls so that an error is recorded as a test failure at the point where it
 * happens and the caller gets a neutral value back instead of an exception. scratch_dir is a thin
 * layer over the free functions: its write() goes through make_dirs and write_file, which ends in
 * set_mode, and its destructor hands the whole folder to remove_tree. Its one piece of state is
 * path_, empty exactly when no folder could be made.
 */
#include "harness/scratch.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace e2e {

namespace {

constexpr const char* dos_attrib_name = "user.DOSATTRIB";

std::string error_text(int error) { return std::strerror(error); }

}  // namespace

scratch_dir::scratch_dir() {
    const char* tmpdir = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR gives /tmp, so the path is absolute. mkdtemp overwrites
    // the six X in place, which is why name is not const.
    std::string name = std::string(tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp") + "/e2e-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << error_text(errno);
        return;
    }
    // Set only after success: the destructor takes an empty path_ to mean there is nothing to
    // remove.
    path_ = name;
    // mkdtemp creates the folder with mode 0700, which would shut out a program run as another
    // user.
    set_mode(path_, 0755);
}

scratch_dir::~scratch_dir() {
    if (!path_.empty()) remove_tree(path_);
}

std::string scratch_dir::operator/(std::string_view relative) const {
    std::string p = path_;
    p += '/';
    p += relative;
    return p;
}

std::string scratch_dir::make_dir(std::string_view relative, mode_t mode) const {
    std::string p = *this / relative;
    make_dirs(p, mode);
    return p;
}

std::string scratch_dir::write(std::string_view relative, std::string_view bytes, mode_t mode) const {
    std::string p = *this / relative;
    const auto slash = p.rfind('/');
    // The slash at path_.size() is the one operator/ put in. With path_ "/tmp/e2e-a" (10
    // characters), "f" has its last slash at 10 and needs no folder; "d/f" has it at 12, so
    // "/tmp/e2e-a/d" is made first.
    if (slash > path_.size()) make_dirs(p.substr(0, slash));
    write_file(p, bytes, mode);
    return p;
}

void make_dirs(const std::string& path, mode_t mode) {
    // Each prefix that ends before a slash or at the end of the path is made in turn: "/a/b" gives
    // "/a" at i = 2 and "/a/b" at i = 4. Starting at 1 passes over the leading slash.
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        struct stat st;
        // A folder already there is skipped before the chmod below, so parents such as /tmp keep
        // their mode. stat follows links, so a link to a folder counts as one.
        if (::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            ADD_FAILURE() << "mkdir " << part << ": " << error_text(errno);
            return;
        }
        ::chmod(part.c_str(), mode);  // not narrowed by the umask
    }
}

void write_file(const std::string& path, std::string_view bytes, mode_t mode) {
    // The 0600 is provisional. open applies its mode only to a new file and narrows it by the
    // umask, so the wanted mode is set at the end, for new and existing files alike.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        ADD_FAILURE() << "open " << path << " for writing: " << error_text(errno);
        return;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes; done marks where the next call resumes, and an
        // interrupted call is repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ADD_FAILURE() << "write " << path << ": " << error_text(errno);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    set_mode(path, mode);
}

std::string read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "open " << path << " for reading: " << error_text(errno);
        return {};
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Bytes read before an error are still returned, along with the recorded failure.
        if (n < 0) ADD_FAILURE() << "read " << path << ": " << error_text(errno);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void set_mode(const std::string& path, mode_t mode) {
    if (::chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "chmod " << path << ": " << error_text(errno);
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        ADD_FAILURE() << "stat " << path << ": " << error_text(errno);
        return 0;
    }
    return st.st_mode & 07777;
}

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        ADD_FAILURE() << "opendir " << path << ": " << error_text(errno);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // readdir gives names in no set order; sorting lets a test compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

void set_dos_attrib(const std::string& path, std::string_view value) {
    // Acts on a symlink itself, not its target. Flags 0 create the attribute or replace its value.
    if (::lsetxattr(path.c_str(), dos_attrib_name, value.data(), value.size(), 0) != 0)
        ADD_FAILURE() << "setxattr " << dos_attrib_name << " on " << path << ": " << error_text(errno);
}

std::optional<std::string> dos_attrib(const std::string& path) {
    char buffer[256];
    const ssize_t n = ::lgetxattr(path.c_str(), dos_attrib_name, buffer, sizeof buffer);
    if (n < 0) {
        // ENODATA only means the attribute is not set. Other errors are failures, among them
        // ERANGE for a value longer than the buffer.
        if (errno != ENODATA)
            ADD_FAILURE() << "getxattr " << dos_attrib_name << " on " << path << ": " << error_text(errno);
        return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(n));
}

void remove_tree(const std::string& path) {
    struct stat st;
    // A path that is not there counts as removed. lstat also keeps a symlink to a folder out of
    // the branch below: the link is unlinked, and what it points to stays untouched.
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        // A folder without write or search permission keeps its entries even
        // from its owner: open it up first.
        ::chmod(path.c_str(), 0700);
        if (DIR* dir = ::opendir(path.c_str())) {
            // Names are gathered and the stream closed before recursing, so deletions do not
            // disturb readdir and a deep tree does not hold a descriptor per level.
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(dir);
            for (const auto& name : names) remove_tree(path + "/" + name);
        }
        // If the folder could not be opened, its entries are still there and the failure shows up
        // here.
        if (::rmdir(path.c_str()) != 0) ADD_FAILURE() << "rmdir " << path << ": " << error_text(errno);
    } else if (::unlink(path.c_str()) != 0) {
        ADD_FAILURE() << "unlink " << path << ": " << error_text(errno);
    }
}

}  // namespace e2e
