// cadnq: says whether a scan is due, without running anything.
#pragma once

namespace quickcheck {

[[noreturn]] void run(int argc, char** argv);

}  // namespace quickcheck
