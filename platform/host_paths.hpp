// DOS paths and host paths side by side, for a program that hands its work to
// a host tool: the F-PROT front end gives ClamAV host paths and reports in
// DOS ones. The drive boundary holds here as for every other service.
// Host paths are the host's bytes (UTF-8), not code page 437.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos::host_paths {

struct place {
    enum class state { exists, absent, unreachable };
    state what = state::absent;
    std::string host_path;  // exists: where the object is, every link resolved
    bool is_folder = false;
};

// The host object a DOS path names, found as every other service finds it.
place host_place_of(std::string_view dos_path);

// The DOS path of a host path inside a drive's folder, for showing (a
// character without a code page 437 form is a '?'); nothing outside every drive.
std::optional<std::string> dos_path_of(const std::string& host_path);

struct drive_folder {
    int drive;  // 0 = A
    std::string host_path;
};

// Every mapped drive whose folder exists.
std::vector<drive_folder> drive_folders();

struct folder_entry {
    std::string name;    // the host's bytes
    unsigned char type;  // as the kernel gives it (DT_REG, DT_DIR, DT_LNK, DT_UNKNOWN, ...)
};

// The entries of the folder open as fd, straight from the kernel (a directory
// stream would ask the host three more questions first), "." and ".." left
// out, in byte order of their names.
std::vector<folder_entry> folder_entries(int fd);

}  // namespace dos::host_paths
