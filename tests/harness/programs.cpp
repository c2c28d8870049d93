/*
 * Joins names to the folders in SUITE_BIN_DIR and SUITE_TOOLS_DIR without checking that anything
 * is there; a copy is read whole into memory, then written out as a new executable.
 */
#include "harness/programs.hpp"

#include "harness/scratch.hpp"

namespace e2e {

std::string program_path(const std::string& name) { return std::string(SUITE_BIN_DIR) + "/" + name; }

std::string tool_path(const std::string& name) { return std::string(SUITE_TOOLS_DIR) + "/" + name; }

std::string copy_program(const std::string& name, const std::string& folder, const std::string& new_name) {
    const std::string target = folder + "/" + new_name;
    write_file(target, read_file(program_path(name)), 0755);
    return target;
}

}  // namespace e2e
