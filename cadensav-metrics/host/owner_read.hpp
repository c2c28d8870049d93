// Reading a file another user owns, as that user would be expected to have
// written it: with that user's file-system identity, never through a link,
// only a regular file of that owner, and no more bytes than asked for.
#pragma once

#include <cstddef>
#include <string>

#include "cadensav-metrics/homes.hpp"

namespace metrics::host {

enum class read_status { ok, missing, unreadable };

struct owner_read {
    read_status status = read_status::unreadable;
    std::string bytes;   // at most limit + 1 bytes, so that a longer file shows
    std::string reason;  // why it is missing or unreadable
};

// Every component of the absolute path is opened without following a link;
// the last must be a regular file whose owner is `owner`.
owner_read read_as_owner(const std::string& path, const account& owner, std::size_t limit);

}  // namespace metrics::host
