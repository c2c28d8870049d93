/*
 * Bytes from reader_ gather in unread_, and next_key and next_line take them from its front as key
 * codes or as a line of text. What one call leaves there, the next call of either starts with.
 * Once ended_ is set the reader is not called again, but bytes already held are still used up.
 */
#include "platform/byte_input.hpp"

#include "platform/cp437.hpp"
#include "platform/keys.hpp"

namespace dos::keys {
namespace {

// How long a lone Esc waits for the rest of an escape sequence.
constexpr int escape_pause_ms = 50;

}  // namespace

bool byte_input::read_more(int timeout_ms) {
    if (ended_) return false;
    char c;
    switch (reader_(c, timeout_ms)) {
        case byte_read::got:
            unread_ += c;
            return true;
        case byte_read::ended:
            ended_ = true;
            return false;
        case byte_read::none:
            return false;
    }
    return false;
}

bool byte_input::next_key(int& code, int& second) {
    for (;;) {
        decoded_key d = decode_key(unread_, !ended_);
        if (!d.complete) {
            if (unread_.empty()) {
                if (!read_more(-1)) return false;
                continue;
            }
            // After 50 ms of silence or at the end, the held bytes are decoded as final, so a lone
            // Esc comes through; a new byte instead sends the loop round to decode the longer
            // text.
            if (!read_more(escape_pause_ms)) d = decode_key(unread_, false);
            if (!d.complete) continue;
        }
        unread_.erase(0, d.consumed);
        if (d.count == 0) continue;
        code = d.codes[0];
        second = d.count == 2 ? d.codes[1] : -1;
        return true;
    }
}

bool byte_input::next_line(std::string& line) {
    std::string bytes;
    for (;;) {
        if (unread_.empty() && !read_more(-1)) break;
        const char c = unread_.front();
        unread_.erase(0, 1);
        if (c == '\n') break;
        if (c == '\x03') continue;
        bytes += c;
    }
    // A last line without a line end is still returned.
    if (bytes.empty() && ended_) return false;
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    line = cp437::from_utf8_marking_unknown(bytes);
    return true;
}

}  // namespace dos::keys
