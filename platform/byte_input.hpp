// Keys and lines from a stream of bytes (a terminal, or redirected input),
// read one byte at a time by the host's own reader: the decoding that every
// host shares.
#pragma once

#include <string>

namespace dos::keys {

enum class byte_read { got, ended, none };

// Reads one byte into `byte`, waiting at most timeout_ms (-1: as long as it
// takes): got, ended (the input is at its end), or none (the time is up).
using byte_reader = byte_read (*)(char& byte, int timeout_ms);

class byte_input {
public:
    explicit byte_input(byte_reader reader) : reader_(reader) {}

    // The next key: its first code, and its second in `second` (-1 for a key of
    // one code). A lone Esc is told from an escape sequence by a short pause.
    // False at the end of the input with nothing left to decode.
    bool next_key(int& code, int& second);

    // One line in code page 437 (each character without a form a '?'), without
    // its line end; Ctrl+C, which the keyboard guard leaves as a plain byte, is
    // dropped. False at the end of the input with nothing read.
    bool next_line(std::string& line);

private:
    bool read_more(int timeout_ms);

    byte_reader reader_;
    std::string unread_;  // bytes read but not yet decoded
    bool ended_ = false;
};

}  // namespace dos::keys
