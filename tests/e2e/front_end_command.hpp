// How the front end's tests run it: the copy in the scratch's C:\FPROT, with
// the words the scheduler would hand on ("/COMMAND" last), the test's own
// database, and a memory of clean files of the test's own that every file
// passes by unless a test asks otherwise (as before there was one).
#pragma once

#include <string>
#include <vector>

#include "harness/harness.hpp"

namespace e2e {

inline command front_end_command(command cmd, const scratch_dir& scratch, std::vector<std::string> words) {
    cmd.program = scratch / "c/fprot/F-PROT";
    words.push_back("/COMMAND");
    cmd.args = std::move(words);
    cmd.env.set("FPROT_DATABASE", scratch / "db");
    cmd.env.set("XDG_CACHE_HOME", scratch / "cache").set("FPROT_RECHECK_DAYS", "0");
    return cmd;
}

}  // namespace e2e
