/*
 * Turns a scan result into fixed screen text and then decides whether the program may go on. The
 * result picks one of the constant panels through panel_lines, and show_panel_lines writes its
 * texts at their rows. finish_alarm_panel is a separate step for after the texts are up: it waits
 * for a key and returns, or for results 3 and 4 sounds the tone and enters a loop with no exit.
 * Nothing here clears the screen or sets colours, so both must be in place before the texts are
 * written.
 */
#include "screens/alarm_panels.hpp"

#include <array>

#include "platform/dos.hpp"
#include "screens/screen_kit.hpp"

namespace screens {
namespace {

// Lines that several panels share.
constexpr std::string_view error_row = "   Error!      Error!     Error!     Error!     Error!    ";
constexpr std::string_view virus_row = "   VIRUS!      VIRUS!     VIRUS!     VIRUS!     VIRUS!    ";
constexpr std::string_view alert_row = "     ALERT!     ALERT!     ALERT!     ALERT!     ALERT!   ";
constexpr std::string_view scan_aborted = "               Virus scanning was aborted.                ";
constexpr std::string_view notify = "           *  Notify your PC or LAN Manager  *            ";

// The line count is part of each array's type, so the lookup table holds spans, which lets panels
// of three and four lines share it.
constexpr std::array<panel_line, 4> panel_1 = {{
    {7, error_row},
    {9, "      The F-PROT program had an unrecoverable error.      "},
    {11, scan_aborted},
    {13, notify},
}};

constexpr std::array<panel_line, 4> panel_2 = {{
    {7, error_row},
    {9, "           The F-PROT program self-test failed!           "},
    {11, scan_aborted},
    {13, notify},
}};

constexpr std::array<panel_line, 4> panel_3 = {{
    {7, virus_row},
    {9, "            The F-PROT program found a virus!             "},
    {11, notify},
    {13, "  Reboot from uninfected, write-protected boot diskette.  "},
}};

constexpr std::array<panel_line, 4> panel_4 = {{
    {7, virus_row},
    {9, "   The F-PROT program found a virus signature in memory!  "},
    {11, notify},
    {13, "  Reboot from uninfected, write protected boot diskette.  "},
}};

constexpr std::array<panel_line, 4> panel_5 = {{
    {7, error_row},
    {9, "       The F-PROT program was aborted by the USER.        "},
    {11, "        The <Ctrl>-C key combination was pressed.         "},
    {13, "               Do not abort virus scanning.               "},
}};

constexpr std::array<panel_line, 3> panel_6 = {{
    {7, alert_row},
    {9, "             At least one virus was removed.              "},
    {12, notify},
}};

constexpr std::array<panel_line, 3> panel_7 = {{
    {7, error_row},
    {9, "  There was not enough computer memory to run F-PROT.EXE  "},
    {11, notify},
}};

constexpr std::array<panel_line, 3> panel_8 = {{
    {7, alert_row},
    {9, "         At least one suspicious file was found.          "},
    {11, "            There were no virus infections.               "},
}};

constexpr std::array<panel_line, 3> undefined_code_panel = {{
    {7, "       There is no defined error code screen for the      "},
    {9, "        error code returned by the F-PROT program.        "},
    {12, " Obtain a more recent copy of CADENSAV or order CADENPRO. "},
}};

// Indexed by scan result 1 to 8.
constexpr std::array<std::span<const panel_line>, 8> defined_panels = {
    panel_1, panel_2, panel_3, panel_4, panel_5, panel_6, panel_7, panel_8,
};

// Pause bar at (1, 22) and the stop line on standard error, one key, then the
// cursor to (1, 25) so whatever is written next starts on the bottom row.
void show_pause_prompt() {
    dos::set_cursor(1, 22);
    dos::write_stderr(pause_bar);
    dos::write_stderr(stop_line);
    wait_for_key();
    dos::set_cursor(1, 25);
}

// 300 Hz on the speaker for 5 seconds.
void sound_alarm_tone() {
    // The speaker is switched on and off by separate calls, so the delay between them sets the
    // tone's length and holds up the caller meanwhile.
    dos::sound_on(alarm_tone_hz);
    dos::delay_ms(alarm_tone_ms);
    dos::sound_off();
}

}  // namespace

// This test alone selects the ending: a result that passes it never gets back to the caller of
// finish_alarm_panel.
bool virus_found(int scan_result) { return scan_result == 3 || scan_result == 4; }

std::span<const panel_line> panel_lines(int scan_result) {
    // Both bounds are tested before the table is indexed: 0 would give index -1, a huge
    // std::size_t, and 9 would give index 8, one past the end. Result 8 takes index 7, panel_8.
    // The spans refer to constants of static lifetime, so callers may keep them.
    if (scan_result < 1) return {};
    if (scan_result >= first_undefined_result) return undefined_code_panel;
    return defined_panels[static_cast<std::size_t>(scan_result - 1)];
}

void show_panel_lines(int scan_result) {
    // A result below 1 yields an empty span, so nothing is written and the cursor stays put.
    for (const panel_line& line : panel_lines(scan_result)) {
        dos::set_cursor(panel_text_column, line.row);
        dos::write_direct(line.text);
    }
}

void finish_alarm_panel(int scan_result) {
    if (virus_found(scan_result)) {
        // The tone has to come first, because lock_keyboard does not return.
        sound_alarm_tone();
        lock_keyboard();
    } else {
        show_pause_prompt();
    }
}

void lock_keyboard() {
    // One read a pass: an extended key's second code is simply taken by the next.
    for (;;) {
        dos::read_key(dos::key_wait::locked);
        // Repeated after every key, so a sound started since the last pass is silenced too.
        dos::sound_off();
    }
}

}  // namespace screens
