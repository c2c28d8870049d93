// cadnq: says whether a scan is due, without running anything.
#pragma once

namespace cadnq {

[[noreturn]] void run(int argc, char** argv);

}  // namespace cadnq
