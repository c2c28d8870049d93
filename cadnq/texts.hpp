// The quick checker's fixed texts, each once, code page 437. They keep the
// original program's spacing and spelling on purpose, trailing blank included.
#pragma once

#include <string_view>

namespace cadnq::texts {

inline constexpr std::string_view banner = "\nCADNQ  Version 4.00\n";
inline constexpr std::string_view message_bar =
    "\xFE\xFE\xFE\xFE  MESSAGE  \xFE\xFE\xFE\xFE  MESSAGE  \xFE\xFE\xFE\xFE  MESSAGE  "
    "\xFE\xFE\xFE\xFE  MESSAGE  \xFE\xFE\xFE\xFE  MESSAGE  \xFE\xFE\xFE\xFE\n";
inline constexpr std::string_view scanning_needed = "                               Scanning needed.\n";
inline constexpr std::string_view log_not_found = "                           CADNQ Log File not found.\n";
inline constexpr std::string_view not_exceeded_by_date =
    "               CADENPRO program Date\\Parameter not exceeded.\n";
inline constexpr std::string_view no_scanning_needed = "                           No Scanning Needed. \n";
inline constexpr std::string_view not_exceeded_by_time =
    "   CADENPRO program Time parameter not exceeded.  No scanning needed.\n";
inline constexpr std::string_view exceeded = "                      CADNQ Date\\Time Parameter Exceeded.\n";

}  // namespace cadnq::texts
