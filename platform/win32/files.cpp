// Find-first, the read-only, hidden and system attributes, and binary files:
// the file system's own attributes and the system's file calls. A file is
// opened sharing read, write and delete, as the PC's compatibility mode shared
// it, so that a log is replaced under a reader without waiting for it.
#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "platform/dos.hpp"
#include "platform/win32/host.hpp"

namespace dos::host {
namespace {

DWORD attributes_of(std::string_view dos_path) {
    const std::wstring path = system_path_of(dos_path);
    return path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path.c_str());
}

HANDLE handle_of(file f) { return reinterpret_cast<HANDLE>(::_get_osfhandle(f.handle)); }

}  // namespace

bool is_disk_file(const std::wstring& path) {
    const HANDLE h =
        ::CreateFileW(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
    ::CloseHandle(h);
    return disk;
}

}  // namespace dos::host

namespace dos {

find_result find_first(std::string_view path, name_match) {
    // Names match without regard to case on the system itself.
    const std::wstring system = host::system_path_of(path);
    if (system.empty()) return find_result::not_found;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(system.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_ACCESS_DENIED ? find_result::access_denied : find_result::not_found;
    ::FindClose(search);
    constexpr DWORD not_plain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
    if ((found.dwFileAttributes & not_plain) != 0) return find_result::not_found;
    // A device name (NUL, CON) is found in every folder, with no length, but is
    // no file: only an empty entry is opened to tell.
    const bool empty = found.nFileSizeHigh == 0 && found.nFileSizeLow == 0;
    return !empty || host::is_disk_file(system) ? find_result::found : find_result::not_found;
}

std::optional<bool> is_read_only(std::string_view path) {
    const DWORD attributes = host::attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool set_read_only(std::string_view path, bool read_only) {
    const std::wstring system = host::system_path_of(path);
    if (system.empty()) return false;
    const DWORD now = ::GetFileAttributesW(system.c_str());
    if (now == INVALID_FILE_ATTRIBUTES) return false;
    const DWORD wanted = read_only ? (now | FILE_ATTRIBUTE_READONLY) : (now & ~DWORD{FILE_ATTRIBUTE_READONLY});
    if (wanted == now) return true;
    // FILE_ATTRIBUTE_NORMAL is only valid alone; the others keep their bits.
    return ::SetFileAttributesW(system.c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted) != 0;
}

std::optional<kept_attributes> keep_attributes(std::string_view path) {
    const DWORD attributes = host::attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return kept_attributes{attributes};
}

bool put_back_attributes(std::string_view path, kept_attributes kept) {
    const std::wstring system = host::system_path_of(path);
    if (system.empty()) return false;
    // The bits SetFileAttributes takes; the others (directory, compressed,
    // encrypted) are the file system's to keep.
    constexpr DWORD settable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                               FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD wanted = kept.host_bits & settable;
    const DWORD now = ::GetFileAttributesW(system.c_str());
    if (now == INVALID_FILE_ATTRIBUTES) return false;
    if ((now & settable) == wanted) return true;
    return ::SetFileAttributesW(system.c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted) != 0;
}

std::optional<file> open_read(std::string_view path) {
    const std::wstring system = host::system_path_of(path);
    if (system.empty()) return std::nullopt;
    const HANDLE h = ::CreateFileW(system.c_str(), GENERIC_READ, host::share_all, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    // Only a file on a disk opens: a folder holds no data, and a device may
    // never end (CON) or wait.
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(h);
        return std::nullopt;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        return std::nullopt;
    }
    return file{fd, (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow};
}

std::size_t read(file f, void* buffer, std::size_t size) {
    char* p = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < size) {
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - total, 1u << 30));
        if (!::ReadFile(host::handle_of(f), p + total, ask, &n, nullptr) || n == 0) break;
        total += n;
    }
    return total;
}

std::size_t read_at(file f, std::uint64_t offset, void* buffer, std::size_t size) {
    // A read at a position moves a synchronous handle's position: put it back.
    const HANDLE h = host::handle_of(f);
    LARGE_INTEGER zero{}, where{};
    if (!::SetFilePointerEx(h, zero, &where, FILE_CURRENT)) return 0;
    char* p = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < size) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + total);
        at.OffsetHigh = static_cast<DWORD>((offset + total) >> 32);
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - total, 1u << 30));
        if (!::ReadFile(h, p + total, ask, &n, &at) || n == 0) break;
        total += n;
    }
    ::SetFilePointerEx(h, where, nullptr, FILE_BEGIN);
    return total;
}

void close(file f) { ::_close(f.handle); }

std::optional<file_view> map_read(std::string_view path) {
    const auto f = open_read(path);
    if (!f) return std::nullopt;
    file_view view;
    if (f->size > 0) {
        const HANDLE mapping = ::CreateFileMappingW(host::handle_of(*f), nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping != nullptr) {
            if (const void* data = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0))
                view = {static_cast<const unsigned char*>(data), static_cast<std::size_t>(f->size)};
            ::CloseHandle(mapping);  // the view keeps the mapping
        }
    }
    close(*f);
    if (f->size > 0 && view.data == nullptr) return std::nullopt;
    return view;
}

void unmap(file_view view) {
    if (view.data != nullptr) ::UnmapViewOfFile(view.data);
}

}  // namespace dos
