#include "fprot/wrapped_text.hpp"

namespace fprot {

std::string wrapped(std::string_view text, std::size_t columns) {
    std::string out(text);
    std::size_t line_start = 0;
    while (out.size() - line_start > columns) {
        // The last blank that leaves the line within its columns, else the first one after them.
        std::size_t blank = out.rfind(' ', line_start + columns);
        if (blank == std::string::npos || blank < line_start) blank = out.find(' ', line_start + columns);
        if (blank == std::string::npos) break;
        out[blank] = '\n';
        line_start = blank + 1;
    }
    return out;
}

}  // namespace fprot
