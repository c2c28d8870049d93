// One run per log: a named mutex of the session, which the system gives up
// (abandoned) when its holder ends, however it ends. Its name is made of the
// identity of the log's folder (volume and file index) and the log's name
// upper-cased, so that two spellings of one log meet and two logs in one
// folder do not. A holder that has decided to scan makes a second object
// beside it, so that a run that finds the lock taken knows at once that there
// is no decision to wait for.
#include <string>

#include "platform/dos.hpp"
#include "platform/win32/host.hpp"

namespace dos::host {
namespace {

constexpr DWORD retry_ms = 10;

std::wstring lock_name;
HANDLE lock = nullptr;
HANDLE scanning = nullptr;
bool held = false;  // lock is this process's own
FILETIME asked{};   // when this process asked for it

std::wstring upper(std::wstring text) {
    if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// "Local\cadensav-run:<volume>:<index>:<NAME>" of the log's folder, or of the
// path as written where the folder cannot be looked at.
std::wstring name_for(std::string_view dos_path) {
    std::wstring name = L"Local\\cadensav-run:";
    const auto place = place_of(dos_path);
    if (!place || place->names.empty()) {
        std::wstring written = upper(wide(dos_path));
        for (wchar_t& c : written)
            if (c == L'\\') c = L'/';
        return name + written;
    }
    dos_place folder = *place;
    const std::wstring leaf = upper(wide(folder.names.back()));
    folder.names.pop_back();
    const HANDLE h = ::CreateFileW(system_path(folder).c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h, &info)) {
        wchar_t identity[64];
        ::wsprintfW(identity, L"%08lx:%08lx%08lx:", info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
        name += identity;
    } else {
        name += upper(system_path(folder)) + L":";
    }
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    name += leaf;
    // Past the namespace, a backslash would be taken for another separator.
    for (std::size_t i = name.find(L'\\') + 1; i < name.size(); ++i)
        if (name[i] == L'\\') name[i] = L'/';
    return name;
}

bool scanning_announced(const std::wstring& name) {
    const HANDLE h = ::OpenMutexW(SYNCHRONIZE, FALSE, (name + L":scanning").c_str());
    if (h == nullptr) return false;
    ::CloseHandle(h);
    return true;
}

}  // namespace

std::optional<FILETIME> run_lock_asked_at(std::string_view dos_path) {
    if (!held || name_for(dos_path) != lock_name) return std::nullopt;
    return asked;
}

}  // namespace dos::host

namespace dos {

run_lock take_run_lock(std::string_view path, int wait_ms) {
    host::lock_name = host::name_for(path);
    host::lock = ::CreateMutexW(nullptr, FALSE, host::lock_name.c_str());
    // Without a lock object the run goes on as before there was one.
    if (host::lock == nullptr) return run_lock::taken;
    ::GetSystemTimeAsFileTime(&host::asked);
    for (int waited = 0;; waited += static_cast<int>(host::retry_ms)) {
        const DWORD got = ::WaitForSingleObject(host::lock, host::retry_ms);
        // Abandoned: its holder ended without letting go, which is how every holder ends.
        if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
            host::held = true;
            return run_lock::taken;
        }
        if (got != WAIT_TIMEOUT) return run_lock::taken;
        if (host::scanning_announced(host::lock_name) || waited >= wait_ms) break;
    }
    ::CloseHandle(host::lock);
    host::lock = nullptr;
    return run_lock::held_by_another_run;
}

std::string run_lock_trouble() { return {}; }

void announce_scanning() {
    if (host::lock == nullptr || host::scanning != nullptr) return;
    host::scanning = ::CreateMutexW(nullptr, FALSE, (host::lock_name + L":scanning").c_str());
}

}  // namespace dos
