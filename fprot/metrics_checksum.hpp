// The checksum fprot.prom begins with: a comment line, which the text format
// lets every reader pass over, holding the XXH3-64 digest of every byte
// after it, so that a file cut short at a line end, or with a value changed,
// shows as damaged to the front end and to cadensav-metrics. A file without
// the line is one an older front end wrote, read as it stands.
#pragma once

#include <string>
#include <string_view>

namespace fprot::metrics {

// The text with its checksum line before it.
std::string with_checksum(std::string_view text);

// Why the text is not as it was written: empty when it is, or when it
// carries no checksum.
std::string checksum_damage(std::string_view text);

}  // namespace fprot::metrics
