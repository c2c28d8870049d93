// Writing a file anew. DOS renames only to a name that is free, so the new
// content goes to a unique file in the same folder, the old file is deleted
// and the new one takes its name and attributes. Where no such file can be
// made (a full folder or disk), the file is written in place and its old
// bytes are put back when the write fails. A device is simply written to.
#include "platform/dos.hpp"
#include "platform/msdos/host.hpp"

namespace dos::host {
namespace {

constexpr std::uint32_t refused_bits = 0x01 | 0x10;  // read-only, directory
constexpr std::size_t max_kept = 512;                // the old bytes an in-place write can put back

std::optional<int> open_handle(std::string_view path, std::uint32_t mode) {
    const std::string name = asciiz(path);
    msdos::registers r;
    r.ax = 0x3D00 | mode;
    r.dx = address(name.data());
    msdos::dos_call(r);
    if (r.carry) return std::nullopt;
    return static_cast<int>(r.ax & 0xFFFF);
}

void close_handle(int handle) { dos::close(dos::file{handle, 0}); }

bool is_device(int handle) {
    msdos::registers r;
    r.ax = 0x4400;
    r.bx = static_cast<std::uint32_t>(handle);
    msdos::dos_call(r);
    return !r.carry && (r.dx & 0x80) != 0;
}

bool write_all_and_close(int handle, const void* data, std::size_t size) {
    bool ok = write_handle(handle, data, size);
    ok = write_handle(handle, data, 0) && ok;  // a write of 0 bytes ends the file here
    close_handle(handle);
    return ok;
}

// A file of a unique name in the folder of path (AH=5Ah); its name in *temporary.
std::optional<int> create_beside(std::string_view path, std::string& temporary) {
    const std::size_t cut = std::string_view(path).find_last_of("\\:") + 1;
    temporary.assign(path.substr(0, cut));
    if (temporary.empty()) temporary = ".\\";
    temporary.resize(temporary.size() + 14, '\0');
    msdos::registers r;
    r.ax = 0x5A00;
    r.cx = 0;
    r.dx = address(temporary.data());
    msdos::dos_call(r);
    if (r.carry) return std::nullopt;
    temporary.resize(temporary.find('\0'));
    return static_cast<int>(r.ax & 0xFFFF);
}

bool remove(std::string_view path) {
    const std::string name = asciiz(path);
    msdos::registers r;
    r.ax = 0x4100;
    r.dx = address(name.data());
    msdos::dos_call(r);
    return !r.carry;
}

bool rename(std::string_view from, std::string_view to) {
    const std::string a = asciiz(from), b = asciiz(to);
    msdos::registers r;
    r.ax = 0x5600;
    r.dx = address(a.data());
    r.di = address(b.data());
    msdos::dos_call(r);
    return !r.carry;
}

bool replace_in_place(std::string_view path, const void* data, std::size_t size) {
    const auto handle = open_handle(path, 2);
    if (!handle) return false;
    char old[max_kept];
    const std::size_t kept = dos::read(dos::file{*handle, 0}, old, sizeof old);
    if (seek_to(*handle, 0) && write_handle(*handle, data, size) && write_handle(*handle, data, 0)) {
        close_handle(*handle);
        return true;
    }
    seek_to(*handle, 0);
    write_all_and_close(*handle, old, kept);
    return false;
}

}  // namespace
}  // namespace dos::host

namespace dos {

bool replace_file(std::string_view path, const void* data, std::size_t size) {
    const auto bits = host::attributes_of(path);
    if (bits && (*bits & host::refused_bits) != 0) return false;
    if (const auto handle = host::open_handle(path, 1); handle && host::is_device(*handle))
        return host::write_all_and_close(*handle, data, size);
    else if (handle)
        host::close_handle(*handle);

    std::string temporary;
    const auto handle = host::create_beside(path, temporary);
    if (!handle) {
        if (bits) return host::replace_in_place(path, data, size);
        return false;
    }
    if (!host::write_all_and_close(*handle, data, size)) {
        host::remove(temporary);
        return false;
    }
    if (bits && !host::remove(path)) {
        host::remove(temporary);
        return host::replace_in_place(path, data, size);
    }
    if (!host::rename(temporary, path)) return false;
    if (bits) host::set_attributes(path, *bits);
    return true;
}

}  // namespace dos
