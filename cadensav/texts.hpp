// The scheduler's fixed texts, each once, code page 437.
//
// They keep the original program's spacing and spelling on purpose: the
// contact line stands indented by 22, 23 or 24 blanks, one write failure says
// "Can not" and the other "Cannot", the two not-due lines differ in their
// blanks. Users, help desks and batch files know the screens as they are.
#pragma once

#include <string>
#include <string_view>

#include "schedule/interval.hpp"

namespace cadensav::texts {

inline constexpr std::string_view banner = "\nCADENSAV  Version 4.00e\n\n";

// "Please contact your PC or LAN Manager." after indent blanks, and a line end.
std::string contact_line(int indent);
inline constexpr int contact_indent = 22;

inline constexpr std::string_view check_line = "                     Please check the command line parameters.\n";

// ---- The program's own file ---------------------------------------------------

std::string program_file_not_opened(std::string_view own_file);
inline constexpr std::string_view program_file_modified =
    "   The CADENSAV program file has been modified.  It may carry a virus.\n";

// ---- The interval parameter -----------------------------------------------------

// The usage screen's reason line for a failure, line end included (" \n" for
// no_slash). Empty for none.
std::string_view interval_failure_line(schedule::interval_failure failure);

// ---- Paths ------------------------------------------------------------------------

std::string no_such_drive(std::string_view drive_part);
inline constexpr int no_such_drive_contact_indent = 23;
std::string directory_not_found(std::string_view directory);
inline constexpr std::string_view scanner_path_too_long =
    "       The F-PROT path is too long.  Please check the command line parameters.\n";
inline constexpr std::string_view log_path_too_long =
    "     The log file path is too long.  Please check the command line parameters.\n";

// ---- The log file -----------------------------------------------------------------

std::string cannot_make_read_write(std::string_view log_path);
std::string cannot_open_for_reading(std::string_view log_path);
// The default log's write failure, and that of a log the command line named.
std::string cannot_open_default_log(std::string_view log_path);
inline constexpr int default_log_contact_indent = 24;
std::string cannot_open_named_log(std::string_view log_path);
inline constexpr int named_log_contact_indent = 23;
// "Cannot reset Log File to read_only." after indent blanks: 24 after a clean
// scan, 25 over an alarm panel.
std::string cannot_reset_read_only(int indent);
inline constexpr int reset_after_clean_scan_indent = 24;
inline constexpr int reset_over_panel_indent = 25;

// ---- The due test -------------------------------------------------------------------

inline constexpr std::string_view not_due_by_date =
    "Date Parameter not exceeded. F-PROT virus scanning program was not run.\n";
inline constexpr std::string_view not_due_by_time =
    "Time parameter not exceeded.  F-PROT virus scanning program not run.\n";
// Another run of the same log is scanning: this one stays out of its way.
inline constexpr std::string_view already_running =
    "F-PROT virus scanning program is already running.  Not run again.\n";

// ---- The scanner ----------------------------------------------------------------------

std::string not_the_scanner(std::string_view scanner_path);
std::string scanner_not_found(std::string_view scanner_path);
inline constexpr std::string_view could_not_execute =
    "     Please contact your PC or LAN Manager.  F-PROT.EXE could not execute.\n";
inline constexpr std::string_view loading = "Please Wait.  Loading F-PROT program.\n";
inline constexpr std::string_view no_viruses = "\nF-PROT found no viruses.\n";

}  // namespace cadensav::texts
