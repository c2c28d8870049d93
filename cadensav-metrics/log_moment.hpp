// What a log file says about the last clean scan: the record's stamp as a
// moment in time, or why there is none.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "schedule/log_record.hpp"

namespace metrics {

enum class log_state { ok, missing, unreadable, damaged };

inline constexpr log_state all_log_states[] = {log_state::ok, log_state::missing, log_state::unreadable,
                                               log_state::damaged};
std::string_view log_state_name(log_state state);

// The stamp as seconds since the epoch, read as the local time of this
// machine (TZ). Where a daylight-saving change makes the wall-clock time
// ambiguous, the earlier of the two moments; nothing for a stamp that names
// no moment (out of the clock's range, a day the year does not have, an hour
// that a change skips).
std::optional<int64_t> local_moment(const schedule::scan_stamp& stamp);

// The moment of the last clean scan in a log file's bytes: nothing unless
// they are exactly one record, as the scheduler writes it, of a moment.
std::optional<int64_t> clean_scan_moment(std::string_view file_bytes);

}  // namespace metrics
