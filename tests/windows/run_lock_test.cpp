// The Windows build's one run per log, for a log named with letters beyond
// ASCII: two spellings that differ in the case of such a letter ("ÉTÉ.LG",
// "été.lg") are one file to Wine's file system, and so one log to the lock.
#include <string>

#include "wine_fixture.hpp"

namespace e2e {
namespace {

class WindowsRunLock : public wine_test {};

TEST_F(WindowsRunLock, ALogNamedInTwoCasesOfItsAccentedLettersIsOneLog) {
    const std::string work = dos_path(scratch / "c/work");
    const std::string scanner_folder = dos_path(scratch / "c/fprot");
    // The first run holds the lock while its scanner waits at its prompt.
    terminal first(windows("CADENSAV.EXE", {scanner_folder, work + "\\ÉTÉ.LG", "/D-0"}));
    ASSERT_TRUE(first.wait_for_text("Errorlevel to return (0 to 255):", wine_timeout)) << first.screen_text();
    const run_result second = run_piped(windows("CADENSAV.EXE", {scanner_folder, work + "\\été.lg", "/D-0"}),
                                        {.input = "0\n", .timeout = wine_timeout});
    EXPECT_EQ(second.status, exited(0)) << second.err;
    EXPECT_NE((second.out + second.err).find("F-PROT virus scanning program is already running.  Not run again."),
              std::string::npos)
        << second.out << second.err;
    EXPECT_EQ(second.err.find("Command line received"), std::string::npos) << "a second scan started";
    type(first, "0\r");
    EXPECT_EQ(first.wait_for_exit(wine_timeout), exited(0));
    // One file, which the other spelling finds stamped.
    EXPECT_EQ(list_dir(scratch / "c/work").size(), 1u);
    const run_result third = run_piped(windows("CADENSAV.EXE", {scanner_folder, work + "\\été.lg", "/D-1"}),
                                       {.input = "0\n", .timeout = wine_timeout});
    EXPECT_EQ(third.status, exited(0)) << third.err;
    EXPECT_NE(third.out.find("Date Parameter not exceeded. F-PROT virus scanning program was not run.\n"),
              std::string::npos)
        << third.out << third.err;
}

}  // namespace
}  // namespace e2e
