#include "platform/stream_form.hpp"

namespace dos::stream_form {

void note(stream_line& line, std::string_view text) {
    if (!text.empty()) line.open = text.back() != '\n';
}

std::string_view line_end_for_move(stream_line& line, int from_row, int to_row) {
    if (from_row == to_row || !line.open) return {};
    line.open = false;
    return "\n";
}

}  // namespace dos::stream_form
