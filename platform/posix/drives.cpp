// Drives and per-drive current directories, as DOS_DRIVES maps them.
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <optional>

#include "platform/cp437.hpp"
#include "platform/dos.hpp"
#include "platform/dos_path.hpp"
#include "platform/posix/host.hpp"

namespace dos::host {
namespace {

constexpr std::size_t longest_directory = 78;

struct drive_state {
    bool exists = false;
    std::string folder;               // host folder, resolved, no trailing '/' but for "/"
    std::vector<std::string> current;  // current directory's names from the root
    int root_fd = -1;                  // an O_PATH descriptor of the folder
};

std::array<drive_state, drive_count> drives;
int current = -1;

// The drive whose folder holds a host path (the longest match), and the rest.
std::optional<std::pair<int, std::string_view>> drive_of(std::string_view host_path) {
    int found = -1;
    std::size_t found_length = 0;
    for (int i = 0; i < drive_count; ++i) {
        const drive_state& d = drives[i];
        if (!d.exists) continue;
        const std::string& f = d.folder;
        const bool holds = f == "/" ||
                           (host_path.substr(0, f.size()) == f &&
                            (host_path.size() == f.size() || host_path[f.size()] == '/'));
        if (holds && (found < 0 || f.size() > found_length)) {
            found = i;
            found_length = f.size();
        }
    }
    if (found < 0) return std::nullopt;
    std::string_view rest = host_path.substr(found_length == 1 ? 0 : found_length);
    return std::pair{found, rest};
}

// The names of a host path below its drive's folder, in code page 437.
std::optional<std::vector<std::string>> dos_names(std::string_view rest) {
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == '/') ++i;
        std::size_t end = rest.find('/', i);
        if (end == std::string_view::npos) end = rest.size();
        if (end > i) {
            auto name = cp437::from_utf8(rest.substr(i, end - i));
            if (!name) return std::nullopt;
            names.push_back(std::move(*name));
        }
        i = end;
    }
    return names;
}

// A path made plain: no empty names, no ".", each ".." taking the name before.
std::string plain_path(std::string_view path) {
    std::vector<std::string_view> names;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(i, end - i);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        i = end + 1;
    }
    std::string plain;
    for (std::string_view name : names) {
        plain += '/';
        plain += name;
    }
    return plain.empty() ? "/" : plain;
}

// A drive folder opened, and its path with every link resolved. With no link
// on the way (the usual case) that is the path as written made plain, known
// in one call; otherwise the kernel says where the descriptor leads.
std::optional<drive_state> open_drive_folder(const std::string& written) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, written.c_str(), &how, sizeof how);
    if (fd >= 0) return drive_state{true, plain_path(written), {}, static_cast<int>(fd)};
    const int any = ::open(written.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (any < 0) return std::nullopt;
    char real[PATH_MAX];
    const ssize_t n = ::readlink(descriptor_path(any).c_str(), real, sizeof real - 1);
    if (n <= 0 || real[0] != '/') {
        ::close(any);
        return std::nullopt;
    }
    return drive_state{true, std::string(real, static_cast<std::size_t>(n)), {}, any};
}

void map_drives(const char* spec) {
    std::string_view rest = spec;
    while (!rest.empty()) {
        std::size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (entry.size() < 3 || entry[1] != '=' || entry[2] != '/') continue;
        char letter = entry[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z') continue;
        if (auto folder = open_drive_folder(std::string(entry.substr(2)))) {
            if (drives[letter - 'A'].root_fd >= 0) ::close(drives[letter - 'A'].root_fd);
            drives[letter - 'A'] = std::move(*folder);
        }
    }
}

}  // namespace

bool drive_exists(int drive) { return drive >= 0 && drive < drive_count && drives[drive].exists; }

const std::string& drive_folder(int drive) { return drives[drive].folder; }

int drive_root_fd(int drive) { return drives[drive].root_fd; }

int current_drive_number() { return current; }

const std::vector<std::string>& current_names(int drive) { return drives[drive].current; }

int current_folder_fd() {
    const found_object* folder = find_object(path::directory_text(current, drives[current].current));
    return folder != nullptr && folder->what == object_state::exists ? folder->fd : -1;
}

std::string start_drives() {
    if (const char* spec = ::getenv("DOS_DRIVES"))
        map_drives(spec);
    else
        drives[2] = open_drive_folder("/").value_or(drive_state{});
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return "the working directory cannot be read";
    const auto on_drive = drive_of(cwd);
    if (!on_drive) return std::string("the working directory ") + cwd + " lies on no drive of DOS_DRIVES";
    auto names = dos_names(on_drive->second);
    if (!names) return std::string("the working directory ") + cwd + " has a name with no DOS form";
    if (path::directory_text(on_drive->first, *names).size() > longest_directory)
        return std::string("the working directory ") + cwd + " is too deep for DOS (over 78 characters)";
    current = on_drive->first;
    drives[current].current = std::move(*names);
    return {};
}

std::optional<std::string> dos_form_of(const std::string& host_path) {
    const auto on_drive = drive_of(host_path);
    if (!on_drive) return std::nullopt;
    const auto names = dos_names(on_drive->second);
    if (!names) return std::nullopt;
    std::string text = path::directory_text(on_drive->first, *names);
    return text;
}

}  // namespace dos::host

namespace dos {

int current_drive() { return host::current; }

void select_drive(int drive) {
    if (drive < 0 || drive >= host::drive_count || !host::drives[drive].exists) return;
    host::current = drive;
}

std::string current_directory() {
    return path::directory_text(host::current, host::drives[host::current].current);
}

bool change_directory(std::string_view dos_path) {
    const host::found_object* folder = host::find_object(dos_path);
    if (folder == nullptr || folder->what != host::object_state::exists || !S_ISDIR(folder->status.st_mode))
        return false;
    if (path::directory_text(folder->drive, folder->names).size() > host::longest_directory) return false;
    host::drives[folder->drive].current = folder->names;
    return true;
}

}  // namespace dos
