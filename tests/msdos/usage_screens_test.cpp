// The MS-DOS scheduler's usage screen and help screens cell by cell from the
// text screen, against the tables the other builds' tests read: each case
// one key further, plain keys, Enter and an extended key each leading one
// screen on; Esc leaves the usage screen, and a bad interval ends with 203.
#include "dosbox_fixture.hpp"
#include "usage_screen_expectations.hpp"

namespace e2e {
namespace {

class MsdosUsageScreens : public dosbox_test {};

void expect_usage_screen(terminal& t, const std::vector<std::string>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(t.text_at(1, static_cast<int>(i) + 1, screen_columns), full_row(rows[i])) << "row " << i + 1;
    for (int row = static_cast<int>(rows.size()) + 1; row <= screen_rows; ++row) EXPECT_EQ(t.row_text(row), "") << row;
    EXPECT_EQ(t.cursor(), (position{1, 20}));
}

TEST_F(MsdosUsageScreens, HelpRequestDrawsTheUsageScreenAndTheKeysLeadThroughTheHelpScreens) {
    // The keys before each screen: none before the usage screen.
    const std::string keys[] = {"", "x", "x\r", std::string("x\r") + down_arrow, std::string("x\r") + down_arrow + "7"};
    for (int screen = 0; screen <= 4; ++screen)
        add_screen_case("H" + std::to_string(screen), keys[screen], "CADENSAV.EXE /H");
    add_screen_case("ESC", "\x1b", "CADENSAV.EXE /H");
    add_screen_case("BAD", "\x1b", "CADENSAV.EXE C:\\FPROT /X-5");
    run_batch();

    const auto usage = screen("H0");
    EXPECT_EQ(result("H0").errorlevel, 254) << "the usage screen waits for a key";
    expect_usage_screen(*usage, usage_rows(" /H /COMMAND", blank_message));
    for (int row = 1; row <= screen_rows; ++row)
        for (int column = 1; column <= screen_columns; ++column) {
            ASSERT_EQ(usage->foreground(column, row), 7) << column << "," << row;
            ASSERT_EQ(usage->background(column, row), 0) << column << "," << row;
        }
    for (int screen = 1; screen <= 4; ++screen) {
        const std::string name = "H" + std::to_string(screen);
        SCOPED_TRACE(name);
        // No key is awaited after the last screen.
        EXPECT_EQ(result(name).errorlevel, screen == 4 ? 0 : 254);
        expect_help_screen(*this->screen(name), screen);
    }
    EXPECT_EQ(this->screen("H4")->text_at(1, 18, 12), "     205    ");

    EXPECT_EQ(result("ESC").errorlevel, 0);
    expect_usage_screen(*screen("ESC"), usage_rows(" /H /COMMAND", blank_message));
    EXPECT_EQ(result("BAD").errorlevel, 203);
    expect_usage_screen(*screen("BAD"), usage_rows(" C:\\FPROT /X-5 /COMMAND", bad_position_message));
}

}  // namespace
}  // namespace e2e
