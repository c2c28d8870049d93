// The scan's progress line, while the front end scans with its standard
// output on a terminal: one line, redrawn in place (a carriage return and an
// erase to the line's end) at most four times a second, with the files done
// of all, the share of the bytes done and, once it can be told, the time
// left. It is taken away before any other line is written, drawn again after
// it, and gone before the summary. With the output redirected it writes
// nothing.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace fprot {

// What is done of all, in files and in their bytes (as the walk saw them).
struct progress_counts {
    long files = 0, total_files = 0;
    long long bytes = 0, total_bytes = 0;
};

// The line's text: "Scanning: 1,234 of 13,853 files (8%), about 2 min left".
// The share is of the bytes (of the files where all are empty); the time
// left, from the bytes done in the time gone, is said once 5 seconds have
// passed and 1% of the bytes is done, so that the first few files, large or
// small, do not make it jump.
std::string progress_text(const progress_counts& counts, std::chrono::milliseconds elapsed);

class progress_line {
public:
    using clock = std::chrono::steady_clock;

    // write takes the bytes for the terminal; nothing is ever written when
    // shown is false.
    progress_line(bool shown, void (*write)(std::string_view)) : shown_(shown), write_(write) {}

    bool shown() const { return shown_; }
    // The files to be scanned and their bytes, from the walk over their metadata.
    void set_total(long files, long long bytes, clock::time_point now = clock::now());
    // One more file done, of this many bytes; the line drawn when it is due.
    void file_done(long long bytes, clock::time_point now = clock::now());
    // Takes the line away (before another line is written).
    void hide();
    // Draws it again (after another line was written), when it is due.
    void show(clock::time_point now = clock::now());
    // Takes it away for good.
    void end();

private:
    void draw(clock::time_point now);

    bool shown_;
    void (*write_)(std::string_view);
    bool counted_ = false, on_screen_ = false;
    progress_counts counts_;
    clock::time_point start_{}, last_drawn_{};
};

}  // namespace fprot
