// The source of a mount, from the text of /proc/self/mountinfo: where a file
// system's st_dev names no block device (btrfs, zfs give each subvolume or
// dataset a device number of its own), its mount's source names the device
// it lives on, so that the change-time rule can judge it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fprot {

// The source field (octal escapes undone) of the first mount whose
// major:minor is the one given; none when no line is of it.
std::optional<std::string> mount_source(std::string_view mountinfo, unsigned major, unsigned minor);

}  // namespace fprot
