/*
 * Builds the fixed texts of a usage display and its four help screens and leads the user through
 * them key by key. The texts are constant arrays of lines without line ends; join_lines turns an
 * array into the string to write, and the public functions hand out either form. show_usage_screen
 * writes header, echo, message and footer in that order, and each piece relies on where the one
 * before left the cursor.
 */
#include "screens/usage_screens.hpp"

#include <array>
#include <cstddef>

#include "platform/dos.hpp"
#include "platform/pc_state.hpp"
#include "screens/screen_kit.hpp"

namespace screens {
namespace {

// One byte of code page 437 fills one screen cell, so the byte counts in make_block_line are
// screen columns as well.
constexpr std::string_view full_block = "\xDB";  // █
constexpr char upper_half = '\xDF';              // ▀
constexpr char lower_half = '\xDC';              // ▄

// A line of N characters: left, then fill up to right, then right.
template <std::size_t N>
struct block_line {
    std::array<char, N> chars{};
    // The view points into this object and has no terminating zero, so the line has to outlive it.
    constexpr operator std::string_view() const { return {chars.data(), N}; }
};

// N counts left and right too: with N = 79 and one-character edges the fill covers indexes 1 to 77
// and right lands on 78. Both edges together must fit in N; otherwise an index leaves the array,
// which does not compile for the constants below.
template <std::size_t N>
constexpr block_line<N> make_block_line(std::string_view left, char fill, std::string_view right) {
    block_line<N> line;
    std::size_t i = 0;
    for (char c : left) line.chars[i++] = c;
    while (i < N - right.size()) line.chars[i++] = fill;
    for (char c : right) line.chars[i++] = c;
    return line;
}

constexpr auto rule = make_block_line<79>("", upper_half, "");
constexpr auto box_top = make_block_line<79>(full_block, upper_half, full_block);
constexpr auto box_side = make_block_line<79>(full_block, ' ', full_block);
constexpr auto title_box_top = make_block_line<78>(" \xDB", upper_half, full_block);
constexpr auto title_box_bottom = make_block_line<78>(" \xDB", lower_half, full_block);

constexpr std::array<std::string_view, 5> usage_header = {
    rule,        "                   The CADENSAV program has aborted!",
    "",          " The CADENSAV program was incorrectly called with the following command line:",
    " CADENSAV",
};

// The typed lines are padded by hand to the 79 columns of box_top. No hex digit may directly
// follow \xDB, because the escape would take it in.
constexpr std::array<std::string_view, 7> usage_footer = {
    box_top,
    box_side,
    "\xDB                     To clear this display, press <Esc>.                     \xDB",
    "\xDB               Press any other key to display the CADENSAV Help Screens.     \xDB",
    box_side,
    box_side,
    rule,
};

// With the size spelled out, an extra line does not compile, while a missing one leaves an empty
// line at the end.
constexpr std::array<std::string_view, 24> help_screen_1 = {
    "",
    "   CADENSAV program HELP                                    Screen 1 of 4.",
    title_box_top,
    " \xDB       Usage:        CADENSAV XXXX YYYYY /H-zz QQ QQQ QQ QQ                \xDB",
    title_box_bottom,
    "",
    " where",
    "",
    "   XXXXX is the path to the F-PROT.EXE program.  (example: C:\\FPROT)",
    "   YYYYY is the path and name of the log file.  (example: D:\\KEEP\\LOG.1)",
    "         If no path is specified, the current directory will be used.",
    "         If no log file specified, the log file will be F-PROT.!LG.",
    "",
    "   /H-zz is the parameter specifying how often F-PROT.EXE should be run.",
    "         To specify time differences use /T-zz:mm where",
    "            zz is the no. of hours and mm (optional) is the no. of minutes.",
    "         To specify date differences use /D-dd where dd is the no. of days.",
    "            Using /D-0 or /T-0 will run F-PROT every time that CADENSAV is run.",
    "",
    "   QQ QQQ QQ QQ are parameters to be passed to the F-PROT program.",
    "            (example: /COMMAND /HARD /REPORT=C:\\FPROT.RPT)",
    "",
    rule,
    " Press <Esc> to end display of help screens.  Press any other key to continue.",
};

// Fills all rows of a 25-row screen, which works because no line end follows the last line; one
// more line would push the heading off the top.
constexpr std::array<std::string_view, 25> help_screen_2 = {
    "    CADENSAV program HELP                                    Screen 2 of 4.",
    rule,
    " Example:  CADENSAV C:\\FPROT C:\\TOOLS\\LOG.!LG /D-2 /COMMAND /NOMEM /HARD",
    "   If CADENSAV has run the F-PROT program within the last 2 calendar days,",
    "   the CADENSAV program will exit and return an errorlevel of zero.",
    "",
    "   If the encrypted date in the C:\\TOOLS\\LOG.!LG file is more than 1 day old,",
    "   the C:\\FPROT\\F-PROT.EXE program will be run with the /COMMAND, /NOMEM and",
    "   and /HARD parameters (see F-PROT documentation).  If a virus or other error",
    "   occurs, an appropriate alarm screen will be displayed.  If there was no",
    "   virus or error, the encrypted date and time in LOG.!LG will be updated.",
    "",
    " Example:  CADENSAV C:\\VIRUS /T-36 /COMMAND /HARD",
    "   If less than 36 hours have elapsed since the last time CADENSAV ran the",
    "   F-PROT, CADENSAV will exit with a DOS errorlevel of 0.  If 36 hours or",
    "   more have elapsed, C:\\VIRUS\\F-PROT.EXE will be run with the /COMMAND and",
    "   /HARD parameters.  Once the virus scan is completed with no viruses found,",
    "   the F-PROT.!LG file in the current directory will be updated with the",
    "   current date and time.  If a virus is found, an alarm screen will be",
    "   displayed and the keyboard locked.  The log file will not be updated.",
    "",
    " Example:  CADENSAV with an invalid parameter will display these Help Screens.",
    "",
    rule,
    " Press <Esc> to end display of help screens.  Press any other key to continue.",
};

constexpr std::array<std::string_view, 25> help_screen_3 = {
    "    CADENSAV program HELP                                    Screen 3 of 4.",
    rule,
    " Network Suggestions:",
    "    Use a log file on the workstation hard disk.  Example: C:\\FPROT.!LG.",
    "    When a user logs onto a File Server, run the CADENSAV program from the",
    "    login script.  If the Date/Time has expired, F-PROT will be called.",
    "    This is useful when multiple File Servers are accessed on a daily basis.",
    "    F-PROT will be run only when the log file Date/Time has expired.",
    "",
    "    Use the CADNQ.EXE program in your LAN Menus to \"quickly\" check if the",
    "    log file encrypted Time/Date has expired.",
    "",
    " Checkout Suggestion:",
    "    Replace the path to F-PROT.EXE with the path to DRYRUNNR.EXE.  Add the",
    "    DRYRUNNR filename to the path.  DRYRUNNR will then be run in place of",
    "    F-PROT by CADENSAV.  The command line normally passed to F-PROT will",
    "    be displayed by DRYRUNNR.  Also, the user will be prompted to input",
    "    the errorlevel returned to CADENSAV.  You can checkout all error",
    "    screens and actions WITHOUT changing your MENU files!",
    "",
    " Other SuggestionsExamples:",
    "    Use the /D-1 parameter.  F-PROT will only be called the first time each",
    "    calendar day that CADENSAV is run.  See CADENSAV.DOC for other examples.",
    rule,
    " Press <Esc> to end display of help screens.  Press any other key to continue.",
};

// No key prompt closes this screen, since show_usage_screen returns after writing it without
// another key wait.
constexpr std::array<std::string_view, 19> help_screen_4 = {
    "    CADENSAV program HELP                                    Screen 4 of 4.",
    rule,
    "   Errorlevels returned by CADENSAV.EXE:",
    "       0    Successful completion of CADENSAV and F-PROT (if run).",
    "       1    Abnormal termination - an unrecoverable error occurred.",
    "       2    Selftest failed - the F-PROT program has been modified.",
    "       3    A Boot/File virus infection was found.",
    "       4    Virus Signature(s) were found in memory.",
    "       5    Program was terminated with <Ctrl><C>.",
    "       6    At least one virus was removed.",
    "       7    Insufficient memory to run F-PROT.",
    "       8    At least one suspicious file was found, but no infections.",
    "     200    All other errors causing termination of CADENSAV.",
    "     201    The Log File could not be opened after running the F-PROT program.",
    "     202    The path to the F-PROT program is not valid.",
    "     203    The Date or Time parameter is not valid.",
    "     204    The branch to the F-PROT program was not successful.",
    "     205    Selftest failed - the CADENSAV program has been modified.",
    rule,
};

// Entry 0 is screen 1. Raising help_screen_count without adding an entry still compiles and gives
// an empty screen at the end.
constexpr std::array<std::span<const std::string_view>, help_screen_count> help_screens = {
    help_screen_1,
    help_screen_2,
    help_screen_3,
    help_screen_4,
};

constexpr int esc = 27;

// The lines separated by line ends, optionally with one after the last.
std::string join_lines(std::span<const std::string_view> lines, bool break_after_last) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The separator goes before each line but the first, so the lines a and b give a, line
        // end, b, with nothing after b unless break_after_last adds it.
        if (i > 0) text += '\n';
        text += lines[i];
    }
    if (break_after_last) text += '\n';
    return text;
}

}  // namespace

std::span<const std::string_view> usage_header_lines() { return usage_header; }
std::span<const std::string_view> usage_footer_lines() { return usage_footer; }

std::span<const std::string_view> help_screen_lines(int screen) {
    // Checked before the subtraction: screen 0 would become the largest std::size_t as an index.
    if (screen < 1 || screen > help_screen_count) return {};
    return help_screens[static_cast<std::size_t>(screen - 1)];
}

std::string usage_header_text() { return "\n\n" + join_lines(usage_header, false); }

std::string usage_footer_text() { return join_lines(usage_footer, true) + "\n"; }

// The comparison is true for screen 4 only. A number out of range gets no lines and no line end,
// so the result is an empty string.
std::string help_screen_text(int screen) { return join_lines(help_screen_lines(screen), screen == help_screen_count); }

int show_usage_screen(std::string_view message_line, const std::vector<std::string>& echo_words, bool start_break,
                      int errorlevel) {
    dos::write_stdout(usage_header_text());
    // Each word brings its own blank, so C:\FPROT and /D-2 make the row read CADENSAV C:\FPROT
    // /D-2.
    for (const std::string& word : echo_words) dos::write_stdout(" " + word);
    // The leading line end closes the echoed command line. None is added after message_line, so it
    // has to bring its own for the box to begin on a new row.
    dos::write_stderr("\n" + std::string(message_line));
    dos::write_stdout(usage_footer_text());
    // The wait comes first in each round, so the usage display stays up until a key is pressed.
    // Esc at once shows no help; two other keys and then Esc show screens 1 and 2.
    for (int screen = 1; screen <= help_screen_count; ++screen) {
        if (wait_for_key() == esc) break;
        dos::clear_screen();
        dos::write_stdout(help_screen_text(screen));
    }
    // Esc and the end of the loop both lead here, so the setting is put back either way.
    dos::pc_state::put_back_break_setting(start_break);
    return errorlevel;
}

}  // namespace screens
