// Writing a file anew so that no reader ever sees it half written.
//
// The new content goes into a hidden file beside the old one, which takes
// the old file's owner, mode and user attributes and is then renamed over it:
// a reader opens either the old file or the new one, whole, and a write that
// fails (no room, the file size limit) leaves the old file untouched. Where
// that cannot be done - a folder the user may not write in, a file of another
// owner that only root could give away, a file with several links - the bytes
// are written over the old ones in place, without cutting the file first, and
// the file is cut to its new length after; should that write fail, the old
// bytes are put back. A device or a pipe is simply written to.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.hpp"
#include "platform/posix/host.hpp"

namespace dos::host {
namespace {

// All the bytes at offset (-1: where the descriptor stands). A write that a
// termination request breaks off (one that waits on a pipe nobody reads)
// fails, so that the run acts on the request.
bool write_all_at(int fd, const void* data, std::size_t size, off_t offset) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, p, size) : ::pwrite(fd, p, size, offset);
        if (n < 0 && errno == EINTR && termination_requested() == 0) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        if (offset >= 0) offset += n;
    }
    return true;
}

// The user attributes of the object (user.DOSATTRIB above all) onto fd.
bool copy_user_attributes(int from_fd, int to_fd) {
    const std::string from = descriptor_path(from_fd);
    const ssize_t length = ::listxattr(from.c_str(), nullptr, 0);
    if (length < 0) return errno == ENOTSUP;  // a file system without attributes has none to keep
    std::vector<char> names(static_cast<std::size_t>(length) + 1);
    const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
    if (got < 0) return false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); i += std::strlen(&names[i]) + 1) {
        const char* name = &names[i];
        if (std::strncmp(name, "user.", 5) != 0) continue;
        char value[4096];
        const ssize_t n = ::getxattr(from.c_str(), name, value, sizeof value);
        if (n < 0 || ::fsetxattr(to_fd, name, value, static_cast<std::size_t>(n), 0) != 0) return false;
    }
    return true;
}

enum class beside { done, write_failed, cannot };

// The new content in a hidden file beside the old one, renamed over it. keep:
// the old file, whose owner, mode and attributes the new one takes; nullptr
// for a file that is new.
beside write_beside_and_rename(int folder, const std::string& leaf, const void* data, std::size_t size,
                               const found_object* keep) {
    const std::string temporary = "." + leaf + ".new-" + std::to_string(::getpid());
    int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      keep != nullptr ? 0600 : 0666);
    if (fd < 0 && errno == EEXIST && ::unlinkat(folder, temporary.c_str(), 0) == 0)
        fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      keep != nullptr ? 0600 : 0666);
    if (fd < 0) return beside::cannot;
    auto give_up = [&](beside why) {
        ::close(fd);
        ::unlinkat(folder, temporary.c_str(), 0);
        return why;
    };
    if (keep != nullptr) {
        const struct stat& old = keep->status;
        struct stat now;
        if (::fstat(fd, &now) != 0) return give_up(beside::cannot);
        if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
            return give_up(beside::cannot);
        if (::fchmod(fd, old.st_mode & 07777) != 0 || !copy_user_attributes(keep->fd, fd))
            return give_up(beside::cannot);
    }
    if (!write_all_at(fd, data, size, 0) || ::fsync(fd) != 0) return give_up(beside::write_failed);
    if (::close(fd) != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return beside::write_failed;
    }
    if (::renameat(folder, temporary.c_str(), folder, leaf.c_str()) != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return beside::cannot;
    }
    return beside::done;
}

// The new bytes over the old ones, the file cut to their length after; the
// old bytes back should the write fail.
bool write_in_place(const found_object& object, const void* data, std::size_t size) {
    const std::string path = descriptor_path(object.fd);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    std::vector<char> old(size);
    const ssize_t kept = ::pread(fd, old.data(), old.size(), 0);
    if (!write_all_at(fd, data, size, 0)) {
        if (kept > 0) (void)write_all_at(fd, old.data(), static_cast<std::size_t>(kept), 0);
        ::close(fd);
        return false;
    }
    const bool cut = object.status.st_size <= static_cast<off_t>(size) || ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    const bool stored = ::fsync(fd) == 0;
    return ::close(fd) == 0 && cut && stored;
}

bool replace_existing(const found_object& object, const void* data, std::size_t size) {
    if (object.status.st_nlink == 1) {
        real_path folder_path = object.real;
        folder_path.pop_back();
        const int folder = open_real(object.drive, folder_path, O_PATH | O_DIRECTORY);
        if (folder >= 0) {
            const beside outcome = write_beside_and_rename(folder, object.real.back(), data, size, &object);
            ::close(folder);
            if (outcome == beside::done) return true;
            if (outcome == beside::write_failed) return false;
        }
    }
    return write_in_place(object, data, size);
}

// A device or a pipe has no content to keep: the bytes are simply written to
// it (the null device takes them; a pipe nobody reads refuses the open
// rather than hold the run for ever).
bool write_to_device(const found_object& object, const void* data, std::size_t size) {
    const int fd = ::open(descriptor_path(object.fd).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const bool written = write_all_at(fd, data, size, -1);
    return ::close(fd) == 0 && written;
}

bool create_new(const found_object& object, const void* data, std::size_t size) {
    real_path folder_path = object.real;
    folder_path.pop_back();
    const int folder = open_real(object.drive, folder_path, O_PATH | O_DIRECTORY);
    if (folder < 0) return false;
    const beside outcome = write_beside_and_rename(folder, object.real.back(), data, size, nullptr);
    ::close(folder);
    return outcome == beside::done;
}

}  // namespace
}  // namespace dos::host

namespace dos {

bool replace_file(std::string_view path, const void* data, std::size_t size) {
    const host::found_object* object = host::find_object(path);
    if (object == nullptr) return false;
    bool done = false;
    if (object->what == host::object_state::exists) {
        const mode_t type = object->status.st_mode & S_IFMT;
        if (type == S_IFDIR || (object->status.st_mode & S_IWUSR) == 0) return false;
        done = type == S_IFREG ? host::replace_existing(*object, data, size)
                               : host::write_to_device(*object, data, size);
    } else if (object->what == host::object_state::absent && object->folder_found) {
        done = host::create_new(*object, data, size);
    }
    // The name may stand for another file now.
    host::forget_found_objects();
    // The write is whole or undone: a request that came meanwhile ends the run now.
    host::end_if_termination_requested();
    return done;
}

}  // namespace dos
