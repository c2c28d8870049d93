#include "fprot/target_place.hpp"

#include <vector>

#include "platform/dos.hpp"
#include "platform/dos_path.hpp"

namespace fprot {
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

}  // namespace

target_place place_of_target(std::string_view dos_path, const host::walk_mounts& mounts) {
    const dos_place named = dos_place_of(dos_path);
    if (named.names) {
        std::vector<std::string> way;
        for (const std::string& name : *named.names) {
            const auto folder = dos::host_paths::host_place_of(dos::path::directory_text(named.drive, way));
            if (folder.what != dos::host_paths::place::state::exists || !folder.is_folder) break;
            if (auto why = mounts.passed_over_named(folder.host_path, name)) return {{}, std::move(why)};
            way.push_back(name);
        }
    }
    target_place target{dos::host_paths::host_place_of(dos_path), std::nullopt};
    if (target.place.what == dos::host_paths::place::state::exists)
        target.why_passed_over = mounts.passed_over_holding(target.place.host_path);
    return target;
}

}  // namespace fprot
