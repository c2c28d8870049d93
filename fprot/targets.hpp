// The host folders and files a scan's words name, each once, nested ones
// dropped: /HARD's drives and the targets named (the current directory
// when none is). Names that lead nowhere, or onto a file system the walk
// passes over, are said and counted as errors.
#pragma once

#include <string>
#include <vector>

#include "fprot/host.hpp"
#include "fprot/outcome.hpp"
#include "fprot/output.hpp"
#include "fprot/request.hpp"

namespace fprot {

std::vector<std::string> tops_of(const request& r, host::file_systems& systems, tally& t, output& out);

}  // namespace fprot
