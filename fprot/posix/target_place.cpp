// Where a target named on the command line is, on a file system the walk
// goes into or not. It is found as every DOS path is, one folder at a time,
// and a name on the way that is a mount point the walk passes over is not
// looked up (its file system would be asked for it); a target that lies on
// such a mount all the same (through a link) is known by its host path.
#include <vector>

#include "fprot/posix/file_systems.hpp"
#include "platform/dos.hpp"
#include "platform/dos_path.hpp"
#include "platform/host_paths.hpp"

namespace fprot::host {
namespace {

// The drive a path names and the DOS names from its root to the place
// (the current directory's first for a relative one); no names when it
// holds a name no DOS name may hold.
struct dos_place {
    int drive;
    std::optional<std::vector<std::string>> names;
};

dos_place dos_place_of(std::string_view dos_path) {
    const auto [named, rest] = dos::path::split_drive(dos_path);
    const int drive = named < 0 ? dos::current_drive() : named;
    std::vector<std::string> base;
    // Another drive's current directory is its root: the front end changes none.
    if (drive == dos::current_drive())
        base = dos::path::resolve({}, dos::path::split_drive(dos::current_directory()).rest).value_or(base);
    return {drive, dos::path::resolve(base, rest)};
}

target_place passed_over(std::string why) { return {target_place::state::passed_over, {}, std::move(why)}; }

}  // namespace

target_place place_of_target(std::string_view dos_path, file_systems& systems) {
    using place = dos::host_paths::place;
    const dos_place named = dos_place_of(dos_path);
    if (named.names) {
        std::vector<std::string> way;
        for (const std::string& name : *named.names) {
            const place folder = dos::host_paths::host_place_of(dos::path::directory_text(named.drive, way));
            if (folder.what != place::state::exists || !folder.is_folder) break;
            if (auto why = systems.mounts.passed_over_named(folder.host_path, name)) return passed_over(*why);
            way.push_back(name);
        }
    }
    const place found = dos::host_paths::host_place_of(dos_path);
    switch (found.what) {
        case place::state::exists:
            if (auto why = systems.mounts.passed_over_holding(found.host_path)) return passed_over(*why);
            return {target_place::state::exists, found.host_path, {}};
        case place::state::unreachable:
            return {target_place::state::unreachable, {}, {}};
        case place::state::absent:
            break;
    }
    return {target_place::state::absent, {}, {}};
}

}  // namespace fprot::host
