// The fake host's drives, targets and walk: drive C: is the host folder /c,
// a DOS path's names are matched without regard to case, and the walk goes
// through each folder in byte order, passing over the mounts it is not to
// enter.
#include <algorithm>

#include "fprot/fake/state.hpp"
#include "platform/dos.hpp"
#include "platform/dos_path.hpp"

namespace fprot::host {

// Carries the caller's choice of classes from open_file_systems to the walk and the target lookup;
// the mounts themselves stay in the host's state.
struct file_systems {
    walked_classes walked;
};

}  // namespace fprot::host

namespace fprot::fake {
namespace {

constexpr const char* drive_folder = "/c";

// The names directly in a folder, in byte order: files and folders alike.
std::vector<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    const auto add = [&](const std::string& path) {
        // The first test keeps the root out of its own listing, since folder_of("/") is "/" again.
        // Deeper paths drop out because their direct folder is another one.
        if (path != folder && folder_of(path) == folder) names.insert(name_of(path));
    };
    for (const auto& [path, inode] : the_host().names) add(path);
    for (const std::string& path : the_host().folders) add(path);
    return {names.begin(), names.end()};
}

// The host name in a folder that a DOS name matches: exact first, else without regard to case.
std::optional<std::string> matching_name(const std::string& folder, const std::string& dos_name) {
    const std::vector<std::string> names = names_in(folder);
    // The exact name has to win where two differ only in case: beside "A.TXT" and "a.txt", asking
    // for "a.txt" gives that file, while "A.txt" gives "A.TXT", the first in byte order.
    if (std::find(names.begin(), names.end(), dos_name) != names.end()) return dos_name;
    for (const std::string& name : names)
        if (dos::path::upper_case(name) == dos::path::upper_case(dos_name)) return name;
    return std::nullopt;
}

// Looks at mount points alone, so it must be asked at each folder on the way down. Nothing means
// either no mount here or one that is walked.
std::optional<std::string> why_passed_over_at(const std::string& path, walked_classes walked) {
    for (const file_system& fs : the_host().systems)
        if (fs.mount_point == path) return fprot::why_passed_over(fs.type, walked);
    return std::nullopt;
}

std::uint64_t folder_key(const std::string& path) { return std::hash<std::string>{}(path); }

void walk_folder(const std::string& folder, const host::walk_calls& calls, host::file_systems& systems) {
    const host::walk_place place{folder};
    for (const std::string& name : names_in(folder)) {
        // Asked before each name. A folder whose loop is cut short here gets no folder_done, so it
        // isn't reported as fully walked.
        if (calls.stop()) return;
        const std::string path = joined(folder, name);
        // Comes before the folder test, so nothing beneath a mount that is passed over is listed
        // or opened.
        if (const auto why = why_passed_over_at(path, systems.walked)) {
            if (calls.passed_over) calls.passed_over({path, *why});
            continue;
        }
        if (the_host().folders.count(path) != 0) {
            walk_folder(path, calls, systems);
            continue;
        }
        const std::uint64_t inode = the_host().names[path];
        // Links are left out without a call to the listener.
        if (the_host().inodes[inode].link) continue;
        const host::file_facts seen = facts_of_node(inode, path);
        calls.file({name, path, seen, place});
    }
    // This key is the one memory_key_of builds from the file's place, so the files remembered for
    // a folder can be matched with the folder being done.
    if (calls.folder_done) calls.folder_done(folder_key(folder));
}

}  // namespace

}  // namespace fprot::fake

namespace fprot::host {

using fake::the_host;

std::vector<std::string> drive_folders() { return {fake::drive_folder}; }

std::optional<std::string> shown_name(const std::string& host_path) {
    if (host_path.compare(0, 2, fake::drive_folder) != 0) return std::nullopt;
    std::string shown = "C:" + host_path.substr(2);
    std::replace(shown.begin(), shown.end(), '/', '\\');
    // The drive's own folder needs its backslash: "/c" becomes "C:" and then "C:\", while
    // "/c/dir/a" is already complete as "C:\dir\a".
    return shown.size() == 2 ? shown + "\\" : shown;
}

std::optional<exact_name> exact_name_of(const std::string& host_path) {
    if (host_path.compare(0, 2, fake::drive_folder) != 0) return std::nullopt;
    exact_name exact{2, {}};
    // Starts after "/c/" and cuts at each slash: "/c/dir/a" gives "dir" and "a", and "/c" gives no
    // names. The 2 is drive C, counted from A as 0.
    for (std::size_t at = 3; at < host_path.size();) {
        const std::size_t end = std::min(host_path.find('/', at), host_path.size());
        exact.names.push_back(host_path.substr(at, end - at));
        at = end + 1;
    }
    return exact;
}

file_systems_ptr open_file_systems(walked_classes walked) { return file_systems_ptr(new file_systems{walked}); }
void file_systems_closer::operator()(file_systems* f) const { delete f; }

target_place place_of_target(std::string_view dos_path, file_systems& systems) {
    const auto [drive, rest] = dos::path::split_drive(dos_path);
    if (drive >= 0 && drive != 2) return {};
    // Names are resolved from the current directory's own path, or from the drive's root if that
    // can't be resolved.
    const std::vector<std::string> base = dos::path::resolve({}, dos::path::split_drive(dos::current_directory()).rest)
                                              .value_or(std::vector<std::string>{});
    const auto names = dos::path::resolve(base, rest);
    if (!names) return {};
    std::string path = fake::drive_folder;
    for (const std::string& name : *names) {
        // Asked before the name is looked up, so a target beneath a mount that is passed over is
        // reported as such, whether or not it exists. The check after the loop covers a target
        // that is itself a mount point.
        if (const auto why = fake::why_passed_over_at(path, systems.walked))
            return {target_place::state::passed_over, {}, *why};
        const auto found = fake::matching_name(path, name);
        if (!found) return {};
        path = fake::joined(path, *found);
    }
    if (const auto why = fake::why_passed_over_at(path, systems.walked))
        return {target_place::state::passed_over, {}, *why};
    return {target_place::state::exists, path, {}};
}

// A single file is handed over directly, without asking stop and without a folder_done. A top that
// is neither folder nor file goes to problem.
void walk(const std::string& top, const walk_calls& calls, file_systems& systems) {
    if (the_host().folders.count(top) != 0) return fake::walk_folder(top, calls, systems);
    const auto at = the_host().names.find(top);
    if (at == the_host().names.end()) return calls.problem({top, failed(failure::kind::absent, "No such file")});
    const walk_place place{fake::folder_of(top)};
    const std::string name = fake::name_of(top);
    const file_facts seen = fake::facts_of_node(at->second, top);
    calls.file({name, top, seen, place});
}

result<opened_file> open_walked(const walked_file& f) {
    // A `before` hook planted on this open runs here, ahead of the lookup, so a file can vanish or
    // be swapped between walk and open. The facts returned are those of the file found now, not
    // those the walk saw.
    if (fake::fails_now(fake::call::open, f.path)) return failed(failure::kind::denied, "Permission denied");
    const auto at = the_host().names.find(f.path);
    if (at == the_host().names.end()) return failed(failure::kind::absent, "No such file or directory");
    return opened_file{fake::open_handle(at->second, f.path), fake::facts_of_node(at->second, f.path)};
}

std::size_t room_for_open_files(std::size_t wanted) { return std::min(wanted, the_host().open_room.value_or(wanted)); }

std::optional<memory_key> memory_key_of(const opened_file& f, const walked_file& walked, file_systems&) {
    const fake::open_object* object = fake::object_of(f.fd);
    // No key where change times can't be relied on, so nothing is remembered for files on such a
    // mount.
    if (object == nullptr || !fake::system_of(object->path).trusted) return std::nullopt;
    // The root file system's device 0 becomes 1 in the key.
    return memory_key{{object->inode, f.facts.device + 1}, fake::folder_key(walked.place.folder)};
}

// The copy has a number of its own on the same inode, so both handles are to be closed, and
// closing one leaves the other open.
handle second_handle(const handle& h) {
    const fake::open_object* object = fake::object_of(h);
    return object != nullptr ? fake::open_handle(object->inode, object->path) : handle();
}

std::optional<file_facts> facts_of(const handle& h) {
    const fake::open_object* object = fake::object_of(h);
    if (object == nullptr) return std::nullopt;
    return fake::facts_of_node(object->inode, object->path);
}

}  // namespace fprot::host
