// Turns the bytes a terminal or a pipe delivers into the PC's key codes.
//
// A plain key gives its code page 437 code; a cursor, editing or function key
// gives two codes, 0 and its scan code, as the PC's key read does. Enter is 13
// and Backspace 8 whatever the terminal sends; Ctrl+C (3) never becomes a key.
#pragma once

#include <cstddef>
#include <string_view>

namespace dos::keys {

// What a key read gives at the end of a redirected input: ^Z, the PC's end of
// file, so that an unattended run goes on to its end.
inline constexpr int end_of_input_code = 26;

// Scan codes of the extended keys (given after a 0 code).
inline constexpr int scan_home = 71;
inline constexpr int scan_up = 72;
inline constexpr int scan_page_up = 73;
inline constexpr int scan_left = 75;
inline constexpr int scan_right = 77;
inline constexpr int scan_end = 79;
inline constexpr int scan_down = 80;
inline constexpr int scan_page_down = 81;
inline constexpr int scan_insert = 82;
inline constexpr int scan_delete = 83;
inline constexpr int scan_f1 = 59;  // F1-F10 are 59-68
inline constexpr int scan_f11 = 133;
inline constexpr int scan_f12 = 134;

struct decoded_key {
    bool complete;  // false: the bytes so far may be the start of a longer sequence; read more (or call again with
                    // more_may_follow=false after a short pause)
    std::size_t consumed;  // bytes used from the front of input (when complete)
    int count;             // 0, 1 or 2 key codes produced (0: the bytes were dropped)
    int codes[2];
};

// Decodes the key at the front of input. more_may_follow tells whether further
// bytes may still arrive that belong to it (false after a pause with nothing more,
// or at the end of the input): only then is a lone Esc the Esc key and an
// unfinished sequence given up. Unknown sequences, characters without a code page
// 437 form and malformed bytes are consumed and give no code.
decoded_key decode_key(std::string_view input, bool more_may_follow);

}  // namespace dos::keys
