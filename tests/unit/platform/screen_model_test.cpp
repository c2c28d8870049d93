// The screen model drawn into a real terminal emulator (libvterm): what a
// person would see must be what the model holds, cell by cell.
#include "platform/screen_model.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <string>

namespace {

using namespace dos::screen;

// A terminal of 25 rows and 80 columns that shows what the rendered bytes amount to. Its cell
// helpers take column and row counted from 1, like set_cursor, while libvterm and cursor() count
// from 0 and put the row first.
struct terminal {
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt{vterm_new(25, 80), vterm_free};
    VTermScreen* screen;
    terminal() {
        vterm_set_utf8(vt.get(), 1);
        screen = vterm_obtain_screen(vt.get());
        vterm_screen_reset(screen, 1);
        feed("\x1b[1;25r");
    }
    void feed(const std::string& s) { vterm_input_write(vt.get(), s.data(), s.size()); }
    VTermScreenCell cell_at(int column, int row) {
        VTermScreenCell c;
        vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &c);
        return c;
    }
    uint32_t char_at(int column, int row) { return cell_at(column, row).chars[0]; }
    // PC colour numbers as the terminal shows them.
    int pc_foreground(int column, int row) { return pc_colour(cell_at(column, row).fg, 7); }
    int pc_background(int column, int row) { return pc_colour(cell_at(column, row).bg, 0); }
    // PC and ANSI numbers swap the red and blue bits, and the brightness bit stays: ANSI 12,
    // bright blue, becomes 1 + 8 = 9. A default colour has no number, so the caller says what it
    // stands for: 7 for text, 0 for the background.
    static int pc_colour(VTermColor c, int when_default) {
        if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return when_default;
        EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&c));
        static constexpr int ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        return ansi_to_pc[c.indexed.idx & 7] + (c.indexed.idx & 8);
    }
    VTermPos cursor() {
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt.get()), &p);
        return p;
    }
};

// Rendering also makes the model remember what it has sent, so later calls must feed the same
// terminal, or it would miss the earlier changes.
void draw(model& m, terminal& t) {
    std::string out;
    render_changes(m, out);
    t.feed(out);
}

model cleared() {
    model m;
    clear(m);
    return m;
}

TEST(ScreenModel, DirectTextTakesTheCurrentColoursAndStreamTextKeepsTheCells) {
    model m = cleared();
    terminal t;
    set_foreground(m, 15);
    set_background(m, 1);
    set_cursor(m, 10, 2);
    // Colours columns 10 to 14 only, which is why column 15 is still expected to be black.
    write_direct(m, std::string(5, ' '));
    set_cursor(m, 10, 2);
    write_stream(m, "AB");  // lands on blue cells: stays white on blue
    write_stream(m, "\n");
    write_stream(m, "C");  // lands on a cell cleared in the start colours
    draw(m, t);
    EXPECT_EQ(t.char_at(10, 2), U'A');
    EXPECT_EQ(t.pc_foreground(10, 2), 15);
    EXPECT_EQ(t.pc_background(10, 2), 1);
    EXPECT_EQ(t.pc_background(14, 2), 1);
    EXPECT_EQ(t.pc_background(15, 2), 0);
    EXPECT_EQ(t.char_at(1, 3), U'C');
    EXPECT_EQ(t.pc_foreground(1, 3), 7);
    EXPECT_EQ(t.pc_background(1, 3), 0);
    EXPECT_EQ(t.cursor().col, 1);
    EXPECT_EQ(t.cursor().row, 2);
}

TEST(ScreenModel, CodePage437GraphicsReachTheTerminalAsTheirCharacters) {
    model m = cleared();
    terminal t;
    // Direct text draws even byte 01 as its code page 437 picture instead of obeying it as a
    // control.
    write_direct(m, "\xC9\xCD\xBB\xFE\x01");
    draw(m, t);
    EXPECT_EQ(t.char_at(1, 1), U'╔');
    EXPECT_EQ(t.char_at(2, 1), U'═');
    EXPECT_EQ(t.char_at(3, 1), U'╗');
    EXPECT_EQ(t.char_at(4, 1), U'■');
    EXPECT_EQ(t.char_at(5, 1), U'☺');
}

TEST(ScreenModel, StreamTextWrapsAtColumn80AndScrollsAtRow25) {
    model m = cleared();
    terminal t;
    write_stream(m, "top\n");
    draw(m, t);
    // With "top" in row 1, these 23 lines bring the cursor to row 25 without scrolling yet.
    for (int i = 0; i < 23; ++i) write_stream(m, "line\n");
    write_stream(m, std::string(80, 'x'));  // fills row 25 and wraps: one scroll
    write_stream(m, "y");
    draw(m, t);
    EXPECT_EQ(t.char_at(1, 1), U'l');  // "top" scrolled away
    EXPECT_EQ(t.char_at(80, 24), U'x');
    EXPECT_EQ(t.char_at(1, 25), U'y');
    // The model counts from 0: this is row 25, and column 1 is the second one, just after the y.
    EXPECT_EQ(m.row, 24);
    EXPECT_EQ(m.column, 1);
}

TEST(ScreenModel, ScrollFillsTheNewRowWithTheAttributeUnderTheCursor) {
    model m = cleared();
    set_foreground(m, 15);
    set_background(m, 1);
    set_cursor(m, 1, 25);
    // One blank short of the full row, so column 80 keeps its start colours. Finding 0x1F there
    // after the scroll shows that the whole new row was filled from the cell under the cursor.
    // 0x1F is background 1 times 16 plus foreground 15.
    write_direct(m, std::string(79, ' '));
    set_cursor(m, 3, 25);
    write_stream(m, "\n");
    EXPECT_EQ(m.screen[24 * columns + 5].attribute, 0x1F);
    EXPECT_EQ(m.screen[23 * columns + 5].attribute, 0x1F);
    EXPECT_EQ(m.screen[24 * columns + 79].attribute, 0x1F);
}

TEST(ScreenModel, DirectLineFeedKeepsTheColumnAndOffScreenCursorIsIgnored) {
    model m = cleared();
    set_cursor(m, 5, 3);
    write_direct(m, "a\nb");
    EXPECT_EQ(m.screen[2 * columns + 4].character, 'a');
    // The a moved the cursor to column 6, and the line feed only went down a row, so b lands at
    // index 5 of the next row.
    EXPECT_EQ(m.screen[3 * columns + 5].character, 'b');
    set_cursor(m, 81, 1);
    set_cursor(m, 1, 26);
    set_cursor(m, 0, 5);
    EXPECT_EQ(m.row, 3);
    EXPECT_EQ(m.column, 6);
}

TEST(ScreenModel, ControlCharactersActAsOnThePcConsole) {
    model m = cleared();
    // The backspace only moves left, so X replaces c, and the carriage return lets Y replace a.
    // The cursor is then on b, and the tab below blanks b and X on its way.
    write_stream(m, "abc\bX\rY");
    EXPECT_EQ(m.screen[0].character, 'Y');
    EXPECT_EQ(m.screen[1].character, 'b');
    EXPECT_EQ(m.screen[2].character, 'X');
    write_stream(m, "\tZ");  // the tab writes blanks up to column 9
    EXPECT_EQ(m.screen[2].character, ' ');
    EXPECT_EQ(m.screen[8].character, 'Z');
}

TEST(ScreenModel, RenderSendsOnlyWhatChanged) {
    model m = cleared();
    terminal t;
    draw(m, t);
    std::string out;
    render_changes(m, out);
    EXPECT_EQ(out.find("\x1b[0m"), std::string::npos) << "nothing to redraw";
    write_direct(m, "Q");
    out.clear();
    render_changes(m, out);
    EXPECT_NE(out.find('Q'), std::string::npos);
    // Room for a few control sequences and the Q, but not for a redrawn row of 80 cells.
    EXPECT_LT(out.size(), 40u);
}

// The low four bits are the foreground, the next three the background, and the top bit adds
// blinking (5). In 0x4E, foreground 14 is bright PC colour 6, which is ANSI 3 and so 93;
// background 4 is ANSI 1 and so 41.
TEST(ScreenModel, AttributeMapping) {
    EXPECT_EQ(sgr_for(0x07), "\x1b[0m");
    EXPECT_EQ(sgr_for(0x1F), "\x1b[0;97;44m");
    EXPECT_EQ(sgr_for(0x4E), "\x1b[0;93;41m");  // yellow on red
    EXPECT_EQ(sgr_for(0x70), "\x1b[0;30;47m");
    EXPECT_EQ(sgr_for(0x9F), "\x1b[0;97;44;5m");
}

}  // namespace
