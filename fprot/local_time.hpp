// Moments as the host's local time zone (TZ) names them, for the lines and
// the metrics the front end writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fprot {

// "2026-12-31" for a moment in seconds since the epoch; nothing when the
// zone cannot say.
std::optional<std::string> local_date(std::int64_t seconds);

// The moment a C library date names ("Mon Jan  6 09:30:00 2025", as
// asctime writes it and the daemon's VERSION answer carries it), in the
// local time zone; nothing when it names none.
std::optional<std::int64_t> moment_of_date_text(std::string_view text);

}  // namespace fprot
