/*
 * Gathers bytes into lines, however the reads split them: line_ and cut_ carry over from one take
 * to the next, until a newline or end says the line.
 */
#include "fprot/engine_error_lines.hpp"

namespace fprot {

void engine_error_lines::take(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\n') {
            say();
            continue;
        }
        if (line_.size() >= max_line) {
            cut_ = true;
            continue;
        }
        line_ += c >= 0x20 && c < 0x7f ? c : '?';
    }
}

void engine_error_lines::end() {
    if (!line_.empty() || cut_) say();
}

void engine_error_lines::say() {
    said_("fprot-engine: " + line_ + (cut_ ? " [cut]" : "") + "\n");
    line_.clear();
    cut_ = false;
}

}  // namespace fprot
