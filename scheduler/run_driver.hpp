// The scheduler's run, from the first instruction to the end of the process.
#pragma once

namespace scheduler {

[[noreturn]] void run(int argc, char** argv);

}  // namespace scheduler
