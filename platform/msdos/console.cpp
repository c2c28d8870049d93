// Standard output and error through DOS, lines ended with CR LF as DOS text
// is; the direct console straight on the text screen at B800h, which is the
// PC's own picture of it (no model is kept beside it), with the cursor kept
// by the video BIOS.
#include "platform/dos.hpp"
#include "platform/msdos/host.hpp"
#include "platform/screen_model.hpp"

namespace dos::host {
namespace {

constexpr std::uint16_t text_screen = 0xB800;
constexpr int cells = screen::columns * screen::rows;

std::uint8_t attribute = screen::start_attribute;  // the current text attribute

struct position {
    int column, row;  // from 0
};

void write_text(int handle, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' || (i > 0 && text[i - 1] == '\r')) continue;
        write_handle(handle, text.data() + start, i - start);
        write_handle(handle, "\r\n", 2);
        start = i + 1;
    }
    write_handle(handle, text.data() + start, text.size() - start);
}

// Stream text moves the cursor too: it is asked for each time.
position cursor() {
    registers r;
    r.ax = 0x0300;
    video_call(r);
    return {static_cast<int>(r.dx & 0xFF), static_cast<int>((r.dx >> 8) & 0xFF)};
}

void show_cursor(position at) {
    registers r;
    r.ax = 0x0200;
    r.dx = static_cast<std::uint32_t>((at.row << 8) | at.column);
    video_call(r);
}

void put_cell(int index, std::uint8_t character) {
    far_write16(text_screen, static_cast<std::uint32_t>(index) * 2,
                static_cast<std::uint16_t>(character | (attribute << 8)));
}

// Every row up by one, the bottom row blank in the current attribute.
void scroll_up() {
    for (int i = screen::columns; i < cells; ++i)
        far_write16(text_screen, static_cast<std::uint32_t>(i - screen::columns) * 2,
                    far_read16(text_screen, static_cast<std::uint32_t>(i) * 2));
    for (int i = cells - screen::columns; i < cells; ++i) put_cell(i, ' ');
}

void line_feed(position& at) {
    if (at.row == screen::rows - 1)
        scroll_up();
    else
        ++at.row;
}

}  // namespace
}  // namespace dos::host

namespace dos {

void write_stdout(std::string_view text) { host::write_text(1, text); }
void write_stderr(std::string_view text) { host::write_text(2, text); }

void clear_screen() {
    for (int i = 0; i < host::cells; ++i) host::put_cell(i, ' ');
    host::show_cursor({0, 0});
}

void set_cursor(int column, int row) {
    if (column < 1 || column > screen::columns || row < 1 || row > screen::rows) return;
    host::show_cursor({column - 1, row - 1});
}

// A line feed keeps the column; the screen wraps at once after column 80.
void write_direct(std::string_view text) {
    host::position at = host::cursor();
    for (unsigned char ch : text) {
        switch (ch) {
            case '\n':
                host::line_feed(at);
                break;
            case '\r':
                at.column = 0;
                break;
            case '\a':
                break;
            default:
                host::put_cell(at.row * screen::columns + at.column, ch);
                if (++at.column == screen::columns) {
                    at.column = 0;
                    host::line_feed(at);
                }
                break;
        }
    }
    host::show_cursor(at);
}

void set_foreground(int colour) {
    host::attribute = static_cast<std::uint8_t>((host::attribute & 0xF0) | (colour & 0x0F));
}
void set_background(int colour) {
    host::attribute = static_cast<std::uint8_t>((host::attribute & 0x8F) | ((colour & 0x07) << 4));
}

}  // namespace dos
