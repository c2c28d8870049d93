// Writing a file anew so that a reader sees the whole old content or the
// whole new one: the new content goes into a hidden file beside it, which
// then replaces it (keeping its attributes, security and creation time) or,
// for a new file, takes its name. Where that cannot be done (a folder that may
// not be written in, a file held open without delete sharing) the file is
// written in place, the old bytes put back should that fail.
#include <string>

#include "platform/dos.hpp"
#include "platform/win32/host.hpp"

namespace dos::host {
namespace {

bool write_whole(HANDLE h, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD n = 0;
        if (!::WriteFile(h, p, static_cast<DWORD>(size), &n, nullptr) || n == 0) return false;
        p += n;
        size -= n;
    }
    return true;
}

// "C:\WORK\.F-PROT.!LG.new-1234" beside "C:\WORK\F-PROT.!LG".
std::wstring beside(const std::wstring& target) {
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::size_t name_at = slash == std::wstring::npos ? 0 : slash + 1;
    return target.substr(0, name_at) + L"." + target.substr(name_at) + L".new-" +
           std::to_wstring(::GetCurrentProcessId());
}

enum class outcome { done, failed, not_possible };

// attributes: the file's as found, INVALID_FILE_ATTRIBUTES for a new one.
outcome replace_through_file_beside(const std::wstring& target, DWORD attributes, const void* data, std::size_t size) {
    const std::wstring temporary = beside(target);
    const HANDLE h = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return outcome::not_possible;
    const bool written = write_whole(h, data, size) && ::FlushFileBuffers(h);
    ::CloseHandle(h);
    if (!written) {
        ::DeleteFileW(temporary.c_str());
        return outcome::failed;
    }
    bool placed;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // The file keeps its attributes (hidden, system, archive) as well.
        placed = ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                nullptr) != 0 &&
                 ::SetFileAttributesW(target.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes) != 0;
    } else {
        placed = ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0 &&
                 ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
    }
    if (!placed) {
        ::DeleteFileW(temporary.c_str());
        return outcome::not_possible;
    }
    return outcome::done;
}

bool write_in_place(const std::wstring& target, const void* data, std::size_t size) {
    const HANDLE h = ::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // A device is simply written to.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        const bool ok = write_whole(h, data, size);
        ::CloseHandle(h);
        return ok;
    }
    std::string old;
    LARGE_INTEGER length{};
    if (::GetFileSizeEx(h, &length) && length.QuadPart > 0 && length.QuadPart < (1 << 20)) {
        old.resize(static_cast<std::size_t>(length.QuadPart));
        DWORD n = 0;
        if (!::ReadFile(h, old.data(), static_cast<DWORD>(old.size()), &n, nullptr)) n = 0;
        old.resize(n);
    }
    const LARGE_INTEGER start{};
    bool ok = ::SetFilePointerEx(h, start, nullptr, FILE_BEGIN) && write_whole(h, data, size) && ::SetEndOfFile(h);
    if (!ok) {
        ::SetFilePointerEx(h, start, nullptr, FILE_BEGIN);
        write_whole(h, old.data(), old.size());
        ::SetEndOfFile(h);
    }
    ::CloseHandle(h);
    return ok;
}

}  // namespace
}  // namespace dos::host

namespace dos {

bool replace_file(std::string_view path, const void* data, std::size_t size) {
    const std::wstring target = host::system_path_of(path);
    if (target.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    // Read-only holds for every user alike; a folder is no file.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) return false;
    // A device (NUL) is simply written to.
    if (attributes != INVALID_FILE_ATTRIBUTES && !host::is_disk_file(target))
        return host::write_in_place(target, data, size);
    switch (host::replace_through_file_beside(target, attributes, data, size)) {
        case host::outcome::done: return true;
        case host::outcome::failed: return false;
        case host::outcome::not_possible: break;
    }
    return host::write_in_place(target, data, size);
}

}  // namespace dos
