// The host's accounts, from the user database.
#pragma once

#include <sys/types.h>

#include <vector>

#include "cadensav-metrics/homes.hpp"

namespace metrics::host {

// Every account's home folder (trailing '/' dropped).
std::vector<home> read_homes();
// The account of a user number; its name is the number when the user has none.
account account_of(uid_t uid);

}  // namespace metrics::host
