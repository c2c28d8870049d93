/*
 * Draws and erases one terminal line from the counts of files done and in all. Nothing is drawn
 * until set_total() gives the total and starts the clock; after that file_done() and show() redraw
 * at most once per interval, and end() stops drawing for good.
 */
#include "fprot/progress_line.hpp"

#include <algorithm>

#include "fprot/outcome.hpp"

namespace fprot {
namespace {

using namespace std::chrono_literals;

constexpr auto redraw_interval = 250ms;
// A carriage return and an erase to the end of the line.
constexpr std::string_view erase_line = "\r\x1b[K";

std::string time_left(std::chrono::seconds s) {
    if (s < 60s) return std::to_string(std::max<long long>(s.count(), 1)) + " s";
    // Half a minute is added to round to the nearest minute: 90 s gives "2 min", and 3,580 s gives
    // 60 minutes, so "1 h 0 min".
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(s + 30s).count();
    if (minutes < 60) return std::to_string(minutes) + " min";
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

}  // namespace

std::string progress_text(long done, long total, std::chrono::milliseconds elapsed) {
    // More files may be done than were counted; raising the total keeps the share at 100% or
    // below.
    total = std::max(total, done);
    const long share = total == 0 ? 100 : static_cast<long>(done * 100LL / total);
    std::string text = "Scanning: " + with_thousands(done) + " of " + with_thousands(total) +
                       (total == 1 ? " file (" : " files (") + std::to_string(share) + "%)";
    if (done > 0 && done < total && elapsed >= 1s) {
        // Assumes the remaining files go at the average pace so far: 100 of 400 done in 10 s
        // leaves 10 * 300 / 100 = 30 s. The test above keeps done from being zero here.
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(elapsed * (total - done) / done);
        text += ", about " + time_left(left) + " left";
    }
    return text;
}

void progress_line::set_total(long files, clock::time_point now) {
    if (!shown_) return;
    counted_ = true;
    total_ = files;
    start_ = now;
    draw(now);
}

void progress_line::file_done(clock::time_point now) {
    ++done_;
    show(now);
}

// Leaves last_drawn_ alone, so a show() soon after waits out the interval.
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
    write_(std::string(erase_line) + progress_text(done_, total_, elapsed));
    on_screen_ = true;
    last_drawn_ = now;
}

}  // namespace fprot
