// Small readings and makings of text that tests of several programs share.
#pragma once

#include <string>

namespace e2e {

// The bytes of text in lower-case hexadecimal, as a signature line wants them.
inline std::string hex_of(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The value of the last line of text that begins with series and a blank
// (a sample of Prometheus's text format), or "none".
inline std::string value_of(const std::string& text, const std::string& series) {
    std::string found = "none";
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (line.compare(0, series.size() + 1, series + " ") == 0) found = line.substr(series.size() + 1);
    }
    return found;
}

}  // namespace e2e
