// The progress line's text, and how often it is drawn, at a clock of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fprot/progress_line.hpp"

namespace {

using namespace std::chrono_literals;

// The time left is the elapsed time scaled by files to go over files done: 1,234 of 13,853 after
// 100 s leaves 12,619 / 1,234 * 100, about 1,023 s, told as 17 min. With no file done there is no
// rate to scale by, so no time is told even after 5 s. An empty tree counts as 100%, which avoids
// a division by zero.
TEST(FprotProgressText, SaysTheFilesTheShareInThousandsAndTheTimeLeft) {
    const struct {
        const char* name;
        long done, total;
        std::chrono::milliseconds elapsed;
        const char* text;
    } cases[] = {
        {"nothing done yet", 0, 13853, 0ms, "Scanning: 0 of 13,853 files (0%)"},
        {"under a second: no time told", 10, 100, 900ms, "Scanning: 10 of 100 files (10%)"},
        {"seconds left", 50, 100, 20s, "Scanning: 50 of 100 files (50%), about 20 s left"},
        {"less than a second left says one", 999, 1000, 10s, "Scanning: 999 of 1,000 files (99%), about 1 s left"},
        {"minutes left, rounded", 1234, 13853, 100s, "Scanning: 1,234 of 13,853 files (8%), about 17 min left"},
        {"hours and minutes left", 1000, 1234567, 10s,
         "Scanning: 1,000 of 1,234,567 files (0%), about 3 h 26 min left"},
        {"the share rounds down", 2, 3, 1s, "Scanning: 2 of 3 files (66%), about 1 s left"},
        {"all done: no time left told", 100, 100, 30s, "Scanning: 100 of 100 files (100%)"},
        {"one file", 0, 1, 5s, "Scanning: 0 of 1 file (0%)"},
        {"more done than counted (a file added meanwhile)", 12, 10, 5s, "Scanning: 12 of 12 files (100%)"},
        {"an empty tree", 0, 0, 0ms, "Scanning: 0 of 0 files (100%)"},
    };
    for (const auto& c : cases) EXPECT_EQ(fprot::progress_text(c.done, c.total, c.elapsed), c.text) << c.name;
}

// Shared by the tests below through keep, so each run clears it before it makes its line.
std::vector<std::string> written;
// The view is copied into a string, since the bytes behind it need not outlive the call.
void keep(std::string_view bytes) { written.emplace_back(bytes); }

// Draws: the writes that end in the line's text (not a lone erase).
long draws() {
    long n = 0;
    // The comparison adds 0 or 1, so one write counts once however much it holds.
    for (const std::string& w : written) n += w.find("Scanning: ") != std::string::npos;
    return n;
}

// Four draws a second over three seconds, plus the one at the start, make the upper bound of 13.
// With a file each second the limit does not bite: set_total draws once and the three files once
// each, which gives exactly 4.
TEST(FprotProgressLine, IsDrawnAtMostFourTimesASecondHoweverFastFilesAndLinesCome) {
    const struct {
        const char* name;
        std::chrono::milliseconds between;  // between two files
        bool line_between;                  // a finding line written after each file
        long most;                          // draws in three seconds at most
        long least;
    } cases[] = {
        {"a file each millisecond", 1ms, false, 13, 12},
        {"a file each millisecond, a finding after each", 1ms, true, 13, 12},
        {"a file each second", 1000ms, false, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        written.clear();
        // The clock's epoch serves as the start; every later moment is computed from it, so the
        // test neither sleeps nor depends on the machine's speed.
        const fprot::progress_line::clock::time_point start{};
        fprot::progress_line line(true, keep);
        line.set_total(100000, start);
        for (auto now = start + c.between; now <= start + 3s; now += c.between) {
            line.file_done(now);
            if (!c.line_between) continue;
            // A finding line needs the progress line out of its way and back afterwards. Showing
            // it again must not count as a reason to draw early, or this case would reach
            // thousands of draws.
            line.hide();
            line.show(now);
        }
        EXPECT_LE(draws(), c.most);
        EXPECT_GE(draws(), c.least);
    }
}

TEST(FprotProgressLine, WritesNothingWhenNotShown) {
    written.clear();
    fprot::progress_line line(false, keep);
    line.set_total(10, {});
    // The files come a whole second apart, so the drawing limit cannot be what keeps the output
    // empty.
    for (int i = 0; i < 10; ++i) line.file_done(fprot::progress_line::clock::time_point{} + std::chrono::seconds(i));
    line.hide();
    line.end();
    EXPECT_TRUE(written.empty());
}

}  // namespace
