// Scratch folders and file helpers for the end-to-end tests.
//
// Paths are host paths. Helpers that cannot do their work record a test
// failure (ADD_FAILURE) naming the path and the error, so a test reads as a
// list of steps without checking each one.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// A fresh folder under $TMPDIR, else /tmp (mode 0755, so an unprivileged user can enter
// it), removed with everything in it when the object goes, read-only files
// and folders included.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string operator/(std::string_view relative) const;
    // Creates the folder (and any missing parents) below path(); returns its path.
    std::string make_dir(std::string_view relative, mode_t mode = 0755) const;
    // Writes a file below path(), creating missing parents; returns its path.
    std::string write(std::string_view relative, std::string_view bytes, mode_t mode = 0644) const;

private:
    std::string path_;
};

// Creates the folder and any missing parents.
void make_dirs(const std::string& path, mode_t mode = 0755);
// Creates or truncates the file and writes the bytes as they are; then sets the mode.
void write_file(const std::string& path, std::string_view bytes, mode_t mode = 0644);
// The whole file as bytes; a failure (and "") if it cannot be read.
std::string read_file(const std::string& path);
bool exists(const std::string& path);  // anything at the path, not following a last symlink
void set_mode(const std::string& path, mode_t mode);
mode_t mode_of(const std::string& path);  // permission bits only (07777)
// Names in the folder, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& path);
// The extended attribute user.DOSATTRIB, hex text such as "0x2".
void set_dos_attrib(const std::string& path, std::string_view value);
std::optional<std::string> dos_attrib(const std::string& path);  // nullopt: not set
// Removes the file or the folder with everything in it, whatever its modes.
void remove_tree(const std::string& path);

}  // namespace e2e
