// The pieces every screen of the scheduler is made of: the key wait, the
// message screen that reports a failure, and the alarm panel base.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace screens {

// Fixed texts, code page 437.
extern const std::string error_bar;  // 79 characters and a line end
extern const std::string pause_bar;
inline constexpr std::string_view key_prompt = "\n                           Press any key to continue.\n";

// The panel colours: white on blue.
inline constexpr int panel_foreground = 15;
inline constexpr int panel_background = 1;

// The first code of one key press; the second code of an extended key is read
// and dropped.
int wait_for_key();

// How a message screen ends after its key: nullptr goes on with the run,
// otherwise the exit form to end it with (it does not return).
using message_ending = void (*)(int errorlevel);
inline constexpr message_ending continue_run = nullptr;

// Error bar, the caller's lines, the key prompt and a key wait, all on standard
// error wherever the cursor stands; then the ending.
void show_message_screen(std::initializer_list<std::string_view> lines, message_ending ending,
                         int errorlevel);

// Cleared screen, white-on-blue box with its frame, and "ERROR CODE n" at
// (52, 4); leaves the panel colours in force.
void draw_panel_base(int errorlevel);

// The double-line frame with its divider and caption; cursor left at (11, 6).
void draw_panel_frame();

}  // namespace screens
