// The self-integrity check of the program's own file.
#pragma once

#include <string_view>

namespace cadensav {

enum class integrity { intact, cannot_open, modified };

// Reads the file through the platform and compares it with its trailer.
integrity check_program_file(std::string_view dos_path);

}  // namespace cadensav
