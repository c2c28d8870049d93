// What the engine says of one file: ClamAV's result texts, the same from the
// command-line scanner ("PATH: RESULT") and from the daemon ("ID: fd[N]: RESULT").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fprot {

struct verdict {
    enum class kind {
        clean,
        found,
        error,
        unreadable,  // the running user may not read it
        not_whole,   // content past one of the engine's limits was not scanned
    };
    kind what = kind::clean;
    std::string detail;  // the signature's name, what went wrong, or (not_whole) which limit: "file size"
};

// "OK" and "Empty file" are clean, "NAME FOUND" a finding, "Access denied"
// (the scanner could not read the file as the user) unreadable, anything else
// an error.
verdict read_result(std::string_view result);

// A result that says the engine ran out of memory.
bool says_out_of_memory(std::string_view text);

// A daemon reply in a session: its request number and its result text.
struct session_reply {
    long id = 0;
    std::string result;
};
std::optional<session_reply> read_session_reply(std::string_view reply);

}  // namespace fprot
