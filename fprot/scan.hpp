// The F-PROT front end: scans the DOS paths and drives it is given with
// ClamAV and answers with F-PROT's errorlevels, for the scheduler's panels.
#pragma once

namespace fprot {

[[noreturn]] void run(int argc, char** argv);

}  // namespace fprot
