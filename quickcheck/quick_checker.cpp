/*
 * Starts the platform layer, writes the banner and any start-up trouble to the error output, and
 * leaves through dos::end_process, which also restores the console.
 */
#include "quickcheck/quick_checker.hpp"

#include "platform/dos.hpp"

namespace quickcheck {

void run(int argc, char** argv) {
    const std::string why = dos::start(argc, argv);
    dos::write_stderr("\nCADNQ  Version 4.00\n");
    if (!why.empty()) {
        dos::write_stderr("CADNQ: " + why + "\n");
        dos::end_process(1);
    }
    dos::end_process(1);
}

}  // namespace quickcheck
