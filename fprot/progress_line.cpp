/*
 * Turns counts of files and bytes into one terminal line and decides when to redraw it. Counting
 * and drawing are separate: file_done() adds to the counts even while nothing may be drawn, and
 * show() draws only after set_total() has given the totals and the start time. Every drawing goes
 * through draw(), which stamps the time that show() measures its interval from.
 */
#include "fprot/progress_line.hpp"

#include <algorithm>

#include "fprot/outcome.hpp"

namespace fprot {
namespace {

using namespace std::chrono_literals;

constexpr auto redraw_interval = 250ms;
// Before these, the time left is no more than a guess.
constexpr auto estimate_after = 5s;
constexpr long long estimate_after_percent = 1;
// A carriage return and an erase to the end of the line.
constexpr std::string_view erase_line = "\r\x1b[K";

std::string time_left(std::chrono::seconds s) {
    if (s < 60s) return std::to_string(std::max<long long>(s.count(), 1)) + " s";
    // Adding half a minute rounds to the nearest one: 89 s gives 1 min, 90 s gives 2 min, and 3570
    // s already gives "1 h 0 min".
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(s + 30s).count();
    if (minutes < 60) return std::to_string(minutes) + " min";
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

}  // namespace

std::string progress_text(const progress_counts& counts, std::chrono::milliseconds elapsed) {
    // A file that grew, or one added meanwhile, is not more than all.
    const long total_files = std::max(counts.total_files, counts.files);
    const long long total_bytes = std::max(counts.total_bytes, counts.bytes);
    // Division rounds down, so 999 of 1000 bytes is 99%. With nothing to scan at all the share is
    // 100, not a division by zero.
    const long long share = total_bytes > 0   ? counts.bytes * 100 / total_bytes
                            : total_files > 0 ? counts.files * 100LL / total_files
                                              : 100;
    std::string text = "Scanning: " + with_thousands(counts.files) + " of " + with_thousands(total_files) +
                       (total_files == 1 ? " file (" : " files (") + std::to_string(share) + "%)";
    if (counts.bytes < total_bytes && elapsed >= estimate_after &&
        counts.bytes * 100 >= total_bytes * estimate_after_percent && counts.bytes > 0) {
        // Assumes the rest goes at the average speed so far: 10 s for 25 of 100 bytes leaves 10 *
        // 75 / 25 = 30 s.
        const double seconds = std::chrono::duration<double>(elapsed).count() *
                               static_cast<double>(total_bytes - counts.bytes) / static_cast<double>(counts.bytes);
        text += ", about " + time_left(std::chrono::seconds(static_cast<long long>(seconds))) + " left";
    }
    return text;
}

void progress_line::set_total(long files, long long bytes, clock::time_point now) {
    if (!shown_) return;
    counted_ = true;
    counts_.total_files = files;
    counts_.total_bytes = bytes;
    start_ = now;
    draw(now);
}

void progress_line::file_done(long long bytes, clock::time_point now) {
    ++counts_.files;
    counts_.bytes += bytes;
    show(now);
}

// Leaves last_drawn_ alone, so a show() right after may draw nothing until the interval has
// passed.
void progress_line::hide() {
    if (!on_screen_) return;
    write_(erase_line);
    on_screen_ = false;
}

void progress_line::show(clock::time_point now) {
    if (shown_ && counted_ && now - last_drawn_ >= redraw_interval) draw(now);
}

void progress_line::end() {
    hide();
    shown_ = false;
}

void progress_line::draw(clock::time_point now) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_);
    write_(std::string(erase_line) + progress_text(counts_, elapsed));
    on_screen_ = true;
    last_drawn_ = now;
}

}  // namespace fprot
