// The progress line's text, and how often it is drawn, at a clock of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fprot/progress_line.hpp"

namespace {

using namespace std::chrono_literals;

// The time left is the elapsed time multiplied by the bytes still to do over the bytes done. With
// 4 of 200 GB done in 600 s that is 600 * 196 / 4 = 29,400 s, or 8 h 10 min. It is told only from
// 5 seconds and from 1% of the bytes on.
TEST(FprotProgressText, SaysTheFilesTheShareOfTheBytesAndOnceItCanBeToldTheTimeLeft) {
    const struct {
        const char* name;
        fprot::progress_counts counts;  // files, of all; bytes, of all
        std::chrono::milliseconds elapsed;
        const char* text;
    } cases[] = {
        {"nothing done yet", {0, 13853, 0, 1000000}, 0ms, "Scanning: 0 of 13,853 files (0%)"},
        {"the share is of the bytes, not the files", {90, 100, 1000, 10000}, 1s, "Scanning: 90 of 100 files (10%)"},
        {"the time left from the bytes",
         {10, 100, 5000, 10000},
         20s,
         "Scanning: 10 of 100 files (50%), about 20 s left"},
        {"under 5 seconds: no time told", {50, 100, 5000, 10000}, 4999ms, "Scanning: 50 of 100 files (50%)"},
        {"under 1% of the bytes: no time told", {99, 100, 99, 10000}, 60s, "Scanning: 99 of 100 files (0%)"},
        {"1% of the bytes after 5 s", {1, 100, 100, 10000}, 5s, "Scanning: 1 of 100 files (1%), about 8 min left"},
        {"less than a second left says one",
         {999, 1000, 999, 1000},
         10s,
         "Scanning: 999 of 1,000 files (99%), about 1 s left"},
        {"hours and minutes left",
         {1000, 1234567, 4LL << 30, 200LL << 30},
         600s,
         "Scanning: 1,000 of 1,234,567 files (2%), about 8 h 10 min left"},
        {"the share rounds down", {2, 3, 2, 3}, 5s, "Scanning: 2 of 3 files (66%), about 2 s left"},
        {"all done: no time left told", {100, 100, 500, 500}, 30s, "Scanning: 100 of 100 files (100%)"},
        {"one file", {0, 1, 0, 10}, 5s, "Scanning: 0 of 1 file (0%)"},
        {"more done than counted (a file added meanwhile)", {12, 10, 130, 100}, 5s, "Scanning: 12 of 12 files (100%)"},
        {"only empty files: the share of the files", {1, 4, 0, 0}, 10s, "Scanning: 1 of 4 files (25%)"},
        {"an empty tree", {0, 0, 0, 0}, 0ms, "Scanning: 0 of 0 files (100%)"},
        {"terabytes", {5, 10, 1LL << 40, 4LL << 40}, 100s, "Scanning: 5 of 10 files (25%), about 5 min left"},
    };
    // Totals that do not fit are bent, not trusted: 12 files done of 10 counted reads "12 of 12",
    // and 130 of 100 bytes reads 100%. With no bytes at all the share comes from the files,
    // without a time, and with no files either it is 100%.
    for (const auto& c : cases) EXPECT_EQ(fprot::progress_text(c.counts, c.elapsed), c.text) << c.name;
}

// Shared by the tests below, since keep is a plain function and has no state of its own. Each test
// clears it before it makes its line.
std::vector<std::string> written;
// Copies the bytes, as a view need not outlast the call that hands it over.
void keep(std::string_view bytes) { written.emplace_back(bytes); }

// Draws: the writes that end in the line's text (not a lone erase).
long draws() {
    // Counts writes and not texts, so an erase and the new line sent together count as one draw.
    long n = 0;
    for (const std::string& w : written) n += w.find("Scanning: ") != std::string::npos;
    return n;
}

// Three seconds hold twelve quarters, and with the draw at the very start that makes at most 13.
// With a file each second the draws fall at 0, 1, 2 and 3 seconds, so exactly 4.
TEST(FprotProgressLine, IsDrawnAtMostFourTimesASecondHoweverFastFilesAndLinesCome) {
    const struct {
        const char* name;
        std::chrono::milliseconds between;  // between two files
        bool line_between;                  // a finding line written after each file
        long most;                          // draws in three seconds at most
        // The lower bound keeps a line that is hardly ever drawn from passing the test.
        long least;
    } cases[] = {
        {"a file each millisecond", 1ms, false, 13, 12},
        {"a file each millisecond, a finding after each", 1ms, true, 13, 12},
        {"a file each second", 1000ms, false, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        written.clear();
        // The clock's zero point. Time is handed to each call that needs it, so three seconds pass
        // without any waiting.
        const fprot::progress_line::clock::time_point start{};
        fprot::progress_line line(true, keep);
        line.set_total(100000, 100000LL * 4096, start);
        for (auto now = start + c.between; now <= start + 3s; now += c.between) {
            line.file_done(4096, now);
            if (!c.line_between) continue;
            // A finding is printed between hide and show. show has to keep to the same limit as
            // file_done, or the 3,000 findings of that case would mean thousands of draws.
            line.hide();
            line.show(now);
        }
        EXPECT_LE(draws(), c.most);
        EXPECT_GE(draws(), c.least);
    }
}

// The files come a second apart, slow enough that a shown line would be drawn for them, so the
// silence comes from the flag and not from the limit.
TEST(FprotProgressLine, WritesNothingWhenNotShown) {
    written.clear();
    fprot::progress_line line(false, keep);
    line.set_total(10, 100, {});
    for (int i = 0; i < 10; ++i)
        line.file_done(10, fprot::progress_line::clock::time_point{} + std::chrono::seconds(i));
    // Neither call may send even an erase, as nothing was drawn that could be erased.
    line.hide();
    line.end();
    EXPECT_TRUE(written.empty());
}

}  // namespace
