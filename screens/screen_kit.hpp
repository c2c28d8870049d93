// The pieces every screen of the scheduler is made of: the key wait, the
// message screen that reports a failure, and the alarm panel base.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace screens {

// A bar: six runs of blocks (5, 6, 6, 6, 6, 5) around five copies of a
// five-letter word, each framed by two blanks on either side; 79 characters
// and a line end.
using bar_text = std::array<char, 80>;
constexpr bar_text make_bar(std::string_view word) {
    constexpr char block = '\xFE';  // ■
    bar_text bar{};
    std::size_t at = 0;
    auto put = [&](char c, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) bar[at++] = c;
    };
    put(block, 5);
    for (int i = 0; i < 5; ++i) {
        put(' ', 2);
        for (char c : word) put(c, 1);
        put(' ', 2);
        put(block, i < 4 ? 6 : 5);
    }
    bar[at] = '\n';
    return bar;
}

// Fixed texts, code page 437.
inline constexpr bar_text error_bar_text = make_bar("ERROR");
inline constexpr bar_text pause_bar_text = make_bar("PAUSE");
inline constexpr std::string_view error_bar{error_bar_text.data(), error_bar_text.size()};
inline constexpr std::string_view pause_bar{pause_bar_text.data(), pause_bar_text.size()};
inline constexpr std::string_view key_prompt = "\n                           Press any key to continue.\n";

// The panel colours: white on blue.
inline constexpr int panel_foreground = 15;
inline constexpr int panel_background = 1;

// The first code of one key press; the second code of an extended key is read
// and dropped.
int wait_for_key();

// Error bar, the caller's lines, the key prompt and a key wait, all on standard
// error wherever the cursor stands; then back to the caller, which decides
// whether the run goes on or ends.
void show_message_screen(std::span<const std::string> lines);

// Cleared screen, white-on-blue box with its frame, and "ERROR CODE n" at
// (52, 4); leaves the panel colours in force.
void draw_panel_base(int scan_result);

}  // namespace screens
