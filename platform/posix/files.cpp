// Find-first, the read-only/hidden/system attributes and binary files.
//
// Read-only is the owner's write bit; hidden and system come from the extended
// attribute user.DOSATTRIB (hex text such as "0x2"), and a name that begins
// with "." is hidden too. The attribute is read, never access(), so that the
// programs behave alike for root and for any other user. Every operation goes
// through the descriptor of the object found beneath the drive folders.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/dos.hpp"
#include "platform/posix/host.hpp"

namespace dos::host {
namespace {

constexpr unsigned hidden_bit = 0x2;
constexpr unsigned system_bit = 0x4;

unsigned dos_attribute_bits(int fd) {
    // File servers write the hex text, a NUL and a binary record after it:
    // room for all of it, though only the text is read.
    char value[512];
    const ssize_t n = ::getxattr(descriptor_path(fd).c_str(), "user.DOSATTRIB", value, sizeof value - 1);
    if (n < 3) return 0;
    value[n] = '\0';
    if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
    unsigned bits = 0;
    for (ssize_t i = 2; i < n; ++i) {
        const char c = value[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        bits = (bits << 4) | digit;
    }
    return bits;
}

found_handle existing(std::string_view path) {
    found_handle object = find_object(path);
    return object != nullptr && object->what == object_state::exists ? object : nullptr;
}

}  // namespace

bool is_hidden_or_system(const found_object& object) {
    if (!object.names.empty() && !object.names.back().empty() && object.names.back()[0] == '.') return true;
    return (dos_attribute_bits(object.fd.get()) & (hidden_bit | system_bit)) != 0;
}

}  // namespace dos::host

namespace dos {

find_result find_first(std::string_view path, name_match matching) {
    const host::found_handle object =
        host::find_object(path, matching == name_match::exact ? host::match::exact : host::match::any_case);
    if (object == nullptr) return find_result::not_found;
    if (object->what == host::object_state::unreachable) return find_result::access_denied;
    if (object->what != host::object_state::exists || !S_ISREG(object->status.st_mode)) return find_result::not_found;
    return host::is_hidden_or_system(*object) ? find_result::not_found : find_result::found;
}

std::optional<bool> is_read_only(std::string_view path) {
    const host::found_handle object = host::existing(path);
    if (object == nullptr) return std::nullopt;
    return (object->status.st_mode & S_IWUSR) == 0;
}

namespace {

// The mode of an existing object as given.
bool set_mode(std::string_view path, mode_t mode) {
    host::found_handle object = host::existing(path);
    if (object == nullptr) return false;
    // Setting an attribute to what it is succeeds on the PC; the host would
    // refuse the chmod to anyone but the owner.
    if (mode == (object->status.st_mode & 07777)) return true;
    if (::chmod(host::descriptor_path(object->fd.get()).c_str(), mode) != 0) return false;
    object->status.st_mode = (object->status.st_mode & ~mode_t{07777}) | mode;
    return true;
}

}  // namespace

bool set_read_only(std::string_view path, bool read_only) {
    const host::found_handle object = host::existing(path);
    if (object == nullptr) return false;
    const mode_t now = object->status.st_mode & 07777;
    return set_mode(path, read_only ? (now & ~mode_t{0222}) : (now | S_IWUSR));
}

std::optional<kept_attributes> keep_attributes(std::string_view path) {
    const host::found_handle object = host::existing(path);
    if (object == nullptr) return std::nullopt;
    return kept_attributes{static_cast<std::uint32_t>(object->status.st_mode & 07777)};
}

bool put_back_attributes(std::string_view path, kept_attributes kept) {
    return set_mode(path, static_cast<mode_t>(kept.host_bits & 07777));
}

std::optional<file> open_read(std::string_view path) {
    // Only a regular file opens: a folder holds no data, and a device or a
    // pipe may never end (/dev/zero) or wait for a writer. O_NONBLOCK keeps
    // the open itself from waiting; it changes nothing for a regular file.
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    struct stat st {};
    if (host::owned_fd fd = host::open_as_written(path, flags, st)) {
        if (!S_ISREG(st.st_mode)) return std::nullopt;
        return file{fd.release(), static_cast<std::uint64_t>(st.st_size)};
    }
    const host::found_handle object = host::existing(path);
    if (object == nullptr || !S_ISREG(object->status.st_mode)) return std::nullopt;
    const int fd = ::open(host::descriptor_path(object->fd.get()).c_str(), flags);
    if (fd < 0) return std::nullopt;
    return file{fd, static_cast<std::uint64_t>(object->status.st_size)};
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

std::size_t read_at(file f, std::uint64_t offset, void* buffer, std::size_t size) {
    char* p = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < size) {
        const ssize_t n = ::pread(f.handle, p + total, size - total, static_cast<off_t>(offset + total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

void close(file f) { ::close(f.handle); }

std::optional<file_view> map_read(std::string_view path) {
    const auto f = open_read(path);
    if (!f) return std::nullopt;
    file_view view;
    if (f->size > 0) {
        void* data = ::mmap(nullptr, f->size, PROT_READ, MAP_PRIVATE, f->handle, 0);
        if (data != MAP_FAILED) view = {static_cast<const unsigned char*>(data), f->size};
    }
    close(*f);
    if (f->size > 0 && view.data == nullptr) return std::nullopt;
    return view;
}

void unmap(file_view view) {
    if (view.data != nullptr) ::munmap(const_cast<unsigned char*>(view.data), view.size);
}

}  // namespace dos
