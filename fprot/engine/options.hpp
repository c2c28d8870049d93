// The engine process's words: fprot-engine --database=PATH --threads=N
// --max-filesize=BYTES --max-scansize=BYTES --max-recursion=N --max-files=N,
// with its socket pair as descriptor 3. An empty database is ClamAV's own.
// With --describe it only says what the database is, and ends.
#pragma once

#include <optional>
#include <string>

namespace fprot::engine {

struct options {
    std::string database;
    long long threads = 1;
    long long max_filesize = 0;
    long long max_scansize = 0;
    long long max_recursion = 0;
    long long max_files = 0;
    long long max_scantime = 0;  // milliseconds
    long long max_memory = 0;    // bytes; 0: no bound
    bool describe = false;
};

std::optional<options> read_options(int argc, char** argv);

}  // namespace fprot::engine
