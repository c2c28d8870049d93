// The 80x25 text screen as the programs see it: one code page 437 character and
// one attribute per cell, and the cursor. The model is the truth; the terminal
// is its picture, brought up to date by render_changes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dos::screen {

constexpr int columns = 80;
constexpr int rows = 25;
constexpr std::uint8_t start_attribute = 0x07;

struct cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = start_attribute;
    bool operator==(const cell&) const = default;
};

using cells = std::array<cell, columns * rows>;

struct model {
    cells screen{};
    int column = 0;  // cursor, 0-based
    int row = 0;
    std::uint8_t attribute = start_attribute;  // the current text attribute

    // What the terminal shows, as far as it is known.
    cells drawn{};
    std::array<bool, columns * rows> drawn_known{};
    int pending_scroll = 0;  // lines scrolled since the last render
};

// Fills every cell with a blank in the current attribute, cursor home.
void clear(model& m);

// Stream text (standard output and error): characters land at the cursor and keep
// the attribute of the cell they overwrite; line end, carriage return, backspace
// and tab act as on the PC console; wraps at column 80, scrolls at row 25.
void write_stream(model& m, std::string_view text);

// Direct console text: characters in the current attribute at the cursor; a line
// feed keeps the column.
void write_direct(model& m, std::string_view text);

// Cursor to (column, row) from 1; off-screen positions are ignored (false).
bool set_cursor(model& m, int column, int row);

void set_foreground(model& m, int colour);
void set_background(model& m, int colour);

// What a cell shows for its character: the PC's glyph, also for the control
// bytes (a blank for 0).
char32_t cell_glyph(std::uint8_t character);

// The ANSI select-graphic-rendition sequence for a PC attribute: 0x07 is the
// terminal's default colours, every other attribute maps the PC colour numbers.
std::string sgr_for(std::uint8_t attribute);

// Appends to out the terminal sequences (UTF-8) that make the terminal show the
// model, and records them as drawn. The terminal's scroll region must be rows 1
// to 25.
void render_changes(model& m, std::string& out);

}  // namespace dos::screen
