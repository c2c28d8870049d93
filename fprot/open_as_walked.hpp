// A walked file opened for the engine: the regular file the walk saw (the
// same device and inode), whatever stands at its name by then.
#pragma once

#include "fprot/host.hpp"

namespace fprot {

// open_walked, and a file that is not the one seen is "it was replaced
// during the scan".
result<host::opened_file> open_as_walked(const host::walked_file& f);

}  // namespace fprot
