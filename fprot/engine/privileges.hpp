// Giving up root before the engine reads anything: the daemon's own user
// (clamav) where it exists, else nobody; no supplementary groups, no new
// privileges, no core dumps or tracing by that user's other processes.
#pragma once

#include <string>

namespace fprot::engine {

// Empty when done (or nothing to drop: not root); otherwise what failed.
std::string drop_privileges();

}  // namespace fprot::engine
