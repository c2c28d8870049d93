#include "platform/screen_model.hpp"

#include <algorithm>

#include "platform/cp437.hpp"

namespace dos::screen {
namespace {

cell& at(model& m, int column, int row) { return m.screen[row * columns + column]; }

// Moves every row up by one and blanks the bottom row in the given attribute.
void scroll_up(model& m, std::uint8_t fill) {
    std::copy(m.screen.begin() + columns, m.screen.end(), m.screen.begin());
    std::fill(m.screen.end() - columns, m.screen.end(), cell{' ', fill});
    ++m.pending_scroll;
}

// Cursor to the start of the next row, scrolling at the bottom.
void next_line(model& m, std::uint8_t fill) {
    m.column = 0;
    if (m.row == rows - 1)
        scroll_up(m, fill);
    else
        ++m.row;
}

void line_feed_keep_column(model& m, std::uint8_t fill) {
    if (m.row == rows - 1)
        scroll_up(m, fill);
    else
        ++m.row;
}

// Puts one character at the cursor and advances it; the PC console wraps at
// once after column 80.
void put(model& m, std::uint8_t character, bool keep_cell_attribute, std::uint8_t fill) {
    cell& c = at(m, m.column, m.row);
    c.character = character;
    if (!keep_cell_attribute) c.attribute = m.attribute;
    if (++m.column == columns) next_line(m, fill);
}

void append_cup(std::string& out, int row, int column) {
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ';';
    out += std::to_string(column + 1);
    out += 'H';
}

void append_glyph(std::string& out, std::uint8_t character) {
    const char32_t c = cell_glyph(character);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

char32_t cell_glyph(std::uint8_t character) {
    static constexpr char32_t control_code_points[32] = {
        U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
        U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    };
    if (character < 0x20) return control_code_points[character];
    if (character == 0x7F) return U'⌂';
    return cp437::to_unicode(character);
}

void clear(model& m) {
    m.screen.fill(cell{' ', m.attribute});
    m.column = 0;
    m.row = 0;
}

void write_stream(model& m, std::string_view text) {
    for (unsigned char ch : text) {
        // A scroll caused by stream text fills the new row with the attribute of
        // the cell under the cursor, as the PC's teletype output does.
        const std::uint8_t fill = at(m, m.column, m.row).attribute;
        switch (ch) {
            case '\n':
                next_line(m, fill);
                break;
            case '\r':
                m.column = 0;
                break;
            case '\b':
                if (m.column > 0) --m.column;
                break;
            case '\a':
                break;
            case '\t':
                do put(m, ' ', true, fill);
                while (m.column % 8 != 0);
                break;
            default:
                put(m, ch, true, fill);
                break;
        }
    }
}

void write_direct(model& m, std::string_view text) {
    for (unsigned char ch : text) {
        switch (ch) {
            case '\n':
                line_feed_keep_column(m, m.attribute);
                break;
            case '\r':
                m.column = 0;
                break;
            case '\a':
                break;
            default:
                put(m, ch, false, m.attribute);
                break;
        }
    }
}

bool set_cursor(model& m, int column, int row) {
    if (column < 1 || column > columns || row < 1 || row > rows) return false;
    m.column = column - 1;
    m.row = row - 1;
    return true;
}

void set_foreground(model& m, int colour) {
    m.attribute = static_cast<std::uint8_t>((m.attribute & 0xF0) | (colour & 0x0F));
}

void set_background(model& m, int colour) {
    m.attribute = static_cast<std::uint8_t>((m.attribute & 0x8F) | ((colour & 0x07) << 4));
}

std::string sgr_for(std::uint8_t attribute) {
    if (attribute == start_attribute) return "\x1b[0m";
    // PC colour numbers run blue-green-red in bits 0 to 2, ANSI red-green-blue.
    static constexpr int pc_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    std::string s = "\x1b[0;";
    s += std::to_string((fg & 8 ? 90 : 30) + pc_to_ansi[fg & 7]);
    s += ';';
    s += std::to_string(40 + pc_to_ansi[bg]);
    if (attribute & 0x80) s += ";5";
    s += 'm';
    return s;
}

void render_changes(model& m, std::string& out) {
    if (m.pending_scroll > 0) {
        const int n = std::min(m.pending_scroll, rows);
        out += "\x1b[25;1H";
        for (int i = 0; i < n; ++i)
            out +=
                "\x1b"
                "D";
        std::copy(m.drawn.begin() + n * columns, m.drawn.end(), m.drawn.begin());
        std::copy(m.drawn_known.begin() + n * columns, m.drawn_known.end(), m.drawn_known.begin());
        std::fill(m.drawn_known.end() - n * columns, m.drawn_known.end(), false);
        m.pending_scroll = 0;
    }
    int pen = -1;       // attribute the terminal draws in, unknown at first
    int position = -1;  // cell the terminal's cursor is on, unknown at first
    for (int i = 0; i < columns * rows; ++i) {
        const cell& want = m.screen[i];
        if (m.drawn_known[i] && m.drawn[i] == want) continue;
        if (position != i) append_cup(out, i / columns, i % columns);
        if (pen != want.attribute) {
            out += sgr_for(want.attribute);
            pen = want.attribute;
        }
        append_glyph(out, want.character);
        m.drawn[i] = want;
        m.drawn_known[i] = true;
        // After the last column the terminal holds its cursor back: place it anew.
        position = (i % columns == columns - 1) ? -1 : i + 1;
    }
    append_cup(out, m.row, m.column);
}

}  // namespace dos::screen
