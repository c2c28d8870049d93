/*
 * Makes a file exclusively, notes its device and inode in made_, and lets the caller write through
 * its descriptor until a rename or the destructor settles its name. Both of those first compare
 * what the name stands for now with made_. An empty name_ means there is nothing left to remove.
 * The folder descriptor is only borrowed, so it must stay open as long as the object lives.
 */
#include "platform/posix/temporary_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <optional>

#include "platform/posix/fault_hook.hpp"
#include "platform/posix/host.hpp"

namespace dos::host {
namespace {

constexpr int new_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;

bool same_object(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::optional<std::string> random_temporary_name(const std::string& leaf) {
    unsigned char bytes[temporary_name_digits / 2];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string name = temporary_name_prefix(leaf);
    // Two digits a byte, high half first: 0xa7 adds "a7", and 8 bytes give the 16 digits.
    for (unsigned char b : bytes) {
        name += hex[b >> 4];
        name += hex[b & 0xf];
    }
    return name;
}

}  // namespace

std::string temporary_name_prefix(const std::string& leaf) { return "." + leaf + ".new-"; }

bool write_all_at(int fd, const void* data, std::size_t size, off_t offset) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = offset < 0 ? faulty::write(fd, p, size) : faulty::pwrite(fd, p, size, offset);
        if (n < 0 && errno == EINTR && termination_requested() == 0) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        // A negative offset stays as it is, so each further write goes on from the descriptor's
        // own position.
        if (offset >= 0) offset += n;
    }
    return true;
}

temporary_file::temporary_file(int folder, const std::string& leaf, mode_t mode) : folder_(folder) {
    for (int attempt = 0; attempt < 16 && !fd_; ++attempt) {
        const std::optional<std::string> name = random_temporary_name(leaf);
        if (!name) return;
        name_ = *name;
        fd_.reset(::openat(folder, name_.c_str(), new_file_flags, mode));
        // Only a name already in use is worth another draw; fd_ stays empty otherwise, and the
        // destructor then removes nothing.
        if (!fd_ && errno != EEXIST) return;
    }
    take_status();
}

temporary_file::temporary_file(int folder, const std::string& name, mode_t mode, bool) : folder_(folder), name_(name) {
    ::unlinkat(folder, name_.c_str(), 0);
    fd_.reset(::openat(folder, name_.c_str(), new_file_flags, mode));
    take_status();
}

void temporary_file::take_status() {
    if (fd_ && ::fstat(fd_.get(), &made_) != 0) discard();
}

bool temporary_file::rename_over(const std::string& leaf) {
    if (!still_ours() || faulty::renameat(folder_, name_.c_str(), folder_, leaf.c_str()) != 0) return false;
    name_.clear();
    return true;
}

void temporary_file::discard() {
    // This comes before the descriptor is closed, since still_ours() needs it open.
    if (!name_.empty() && still_ours()) ::unlinkat(folder_, name_.c_str(), 0);
    name_.clear();
    fd_.reset();
}

bool temporary_file::still_ours() const {
    struct stat now;
    // The open descriptor keeps the inode from being reused, so equal numbers mean the same file;
    // a link at the name is compared itself, not its target.
    return fd_ && ::fstatat(folder_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_object(now, made_);
}

}  // namespace dos::host
