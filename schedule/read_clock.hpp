// The moment the due tests compare a stamp with: the PC's date, then its
// time, read through the platform (platform/dos.hpp), as both programs read
// them. The one place the schedule's rules meet the machine: the rules
// themselves take the reading as an argument.
#pragma once

#include "platform/dos.hpp"
#include "schedule/calendar.hpp"

namespace schedule {

inline clock_reading read_clock() {
    const dos::date d = dos::get_date();
    const dos::time_of_day t = dos::get_time();
    return {d.year, d.month, d.day, t.hour, t.minute, t.second};
}

}  // namespace schedule
