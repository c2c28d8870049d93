// The alarm panels shown over the panel base when the scanner ends with a
// scan result of 1 or more, and how each ends: a pause for a key, or for a
// found virus a tone and a keyboard lock that only a restart ends.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace screens {

// One text of a panel: 58 characters written at (11, row).
struct panel_line {
    int row;
    std::string_view text;
};

inline constexpr int panel_text_column = 11;
inline constexpr std::size_t panel_text_length = 58;

// The scan results from this one up share the undefined-code panel.
inline constexpr int first_undefined_result = 9;

// Written to standard error below the pause bar.
inline constexpr std::string_view stop_line =
    "   CADENSAV has stopped for a key to be pressed.  Press any key to continue.\n";

inline constexpr int alarm_tone_hz = 300;
inline constexpr int alarm_tone_ms = 5000;

// Errorlevels 3 and 4: a virus, whose panel ends in the keyboard lock.
bool virus_found(int scan_result);

// The texts of the panel for a scan result, in row order; the undefined-code
// panel for 9 and above, nothing for 0 and below (those get no panel).
std::span<const panel_line> panel_lines(int scan_result);

// Writes the panel's texts by direct console writes in the current colours.
void show_panel_lines(int scan_result);

// Errorlevels 3 and 4 (a virus): tone, then the keyboard lock, never returning.
// Every other scan result: the pause prompt, then back to the caller.
void finish_alarm_panel(int scan_result);

// Takes every key for ever, keeping the speaker quiet.
[[noreturn]] void lock_keyboard();

}  // namespace screens
