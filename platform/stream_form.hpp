// Stream text off a terminal (a file, a pipe, the system journal) has no
// rows for the cursor to move to. Where the screen's cursor moves to another
// row, a line end closes the text the stream holds on the row it leaves, so
// that an alarm panel's stream lines ("ERROR CODE 2", the pause bar, the stop
// line) stand on lines of their own instead of running together. The Linux
// and Windows hosts apply it to standard error; a terminal, and the PC, get
// the bytes as they are.
#pragma once

#include <string_view>

namespace dos::stream_form {

struct stream_line {
    bool open = false;  // text written since the last line end
};

// Notes text the stream was given.
void note(stream_line& line, std::string_view text);

// What the stream needs for a move of the cursor from one row to another:
// "\n" when the rows differ and its line is open (the line is then closed),
// else nothing.
std::string_view line_end_for_move(stream_line& line, int from_row, int to_row);

}  // namespace dos::stream_form
