// The built programs of the suite.
#pragma once

#include <string>

namespace e2e {

// Host path of a built program: "cadensav", "cadnq", "dryrunnr".
std::string program_path(const std::string& name);
// Host path of a build tool (the stamp tool and the like).
std::string tool_path(const std::string& name);
// Copies the built program, bytes as they are, to folder/new_name (mode 0755); returns the new path.
std::string copy_program(const std::string& name, const std::string& folder, const std::string& new_name);

}  // namespace e2e
