/*
 * Draws the shared text screens: a message screen sent to standard error that waits for a key, and
 * the framed base on which a panel's texts are later written. The frame is built from direct
 * console writes at the cursor, so each piece sets the position before it writes.
 */
#include "screens/screen_kit.hpp"

#include "platform/dos.hpp"

namespace screens {
namespace {

constexpr std::string_view caption = " CADENSAV  virus scan scheduler  4.00e";

void repeat_direct(char c, int count) { dos::write_direct(std::string(count, c)); }

void vertical_border(int column) {
    dos::set_cursor(column, 3);
    for (int row = 3; row <= 16; ++row) {
        dos::write_direct("\xBA");  // ║
        dos::set_cursor(column, row + 1);
    }
}

void put_at(int column, int row, std::string_view text) {
    dos::set_cursor(column, row);
    dos::write_direct(text);
}

// The double-line frame with its divider and caption; cursor left at (11, 6).
void draw_panel_frame() {
    vertical_border(70);
    dos::set_cursor(11, 5);
    // 59 characters from column 11 reach column 69, leaving columns 10 and 70 to the vertical
    // borders.
    repeat_direct('\xC4', 59);  // ─
    put_at(11, 4, caption);
    dos::set_cursor(11, 2);
    repeat_direct('\xCD', 59);  // ═
    dos::set_cursor(11, 17);
    repeat_direct('\xCD', 59);
    vertical_border(10);
    put_at(10, 2, "\xC9");   // ╔
    put_at(10, 17, "\xC8");  // ╚
    put_at(70, 2, "\xBB");   // ╗
    put_at(70, 17, "\xBC");  // ╝
    // Replaces the plain bar that vertical_border left on row 5, so the divider ends must follow
    // both border calls.
    put_at(10, 5, "\xC7");   // ╟
    put_at(70, 5, "\xB6");   // ╢
    dos::set_cursor(11, 6);
}

}  // namespace

int wait_for_key() {
    const int code = dos::read_key();
    // An extended key arrives as 0 and then a second code; left unread, that code would answer the
    // next prompt.
    if (code == 0) dos::read_key();
    return code;
}

void show_message_screen(std::span<const std::string> lines) {
    dos::write_stderr(error_bar);
    for (const std::string& line : lines) dos::write_stderr(line);
    dos::write_stderr(key_prompt);
    wait_for_key();
}

void draw_panel_base(int scan_result) {
    dos::clear_screen();
    dos::set_foreground(panel_foreground);
    dos::set_background(panel_background);
    const std::string fill(60, ' ');
    // The fill needs the colours set above and must come before the frame, whose left border in
    // column 10 it would otherwise blank out.
    for (int row = 2; row <= 16; ++row) put_at(10, row, fill);
    draw_panel_frame();
    // Shares row 4 with the caption, whose 38 characters from column 11 end at column 48.
    dos::set_cursor(52, 4);
    dos::write_stderr("ERROR CODE " + std::to_string(scan_result));
}

}  // namespace screens
