// The scheduler's run, from the first instruction to the end of the process.
#pragma once

namespace cadensav {

[[noreturn]] void run(int argc, char** argv);

}  // namespace cadensav
