// Giving up root before the engine reads anything: the daemon's own user
// (clamav) where it exists, else nobody; no supplementary groups, no new
// privileges, no core dumps or tracing by that user's other processes.
#pragma once

#include "fprot/result.hpp"

namespace fprot::engine {

// Done, or nothing to drop (not root); otherwise what failed.
result<void> drop_privileges();

}  // namespace fprot::engine
