// What a killed write anew leaves: its hidden file beside the old one
// (".NAME.new-<process id>"), which only the run that made it would have
// removed.
//
// The caller holds its run lock, which keeps out the other runs of its
// session only: a file of another user's, or one written since the run asked
// for its lock, is left. Each file is looked at and removed through one
// handle, so that a name swapped meanwhile leads to nothing else.
#include <aclapi.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/host.hpp"

namespace dos::host {
namespace {

// A process id as the name ends with it.
bool process_id_digits(std::wstring_view text) {
    if (text.empty() || text.size() > 10) return false;
    for (wchar_t c : text)
        if (c < L'0' || c > L'9') return false;
    return true;
}

// The user this process runs as: its token's user, held in the bytes.
std::optional<std::vector<BYTE>> own_user() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    const bool got = size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    if (!got) return std::nullopt;
    return user;
}

bool owned_by(HANDLE file, PSID user) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    const bool same = owner != nullptr && ::EqualSid(owner, user);
    ::LocalFree(descriptor);
    return same;
}

// Removes the file at path when a killed run left it: a file (no folder, no
// link or junction, one name), the user's own, last written before the moment.
void remove_if_left(const std::wstring& path, PSID user, const FILETIME& before) {
    const HANDLE h = ::CreateFileW(path.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, share_all, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        info.nNumberOfLinks == 1 && ::CompareFileTime(&info.ftLastWriteTime, &before) < 0 && owned_by(h, user)) {
        FILE_DISPOSITION_INFO gone{};
        gone.DeleteFile = TRUE;
        ::SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    }
    ::CloseHandle(h);
}

}  // namespace

void remove_left_temporaries(const std::wstring& target, const FILETIME& before) {
    const std::size_t slash = target.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return;
    const std::wstring folder = target.substr(0, slash + 1);
    const std::wstring prefix = L"." + target.substr(slash + 1) + L".new-";
    std::optional<std::vector<BYTE>> user = own_user();
    if (!user) return;
    const PSID user_sid = reinterpret_cast<TOKEN_USER*>(user->data())->User.Sid;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // Names match without regard to case here, as the system's own do.
        const std::wstring_view name = found.cFileName;
        if (name.size() > prefix.size() &&
            ::CompareStringOrdinal(name.data(), static_cast<int>(prefix.size()), prefix.data(),
                                   static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL &&
            process_id_digits(name.substr(prefix.size())))
            remove_if_left(folder + std::wstring(name), user_sid, before);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

}  // namespace dos::host
