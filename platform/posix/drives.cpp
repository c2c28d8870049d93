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
#include <tuple>

#include "platform/cp437.hpp"
#include "platform/dos.hpp"
#include "platform/dos_path.hpp"
#include "platform/posix/host.hpp"

namespace dos::host {
namespace {

constexpr std::size_t longest_directory = 78;

// A mapped drive's folder is opened, and its links resolved, when something
// first needs the drive: 26 deep mappings cost nothing a run does not use.
enum class mapping { none, unresolved, resolved, missing };

struct drive_state {
    mapping state = mapping::none;
    std::string written;               // the folder as DOS_DRIVES gives it, made plain
    std::string folder;                // resolved: no link in it, no trailing '/' but for "/"
    std::vector<std::string> current;  // current directory's names from the root
    owned_fd root;                     // an O_PATH descriptor of the folder, once resolved
};

std::array<drive_state, drive_count> drives;
int current = -1;

bool holds(std::string_view folder, std::string_view host_path) {
    return folder == "/" || (host_path.substr(0, folder.size()) == folder &&
                             (host_path.size() == folder.size() || host_path[folder.size()] == '/'));
}

bool resolve_drive(int drive);

// The drive whose folder holds a resolved host path (the longest match), and
// the rest. A folder as written that holds the path is resolved already (no
// prefix of a resolved path holds a link), so the drives are looked at only
// when none does, for a folder given through a link.
std::optional<std::pair<int, std::string_view>> drive_of(std::string_view host_path) {
    auto longest = [&](bool by_written) {
        int found = -1;
        std::size_t found_length = 0;
        for (int i = 0; i < drive_count; ++i) {
            const drive_state& d = drives[i];
            if (d.state == mapping::none || d.state == mapping::missing) continue;
            if (!by_written && d.state != mapping::resolved) continue;
            const std::string& f = by_written ? d.written : d.folder;
            if (holds(f, host_path) && (found < 0 || f.size() > found_length)) {
                found = i;
                found_length = f.size();
            }
        }
        return std::pair{found, found_length};
    };
    auto [found, length] = longest(true);
    if (found < 0 || !resolve_drive(found) || drives[found].folder != drives[found].written) {
        for (int i = 0; i < drive_count; ++i) resolve_drive(i);
        std::tie(found, length) = longest(false);
    }
    if (found < 0) return std::nullopt;
    return std::pair{found, host_path.substr(length == 1 ? 0 : length)};
}

// The names of a host path below its drive's folder, in code page 437.
// marking_unknown: for showing, a character without a code page 437 form is
// a '?' instead of making the path unusable.
std::optional<std::vector<std::string>> dos_names(std::string_view rest, bool marking_unknown = false) {
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == '/') ++i;
        std::size_t end = rest.find('/', i);
        if (end == std::string_view::npos) end = rest.size();
        if (end > i) {
            const std::string_view host = rest.substr(i, end - i);
            auto name =
                marking_unknown ? std::optional(cp437::from_utf8_marking_unknown(host)) : cp437::from_utf8(host);
            if (!name) return std::nullopt;
            names.push_back(std::move(*name));
        }
        i = end;
    }
    return names;
}

// A path made plain: no empty names, no ".", each ".." taking the name before.
std::string plain_path(std::string_view path) {
    std::vector<std::string> names;
    for (std::string& name : host_components(path)) {
        if (name != "..")
            names.push_back(std::move(name));
        else if (!names.empty())
            names.pop_back();
    }
    std::string plain;
    for (const std::string& name : names) {
        plain += '/';
        plain += name;
    }
    return plain.empty() ? "/" : plain;
}

// Opens a drive's folder and finds its path with every link resolved. With no
// link on the way (the usual case) that is the path as written made plain,
// known in one call; otherwise the kernel says where the descriptor leads.
bool resolve_drive(int drive) {
    if (drive < 0 || drive >= drive_count) return false;
    drive_state& d = drives[drive];
    if (d.state != mapping::unresolved) return d.state == mapping::resolved;
    d.state = mapping::missing;
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    if (owned_fd plain(static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, d.written.c_str(), &how, sizeof how)));
        plain) {
        d.root = std::move(plain);
        d.folder = d.written;
        d.state = mapping::resolved;
        return true;
    }
    owned_fd any(::open(d.written.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!any) return false;
    char real[PATH_MAX];
    const ssize_t n = ::readlink(descriptor_path(any.get()).c_str(), real, sizeof real - 1);
    if (n <= 0 || real[0] != '/') return false;
    d.root = std::move(any);
    d.folder.assign(real, static_cast<std::size_t>(n));
    d.state = mapping::resolved;
    return true;
}

void map_drive(int drive, std::string_view written) {
    drives[drive] = drive_state{mapping::unresolved, plain_path(written), {}, {}, {}};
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
        map_drive(letter - 'A', entry.substr(2));
    }
}

}  // namespace

bool drive_exists(int drive) { return resolve_drive(drive); }

const std::string& drive_folder(int drive) { return drives[drive].folder; }

int drive_root_fd(int drive) { return drives[drive].root.get(); }

int current_drive_number() { return current; }

const std::vector<std::string>& current_names(int drive) { return drives[drive].current; }

found_handle current_folder() {
    found_handle folder = find_object(path::directory_text(current, drives[current].current));
    return folder != nullptr && folder->what == object_state::exists ? folder : nullptr;
}

std::string start_drives() {
    if (const char* spec = ::getenv("DOS_DRIVES"))
        map_drives(spec);
    else
        map_drive(2, "/");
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

std::optional<std::string> dos_form_for_showing(const std::string& host_path) {
    const auto on_drive = drive_of(host_path);
    if (!on_drive) return std::nullopt;
    auto names = dos_names(on_drive->second, true);
    for (std::string& name : *names) name = cp437::controls_marked(name);
    return path::directory_text(on_drive->first, *names);
}

std::optional<std::pair<int, std::vector<std::string>>> drive_and_host_names(const std::string& host_path) {
    const auto on_drive = drive_of(host_path);
    if (!on_drive) return std::nullopt;
    return std::pair{on_drive->first, host_components(on_drive->second)};
}

std::vector<std::pair<int, std::string>> mapped_folders() {
    std::vector<std::pair<int, std::string>> folders;
    for (int drive = 0; drive < drive_count; ++drive)
        if (resolve_drive(drive)) folders.emplace_back(drive, drives[drive].folder);
    return folders;
}

std::optional<std::string> own_file_dos_form(const std::string& own_file) {
    if (auto form = dos_form_of(own_file)) return form;
    // No drive holds the program's folder (an install in /usr/local/bin, say):
    // it gets a drive of its own, the last free letter from Z down.
    const std::size_t slash = own_file.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    for (int drive = drive_count - 1; drive >= 0; --drive) {
        if (drives[drive].state != mapping::none) continue;
        map_drive(drive, slash == 0 ? std::string_view("/") : std::string_view(own_file).substr(0, slash));
        return dos_form_of(own_file);
    }
    return std::nullopt;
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
    if (!host::drive_exists(drive)) return;
    host::current = drive;
}

std::string current_directory() { return path::directory_text(host::current, host::drives[host::current].current); }

bool change_directory(std::string_view dos_path) {
    const host::found_handle folder = host::find_object(dos_path);
    if (folder == nullptr || folder->what != host::object_state::exists || !S_ISDIR(folder->status.st_mode))
        return false;
    if (path::directory_text(folder->drive, folder->names).size() > host::longest_directory) return false;
    host::drives[folder->drive].current = folder->names;
    return true;
}

}  // namespace dos
