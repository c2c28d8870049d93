// What the usage screen writes, and where, for each way through it: Esc at
// any screen, extended keys, and an input that ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_run.hpp"
#include "screens/usage_screens.hpp"

namespace {

const std::vector<std::string> words = {"C:\\FPROT", "/D-X", "/COMMAND"};
constexpr std::string_view message = "   The date parameter is wrong.\n";

struct flow_case {
    const char* name;
    std::string keys;
    int help_screens_shown;
    std::string keys_left;  // what a read after the call still finds, as codes
};

const flow_case flow_cases[] = {
    {"Esc at the footer",
     "\x1b"
     "a",
     0, "a"},
    {"Esc on help screen 1",
     "a\x1b"
     "b",
     1, "b"},
    {"Esc on help screen 2", "ab\x1b", 2, ""},
    {"extended keys advance one screen each",
     "\x1b[A\x1bOP\x1b"
     "c",
     2, "c"},
    {"four keys show every screen and no fifth is read", "abcdz", 4, "z"},
    {"an ended input shows every screen", "", 4, ""},
};

// The child's exit code: the call's result, or 99 when the BREAK setting was
// not put back; then the codes of the keys still waiting, on standard output.
int run_usage_screen(bool start_break, int errorlevel) {
    dos::set_break_setting(!start_break);
    const int result = screens::show_usage_screen(message, words, start_break, errorlevel);
    std::string left;
    for (int code; (code = dos::read_key()) != 26;) left += static_cast<char>(code);
    dos::write_stdout("[" + left + "]");
    return dos::break_setting() == start_break ? result : 99;
}

TEST(UsageScreenFlow, EachKeyLeadsOneScreenOnAndEscEndsTheDisplay) {
    std::string usage = screens::usage_header_text();
    for (const std::string& w : words) usage += " " + w;
    usage += screens::usage_footer_text();
    for (const flow_case& c : flow_cases) {
        SCOPED_TRACE(c.name);
        const auto r = screens_test::run_in_child(c.keys, [] { return run_usage_screen(true, 203); });
        std::string expected = usage;
        for (int screen = 1; screen <= c.help_screens_shown; ++screen) expected += screens::help_screen_text(screen);
        expected += "[" + c.keys_left + "]";
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "\n" + std::string(message));
        EXPECT_EQ(r.exit_code, 203);
    }
}

TEST(UsageScreenFlow, ReturnsTheCallersErrorlevelAndPutsBackBreak) {
    for (const bool start_break : {false, true}) {
        for (const int errorlevel : {0, 203}) {
            const auto r =
                screens_test::run_in_child("\x1b", [=] { return run_usage_screen(start_break, errorlevel); });
            EXPECT_EQ(r.exit_code, errorlevel) << "start_break " << start_break;
        }
    }
}

}  // namespace
