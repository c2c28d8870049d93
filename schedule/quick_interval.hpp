#pragma once
// The quick checker's lenient reading of the interval parameter: the mode
// letter at position 2 in either case, positions 1 and 3 not looked at, the
// number and minute texts split at the first colon from position 4 on.

#include <optional>
#include <string_view>

#include "schedule/interval.hpp"

namespace schedule {

// text: the second command-line argument as typed, of any length.
// Returns nothing for an invalid parameter (the caller ends with errorlevel 1
// and writes nothing). mode is 't', 'd' or 0 (no mode); in mode 'd' the minute
// text is validated but minutes is left 0.
std::optional<interval_spec> parse_quick_interval(std::string_view text);

}  // namespace schedule
