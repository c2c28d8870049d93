// Whose a file is expected to be: the owner of the home folder it lies in,
// root for a file in no home.
#pragma once

#include <string_view>
#include <vector>

#include "fprot/host.hpp"

namespace metrics {

using fprot::host::account;
using fprot::host::home;

// The account whose home folder holds the path, the deepest such folder
// first; `root` when none does. A home of "/" or a relative one holds nothing.
account expected_owner(const std::vector<home>& homes, std::string_view path, const account& root);

}  // namespace metrics
