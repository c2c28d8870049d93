// Drives, per-drive current directories and the resolution of DOS paths onto
// host folders, as DOS_DRIVES maps them.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <unordered_map>
#include <unordered_set>

#include "platform/cp437.hpp"
#include "platform/dos.hpp"
#include "platform/dos_path.hpp"
#include "platform/posix/host.hpp"

namespace dos::host {
namespace {

constexpr std::size_t longest_directory = 78;
constexpr int drive_count = 26;  // A: to Z:

struct drive_state {
    bool exists = false;
    std::string folder;               // host folder, resolved, no trailing '/' but for "/"
    std::vector<std::string> current;  // current directory's names from the root
};

std::array<drive_state, drive_count> drives;
int current = -1;

std::string join(const std::string& dir, std::string_view name) {
    std::string p = dir;
    if (p.empty() || p.back() != '/') p += '/';
    p += name;
    return p;
}

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// Names already found, by drive and DOS path as written ("C\FPROT\F-PROT"):
// the host path and the name as the host spells it. A run resolves the same few
// paths again and again (every probe enters and leaves its folders), and a
// lookup costs system calls. Only a program the run starts can change what
// exists, so the table is forgotten after each one; nothing missing is kept.
struct found_name {
    std::string host_path;
    std::string dos_name;
};
std::unordered_map<std::string, found_name> found_names;

// The host name of a DOS name inside a host folder: the exact name first,
// otherwise the first entry, in byte order, that matches without regard to case.
std::optional<std::string> match_name(const std::string& dir, const std::string& name) {
    std::string exact = cp437::to_utf8(name);
    struct stat st;
    if (::lstat(join(dir, exact).c_str(), &st) == 0) return exact;
    const std::string want = upper(name);
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        const auto as_dos = cp437::from_utf8(entry);
        if (!as_dos || upper(*as_dos) != want) continue;
        if (!best || entry < *best) best = std::string(entry);
    }
    ::closedir(d);
    return best;
}

// Host folders known to be folders, so that a probe that enters the same
// folder again asks the host nothing. Forgotten with the found names.
std::unordered_set<std::string> known_folders;

bool is_folder(const std::string& host_path) {
    if (known_folders.count(host_path) != 0) return true;
    struct stat st;
    if (::stat(host_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    known_folders.insert(host_path);
    return true;
}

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
        char real[PATH_MAX];
        if (::realpath(std::string(entry.substr(2)).c_str(), real) == nullptr) continue;
        drives[letter - 'A'] = drive_state{true, real, {}};
    }
}

}  // namespace

std::string current_host_folder() {
    const drive_state& d = drives[current];
    std::string p = d.folder;
    for (const std::string& name : d.current) p = join(p, cp437::to_utf8(name));
    return p;
}

void forget_found_names() {
    found_names.clear();
    known_folders.clear();
}

std::string start_drives() {
    if (const char* spec = ::getenv("DOS_DRIVES"))
        map_drives(spec);
    else
        drives[2] = drive_state{true, "/", {}};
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

std::optional<resolved> resolve(std::string_view dos_path) {
    auto [drive, rest] = path::split_drive(dos_path);
    if (drive < 0) drive = current;
    if (drive < 0 || !drives[drive].exists) return std::nullopt;
    auto names = path::resolve(drives[drive].current, rest);
    if (!names) return std::nullopt;
    resolved r;
    r.drive = drive;
    r.path = drives[drive].folder;
    r.exists = true;
    // Keyed by the names as written: "WORK" and "work" may name different
    // folders, since an exact match comes before any other.
    std::string key(1, static_cast<char>('A' + drive));
    for (const std::string& name : *names) {
        key += '\\';
        key += name;
        if (r.exists) {
            if (const auto known = found_names.find(key); known != found_names.end()) {
                r.path = known->second.host_path;
                r.names.push_back(known->second.dos_name);
                continue;
            }
            if (auto host_name = match_name(r.path, name)) {
                r.path = join(r.path, *host_name);
                r.names.push_back(cp437::from_utf8(*host_name).value_or(name));
                found_names.emplace(key, found_name{r.path, r.names.back()});
                continue;
            }
            r.exists = false;
        }
        r.path = join(r.path, cp437::to_utf8(name));
        r.names.push_back(name);
    }
    return r;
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
    const auto r = host::resolve(dos_path);
    if (!r || !r->exists) return false;
    if (!host::is_folder(r->path)) return false;
    if (path::directory_text(r->drive, r->names).size() > host::longest_directory) return false;
    host::drives[r->drive].current = r->names;
    return true;
}

}  // namespace dos
