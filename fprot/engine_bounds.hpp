// How long the front end's own engine process may go without any answer
// before it is taken for stalled (stopped, or stuck in a file) and ended:
// always more than the time the engine may take to scan one file, so that a
// file scanned up to that limit is never taken for a stall.
#pragma once

#include <optional>
#include <string>

#include "fprot/settings.hpp"

namespace fprot {

// The bound when FPROT_ENGINE_TIMEOUT is unset: 180 s, or a minute more than
// the scan time where that is longer.
long long default_engine_timeout_ms(long long max_scantime_ms);

// Puts the bound the scan uses in s.engine_timeout_ms: the setting's, or
// the default where it is unset or not more than the scan time. A refused
// setting comes back as the line that says so.
std::optional<std::string> settle_engine_timeout(settings& s);

}  // namespace fprot
