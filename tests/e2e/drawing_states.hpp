// The drawing states a scanner may leave the terminal in: the bytes it writes
// as it ends, and what they leave.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct drawing_state {
    const char* name;
    std::string leaves;
};

inline const std::vector<drawing_state>& drawing_states_a_scanner_may_leave() {
    static const std::vector<drawing_state> states = {
        {"line-drawing character set", "\x1b(0"},
        {"line-drawing set in G1, shifted out", "\x1b)0\x0e"},
        {"insert mode", "\x1b[4h"},
        {"origin mode in a small scroll region", "\x1b[5;10r\x1b[?6h"},
        {"cursor hidden, bold underlined reverse", "\x1b[?25l\x1b[1;4;7m"},
        {"autowrap off", "\x1b[?7l"},
    };
    return states;
}

}  // namespace e2e
