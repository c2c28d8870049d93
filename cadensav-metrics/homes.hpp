// Whose a file is expected to be: the owner of the home folder it lies in,
// root for a file in no home.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace metrics {

struct account {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;  // the user name, or the number where the user has none
};

struct home {
    std::string folder;  // absolute, without a trailing '/'
    account owner;
};

// The account whose home folder holds the path, the deepest such folder
// first; `root` when none does. A home of "/" or a relative one holds nothing.
account expected_owner(const std::vector<home>& homes, std::string_view path, const account& root);

}  // namespace metrics
