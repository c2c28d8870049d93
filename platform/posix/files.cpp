// Find-first, the read-only/hidden/system attributes and binary files.
//
// Read-only is the owner's write bit; hidden and system come from the extended
// attribute user.DOSATTRIB (hex text such as "0x2"), and a name that begins
// with "." is hidden too. The attribute is read, never access(), so that the
// programs behave alike for root and for any other user.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/dos.hpp"
#include "platform/posix/host.hpp"

namespace dos::host {
namespace {

constexpr unsigned hidden_bit = 0x2;
constexpr unsigned system_bit = 0x4;

unsigned dos_attribute_bits(const std::string& host_path) {
    // File servers write the hex text, a NUL and a binary record after it:
    // room for all of it, though only the text is read.
    char value[512];
    const ssize_t n = ::getxattr(host_path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
    if (n < 3) return 0;
    value[n] = '\0';
    if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
    unsigned bits = 0;
    for (ssize_t i = 2; i < n; ++i) {
        const char c = value[i];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        bits = (bits << 4) | digit;
    }
    return bits;
}

bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool is_hidden_or_system(const std::string& host_path) {
    const std::size_t slash = host_path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (start < host_path.size() && host_path[start] == '.') return true;
    return (dos_attribute_bits(host_path) & (hidden_bit | system_bit)) != 0;
}

}  // namespace dos::host

namespace dos {

bool find_first(std::string_view path) {
    const auto r = host::resolve(path);
    if (!r || !r->exists) return false;
    struct stat st;
    if (::stat(r->path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return !host::is_hidden_or_system(r->path);
}

std::optional<bool> is_read_only(std::string_view path) {
    const auto r = host::resolve(path);
    struct stat st;
    if (!r || !r->exists || ::stat(r->path.c_str(), &st) != 0) return std::nullopt;
    return (st.st_mode & S_IWUSR) == 0;
}

bool set_read_only(std::string_view path, bool read_only) {
    const auto r = host::resolve(path);
    struct stat st;
    if (!r || !r->exists || ::stat(r->path.c_str(), &st) != 0) return false;
    const mode_t mode = read_only ? (st.st_mode & 07777 & ~mode_t{0222})
                                  : ((st.st_mode & 07777) | S_IWUSR);
    // Setting an attribute to what it is succeeds on the PC; the host would
    // refuse the chmod to anyone but the owner.
    if (mode == (st.st_mode & 07777)) return true;
    return ::chmod(r->path.c_str(), mode) == 0;
}

std::optional<file> open_read(std::string_view path) {
    const auto r = host::resolve(path);
    if (!r || !r->exists) return std::nullopt;
    // Only a regular file opens: a folder holds no data, and a device or a
    // pipe may never end (/dev/zero) or wait for a writer. O_NONBLOCK keeps
    // the open itself from waiting; it changes nothing for a regular file.
    const int fd = ::open(r->path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return file{fd};
}

std::optional<file> create_write(std::string_view path) {
    const auto r = host::resolve(path);
    if (!r) return std::nullopt;
    struct stat st;
    if (r->exists && ::stat(r->path.c_str(), &st) == 0 &&
        (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0))
        return std::nullopt;
    // A pipe that nobody reads refuses the open (O_NONBLOCK) instead of
    // holding the run for ever; the writes then block as usual.
    const int fd = ::open(r->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return std::nullopt;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file{fd};
}

std::size_t read(file f, void* buffer, std::size_t size) {
    char* p = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < size) {
        const ssize_t n = ::read(f.handle, p + total, size - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

bool write(file f, const void* data, std::size_t size) { return host::write_all(f.handle, data, size); }

bool close(file f) { return ::close(f.handle) == 0; }

}  // namespace dos
