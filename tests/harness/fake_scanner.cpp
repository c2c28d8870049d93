#include "harness/fake_scanner.hpp"

#include "harness/scratch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace e2e {

namespace {

// The text in single quotes for the shell.
std::string shell_quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A file of one line, without its line end.
std::string one_line(const std::string& path) {
    std::string line = read_file(path);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

}  // namespace

std::vector<std::string> fake_scanner::args() const { return lines_of(read_file(args_file)); }

std::string fake_scanner::cwd() const { return one_line(cwd_file); }

std::vector<int> fake_scanner::pids() const {
    std::vector<int> pids;
    for (const std::string& line : lines_of(read_file(pids_file))) pids.push_back(std::stoi(line));
    return pids;
}

std::string fake_scanner::name() const { return one_line(name_file); }

int fake_scanner::runs() const {
    const std::string record = read_file(runs_file);
    return static_cast<int>(std::count(record.begin(), record.end(), '\n'));
}

fake_scanner make_fake_scanner(const std::string& folder, const std::string& record_folder,
                               const fake_scanner_spec& spec) {
    fake_scanner scanner;
    scanner.path = folder + "/" + spec.name;
    scanner.args_file = record_folder + "/" + spec.name + ".args";
    scanner.cwd_file = record_folder + "/" + spec.name + ".cwd";
    scanner.runs_file = record_folder + "/" + spec.name + ".runs";
    scanner.name_file = record_folder + "/" + spec.name + ".name";
    scanner.pids_file = record_folder + "/" + spec.name + ".pids";
    for (const auto* file :
         {&scanner.args_file, &scanner.cwd_file, &scanner.runs_file, &scanner.pids_file, &scanner.name_file})
        write_file(*file, "", 0666);

    std::string script = "#!/bin/sh\n";
    script += "if [ $# -gt 0 ]; then printf '%s\\n' \"$@\"; fi > " + shell_quoted(scanner.args_file) + "\n";
    script += "pwd -P > " + shell_quoted(scanner.cwd_file) + "\n";
    script += "printf '%s\\n' \"$0\" > " + shell_quoted(scanner.name_file) + "\n";
    script += "echo run >> " + shell_quoted(scanner.runs_file) + "\n";
    // Under the fixed clock libfaketime gives this shell a semaphore and
    // shared memory named after its process, which it would leave behind
    // (a shell ends with _exit); the script needs neither.
    const std::string forget_clock = "rm -f /dev/shm/sem.faketime_sem_$$ /dev/shm/faketime_shm_$$";
    if (spec.signal != 0) {
        // A shell cannot undo a signal ignored at its start; env can, for the
        // shell it starts.
        const std::string sig = std::to_string(spec.signal);
        script += "exec env -u LD_PRELOAD --default-signal /bin/sh -c '" + forget_clock + "; kill -" + sig +
                  " $$; sleep 5; exit 125'\n";
    } else {
        script += forget_clock + "\n";
        if (spec.ignores_termination) script += "trap '' TERM HUP\n";
        if (spec.sleep_seconds > 0) {
            // The sleep is a process of its own, so a test sees whether all
            // that the scanner started is gone.
            script += "sleep " + std::to_string(spec.sleep_seconds) + " & sleeper=$!\n";
            script += "printf '%s\\n%s\\n' $$ $sleeper > " + shell_quoted(scanner.pids_file) + "\n";
            script += "while kill -0 $sleeper 2>/dev/null; do wait $sleeper; done\n";
        }
        if (!spec.leaves_on_terminal.empty()) {
            std::string octal;
            for (unsigned char c : spec.leaves_on_terminal) {
                char digits[8];
                std::snprintf(digits, sizeof digits, "\\%03o", c);
                octal += digits;
            }
            script += "printf '" + octal + "'\n";
        }
        script += "exit " + std::to_string(spec.exit_code) + "\n";
    }
    write_file(scanner.path, script, 0755);
    return scanner;
}

}  // namespace e2e
