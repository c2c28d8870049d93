// F-PROT, the front end: the one place its run ends the process.
#include <new>

#include "fprot/host.hpp"
#include "fprot/report_line.hpp"
#include "fprot/run.hpp"
#include "platform/dos.hpp"

namespace {

constexpr int errorlevel_not_as_asked = 1;
constexpr int errorlevel_out_of_memory = 7;

// The build has no exceptions: an allocation that fails can only end here.
[[noreturn]] void out_of_memory() {
    dos::write_stdout("F-PROT: out of memory.\n");
    dos::end_process(errorlevel_out_of_memory);
}

int start_and_scan(int argc, char** argv) {
    const std::string why = dos::start(argc, argv);
    if (!why.empty()) {
        dos::write_stdout(fprot::report_line{}.text("F-PROT: ").host_text(why).shown + "\n");
        return errorlevel_not_as_asked;
    }
    fprot::host::watch_termination();
    return fprot::run_scan(dos::texts_of(dos::command_words()), fprot::host::read_settings());
}

}  // namespace

int main(int argc, char** argv) {
    std::set_new_handler(out_of_memory);
    dos::end_process(start_and_scan(argc, argv));
}
