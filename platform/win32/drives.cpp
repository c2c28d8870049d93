// Drives and per-drive current directories: the system's own. The programs
// keep the current directory of each drive as DOS did, starting from what
// the system keeps (the process's current directory for its drive, the
// hidden "=X:" variables for the others); their own working directory never
// moves, since every path they use is a full one.
#include <array>

#include "platform/dos.hpp"
#include "platform/dos_path.hpp"
#include "platform/win32/host.hpp"

namespace dos::host {
namespace {

constexpr std::size_t longest_directory = 78;

struct drive_state {
    bool current_known = false;
    std::vector<std::string> current;  // the current directory's names from the root
};

std::array<drive_state, drive_count> drives;
int current = -1;

// The names below the root of a full system path "X:\A\B" in code page 437.
std::optional<std::vector<std::string>> names_of(std::wstring_view full) {
    if (full.size() < 3 || full[1] != L':' || (full[2] != L'\\' && full[2] != L'/')) return std::nullopt;
    const auto text = cp437_of(full.substr(3));
    if (!text) return std::nullopt;
    return path::resolve({}, *text);
}

int drive_letter_number(wchar_t letter) {
    if (letter >= L'a' && letter <= L'z') return letter - L'a';
    if (letter >= L'A' && letter <= L'Z') return letter - L'A';
    return -1;
}

// The system's current directory of a drive: "X:" made full.
std::vector<std::string>& current_names(int drive) {
    drive_state& d = drives[drive];
    if (!d.current_known) {
        d.current_known = true;
        const wchar_t spec[] = {static_cast<wchar_t>(L'A' + drive), L':', L'\0'};
        wchar_t full[MAX_PATH];
        const DWORD n = ::GetFullPathNameW(spec, MAX_PATH, full, nullptr);
        if (n > 0 && n < MAX_PATH) {
            auto names = names_of(std::wstring_view(full, n));
            if (names && path::directory_text(drive, *names).size() <= longest_directory) d.current = std::move(*names);
        }
    }
    return d.current;
}

}  // namespace

bool drive_exists(int drive) {
    if (drive < 0 || drive >= drive_count || (::GetLogicalDrives() & (1u << drive)) == 0) return false;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + drive), L':', L'\\', L'\0'};
    return ::GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR;
}

std::optional<dos_place> place_of(std::string_view dos_path) {
    const path::drive_and_rest split = path::split_drive(dos_path);
    const int drive = split.drive < 0 ? current : split.drive;
    if (!drive_exists(drive)) return std::nullopt;
    auto names = path::resolve(current_names(drive), split.rest);
    if (!names) return std::nullopt;
    return dos_place{drive, std::move(*names)};
}

std::wstring system_path(const dos_place& place) { return wide(path::directory_text(place.drive, place.names)); }

std::wstring system_path_of(std::string_view dos_path) {
    const auto place = place_of(dos_path);
    return place ? system_path(*place) : std::wstring();
}

std::wstring current_folder() { return wide(path::directory_text(current, current_names(current))); }

std::string start_drives() {
    wchar_t cwd[MAX_PATH];
    const DWORD n = ::GetCurrentDirectoryW(MAX_PATH, cwd);
    if (n == 0 || n >= MAX_PATH) return "the working directory cannot be read";
    const std::wstring_view here(cwd, n);
    const int drive = here.size() >= 2 && here[1] == L':' ? drive_letter_number(here[0]) : -1;
    if (drive < 0) return "the working directory " + cp437_marking_unknown(here) + " lies on no drive letter";
    const auto names = names_of(here);
    if (!names) return "the working directory " + cp437_marking_unknown(here) + " has a name with no DOS form";
    if (path::directory_text(drive, *names).size() > longest_directory)
        return "the working directory " + cp437_marking_unknown(here) + " is too deep for DOS (over 78 characters)";
    current = drive;
    drives[drive].current_known = true;
    drives[drive].current = *names;
    return {};
}

}  // namespace dos::host

namespace dos {

int current_drive() { return host::current; }

void select_drive(int drive) {
    if (host::drive_exists(drive)) host::current = drive;
}

std::string current_directory() { return path::directory_text(host::current, host::current_names(host::current)); }

bool change_directory(std::string_view dos_path) {
    const auto place = host::place_of(dos_path);
    if (!place) return false;
    const DWORD attributes = ::GetFileAttributesW(host::system_path(*place).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    // The names as the file system spells them, as a directory listing shows them.
    std::vector<std::string> names = place->names;
    wchar_t spelled[MAX_PATH];
    const DWORD n = ::GetLongPathNameW(host::system_path(*place).c_str(), spelled, MAX_PATH);
    if (n > 0 && n < MAX_PATH)
        if (auto found = host::names_of(std::wstring_view(spelled, n)); found && found->size() == names.size())
            names = std::move(*found);
    if (path::directory_text(place->drive, names).size() > host::longest_directory) return false;
    host::drives[place->drive].current_known = true;
    host::drives[place->drive].current = std::move(names);
    return true;
}

}  // namespace dos
