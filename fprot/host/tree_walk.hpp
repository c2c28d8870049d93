// Gathering the files to scan below host folders: regular files only, no
// link followed (a link may lead out of the drives), and the host's own
// pseudo folders (/proc, /sys, /dev, /run) left out where the root is scanned.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fprot::host {

struct gathered {
    std::vector<std::string> files;  // host paths, folder by folder in name order
    struct problem {
        std::string path;
        std::string why;
        bool access_denied = false;  // the running user's permissions do not let it be read (EACCES)
    };
    std::vector<problem> problems;  // folders that could not be read
};

// Adds the regular files below (or at) a host path. stop() is asked now and
// then: true breaks the walk off.
void gather(const std::string& top, gathered& into, const std::function<bool()>& stop);

}  // namespace fprot::host
