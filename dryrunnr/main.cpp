// The checkout program: stands in for the scanner. It shows the command line it
// was given and returns the errorlevel the user types, so that every screen and
// action of the scheduler can be tried without a scan.
#include <string>

#include "platform/dos.hpp"

namespace {

// 0 to 255 written in decimal, blanks around allowed; -1 for anything else.
int parse_errorlevel(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty() || text.size() > 3) return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value <= 255 ? value : -1;
}

}  // namespace

int main(int argc, char** argv) {
    dos::start(argc, argv);  // the checkout program needs no drive of its own
    const std::vector<std::string> words = dos::texts_of(dos::command_words());
    std::string tail;
    for (std::size_t i = 1; i < words.size(); ++i) tail += " " + words[i];
    dos::write_stderr("\nDRYRUNNR  checkout program  4.00\n\n");
    dos::write_stderr("Command line received:" + tail + "\n\n");
    for (;;) {
        dos::write_stderr("Errorlevel to return (0 to 255): ");
        std::string line;
        if (!dos::read_line(line)) {
            dos::write_stderr("\n");
            dos::end_process(0);
        }
        const int errorlevel = parse_errorlevel(line);
        if (errorlevel >= 0) dos::end_process(errorlevel);
        dos::write_stderr("Please type a number from 0 to 255.\n");
    }
}
