// What the database is, without loading it, for the scan's first line: its
// signatures as libclamav counts them (a .cvd, .cld or .cud file by its
// header, any other by its lines), and the version and build time of its
// newest .cvd, .cld or .cud file (0 where it has none, as one of one's own).
// Read in the database's folder, after root was given up.
#pragma once

#include <optional>
#include <string>

#include "fprot/result.hpp"

namespace fprot::engine {

struct description {
    unsigned int signatures = 0;
    unsigned int version = 0;
    unsigned int built = 0;  // seconds since the epoch
};

// name as enter_database_folder() gave it.
result<description> describe_database(const std::string& name);

}  // namespace fprot::engine
