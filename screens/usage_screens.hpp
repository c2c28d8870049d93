// The usage screen shown for a help request or a command line the scheduler
// cannot use, and the four help screens a key leads through from it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace screens {

inline constexpr int help_screen_count = 4;

// The lines of each fixed text, without their line ends (code page 437).
std::span<const std::string_view> usage_header_lines();
std::span<const std::string_view> usage_footer_lines();
// screen 1 to 4; nothing for any other number.
std::span<const std::string_view> help_screen_lines(int screen);

// Each fixed text as it is written, line ends included:
// the header begins with two line ends and ends without one, so the echoed
// command line continues its last line;
std::string usage_header_text();
// the footer ends each line and leaves one empty line below the box;
std::string usage_footer_text();
// help screens 1 to 3 end without a line end, so a full screen does not scroll;
// help screen 4 ends with its last line's line end.
std::string help_screen_text(int screen);

// Header, the command line echo (" word" for each of echo_words), the message
// line on standard error, footer; then a help screen per key on a cleared screen
// until Esc or the last one. Puts the BREAK setting back to start_break and
// returns errorlevel unchanged (both only the PC sees: platform/pc_state.hpp).
int show_usage_screen(std::string_view message_line, const std::vector<std::string>& echo_words, bool start_break,
                      int errorlevel);

}  // namespace screens
