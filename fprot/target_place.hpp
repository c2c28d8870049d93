// Where a target named on the command line is, on a file system the walk
// goes into or not. It is found as every DOS path is, one folder at a time,
// and a name on the way that is a mount point the walk passes over is not
// looked up (its file system would be asked for it); a target that lies on
// such a mount all the same (through a link) is known by its host path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fprot/host/mounts.hpp"
#include "platform/host_paths.hpp"

namespace fprot {

struct target_place {
    dos::host_paths::place place;                // absent when passed over on the way
    std::optional<std::string> why_passed_over;  // "a network file system (nfs4)"
};

target_place place_of_target(std::string_view dos_path, const host::walk_mounts& mounts);

}  // namespace fprot
