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
// character without a code page 437 form, and a control character, is a
// '?'); nothing outside every drive.
std::optional<std::string> dos_path_of(const std::string& host_path);

// The drive (0 = A) of a host path inside a drive's folder, and the host's
// names below that folder byte for byte: for a record that must name the file
// exactly. Nothing outside every drive.
struct exact_dos_path {
    int drive;
    std::vector<std::string> names;
};
std::optional<exact_dos_path> exact_dos_path_of(const std::string& host_path);

// A file the program writes a report to, made anew (emptied) at each run and
// found as every other service finds a DOS path. Only a regular file, or the
// null device, is opened; it is created with mode 0600 where it does not
// exist. In a folder anyone but the running user may write, a file of
// another owner than the user or the folder's owner, or one with several
// links, is refused. The open never waits (a pipe swapped in is refused).
struct report_file {
    enum class refusal {
        none,
        no_such_place,  // no such drive or folder, a name no DOS name may hold, a link that leads out
        unreachable,    // the host refused the way there
        not_a_file,     // a folder, a device, a pipe or a socket
        not_trusted,    // another user's file, or a file with other links, in a folder others may write
        host_error,     // the host refused the open or the emptying: error holds its errno
    };
    int fd = -1;  // open for writing, at its start, when why is none
    refusal why = refusal::none;
    int error = 0;
};
report_file create_report_file(std::string_view dos_path);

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

// Whether the standard output is a terminal (as dos::start found it), for a
// line a program redraws in place there and never writes to a file or pipe.
bool stdout_is_terminal();

}  // namespace dos::host_paths
