// Standard output and error through DOS, lines ended with CR LF as DOS text
// is; the direct console on the text screen at B800h with the cursor kept by
// the video BIOS.
#include "platform/dos.hpp"
#include "platform/msdos/host.hpp"
#include "platform/screen_model.hpp"

namespace dos::host {
namespace {

constexpr std::uint16_t text_screen = 0xB800;

screen::model model;  // the screen as last read, and the current attribute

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

// The screen and the cursor as they are now: stream text changes both.
void read_screen() {
    for (int i = 0; i < screen::columns * screen::rows; ++i) {
        const std::uint16_t cell = far_read16(text_screen, static_cast<std::uint32_t>(i) * 2);
        model.screen[i] = {static_cast<std::uint8_t>(cell & 0xFF), static_cast<std::uint8_t>(cell >> 8)};
    }
    registers r;
    r.ax = 0x0300;
    video_call(r);
    model.row = static_cast<int>((r.dx >> 8) & 0xFF);
    model.column = static_cast<int>(r.dx & 0xFF);
}

void show_cursor() {
    registers r;
    r.ax = 0x0200;
    r.dx = static_cast<std::uint32_t>((model.row << 8) | model.column);
    video_call(r);
}

void write_screen() {
    for (int i = 0; i < screen::columns * screen::rows; ++i) {
        const screen::cell c = model.screen[i];
        far_write16(text_screen, static_cast<std::uint32_t>(i) * 2,
                    static_cast<std::uint16_t>(c.character | (c.attribute << 8)));
    }
    show_cursor();
}

}  // namespace
}  // namespace dos::host

namespace dos {

void write_stdout(std::string_view text) { host::write_text(1, text); }
void write_stderr(std::string_view text) { host::write_text(2, text); }

void clear_screen() {
    host::read_screen();
    screen::clear(host::model);
    host::write_screen();
}

void set_cursor(int column, int row) {
    host::read_screen();
    if (screen::set_cursor(host::model, column, row)) host::show_cursor();
}

void write_direct(std::string_view text) {
    host::read_screen();
    screen::write_direct(host::model, text);
    host::write_screen();
}

void set_foreground(int colour) { screen::set_foreground(host::model, colour); }
void set_background(int colour) { screen::set_background(host::model, colour); }

}  // namespace dos
