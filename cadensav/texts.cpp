/*
 * Builds the lines the run shows on its screens. Fixed texts come back as views of literals, while
 * lines with an indent or an inserted value are built as new strings. Inserted paths and names go
 * through around, which marks their control characters; a new text that shows such a value should
 * use it too. The lines carry their own newline, so callers add none.
 */
#include "cadensav/texts.hpp"

#include "platform/cp437.hpp"

namespace cadensav::texts {
namespace {

// indent must not be negative: the cast to an unsigned size would turn -1 into an enormous count.
std::string indented(int indent, std::string_view text) {
    std::string line(static_cast<std::size_t>(indent), ' ');
    line += text;
    return line;
}

// A line that shows a path or a name: a control character in it is a '?',
// so that what the user typed (or a file's name) cannot act on the terminal.
std::string around(std::string_view before, std::string_view value, std::string_view after) {
    std::string line(before);
    // Only the value is marked; before and after are added untouched, so the newline that closes
    // the line survives.
    line += dos::cp437::controls_marked(value);
    line += after;
    return line;
}

}  // namespace

std::string contact_line(int indent) { return indented(indent, "Please contact your PC or LAN Manager.\n"); }

std::string program_file_not_opened(std::string_view own_file) {
    return around("          The program file ", own_file, " could not be opened.\n");
}

// The views point at string literals, so they stay valid after the call.
std::string_view interval_failure_line(schedule::interval_failure failure) {
    switch (failure) {
        case schedule::interval_failure::none:
            return {};
        case schedule::interval_failure::no_slash:
            // A parameter without a slash gets a blank line, so the usage screen gives no specific
            // reason.
            return " \n";
        case schedule::interval_failure::no_mode_letter:
            return "  The Time\\Date Parameter is wrong or in the wrong position...............    \n";
        case schedule::interval_failure::no_minus_sign:
            return "  The - sign on the Time\\Date Parameter is wrong.........                     \n";
        case schedule::interval_failure::colon_in_days:
            return "  The Date Parameter should not have a colon                                  \n";
        case schedule::interval_failure::minutes_not_digits:
            return "  The Minute Integer is not valid................                             \n";
        case schedule::interval_failure::count_not_digits:
            return "  The Date\\Time Integer is not valid.............                             \n";
        case schedule::interval_failure::too_large:
            return "  The Date\\Time Integer is too large a number...........                      \n";
    }
    // Reached by a value that no case lists; it gives an empty view, as none does.
    return {};
}

// The drive part keeps its colon, so "Q:" gives "There is no Q: drive."
std::string no_such_drive(std::string_view drive_part) {
    return around("          There is no ", drive_part, " drive.  Please check the command line parameters.\n");
}

// Path probes pass the directory without its drive or closing separator: for C:\FPROT\X the line
// names \FPROT.
std::string directory_not_found(std::string_view directory) {
    return around(" The directory ", directory, " could not be found.\n");
}

std::string cannot_make_read_write(std::string_view log_path) {
    return around("Could not make ", log_path, " a read and write file\n");
}

std::string cannot_open_for_reading(std::string_view log_path) {
    return around(" Cannot open the Log File ", log_path, "\n");
}

// Same line as for a named log, except that "Can not" is two words here.
std::string cannot_open_default_log(std::string_view log_path) {
    return around("          Can not open the Log File ", log_path, "\n");
}

std::string cannot_open_named_log(std::string_view log_path) {
    return around("          Cannot open the Log File ", log_path, "\n");
}

std::string cannot_reset_read_only(int indent) { return indented(indent, "Cannot reset Log File to read_only.\n"); }

std::string not_the_scanner(std::string_view scanner_path) {
    return around("     The file parameter ", scanner_path, " is not the \"F-PROT\" program.\n");
}

std::string scanner_not_found(std::string_view scanner_path) {
    return around("                The file ", scanner_path, " could not be found.\n");
}

}  // namespace cadensav::texts
