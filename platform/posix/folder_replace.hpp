// Writing a file of a folder the program holds open anew, in the platform's
// order of the steps (platform/replace_sequence.hpp), for the files a
// program keeps in a folder of its own (the front end's memory and metrics
// file, cadensav-metrics's output): a new file beside, with the mode given,
// on the disk, renamed over the name. There is no way in place: a file that
// cannot be written beside is not written.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace dos::host {

struct folder_write {
    bool done = false;
    std::string why;  // when not done: the name that failed and the host's reason
};

// beside: the new file's name (what stands there is removed first), or
// empty for a hidden name of its own (".NAME.new-<random>").
folder_write replace_in_folder(int folder, const std::string& name, const std::string& beside, mode_t mode,
                               const void* data, std::size_t size);

}  // namespace dos::host
