// The programs' answers as they reach the host (UTF-8), for the tests that
// compare whole outputs.
#pragma once

#include <string>

namespace e2e {

// Holds the standard output expected from the scheduler and the quick checker, and the quick
// checker's banner, as whole strings with their spacing and line ends. Tests compare most of them
// for equality, so a changed blank or a lost newline makes a test fail.
inline const std::string scheduler_clean = "\nF-PROT found no viruses.\n";
inline const std::string scheduler_date_not_due =
    "Date Parameter not exceeded. F-PROT virus scanning program was not run.\n";
inline const std::string scheduler_time_not_due =
    "Time parameter not exceeded.  F-PROT virus scanning program not run.\n";

inline const std::string quick_banner = "\nCADNQ  Version 4.00\n";
inline const std::string quick_message_bar =
    "■■■■  MESSAGE  ■■■■  MESSAGE  ■■■■  MESSAGE  ■■■■  MESSAGE  ■■■■  MESSAGE  ■■■■\n";
inline const std::string quick_scanning_needed = "                               Scanning needed.\n";
// Joined at start-up, so the message bar and the scanning line must stay defined above the strings
// built from them: within one source file these are initialised in order of definition.
inline const std::string quick_date_not_exceeded = quick_message_bar +
                                                   "               CADENPRO program Date\\Parameter not exceeded.\n"
                                                   "                           No Scanning Needed. \n";
inline const std::string quick_time_not_exceeded =
    "   CADENPRO program Time parameter not exceeded.  No scanning needed.\n";
inline const std::string quick_exceeded =
    quick_message_bar + "                      CADNQ Date\\Time Parameter Exceeded.\n" + quick_scanning_needed;
inline const std::string quick_not_found =
    quick_message_bar + "                           CADNQ Log File not found.\n" + quick_scanning_needed;

}  // namespace e2e
