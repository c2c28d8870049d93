// What the engine process writes to its standard error, passed on to the
// front end's as lines of its own: each bounded in length, named as the
// engine's, with every byte but printable ASCII shown as '?' (a control
// byte, and a C1 control in UTF-8, would be taken by root's terminal), so
// that an engine that parses hostile content cannot forge or clear lines
// on root's terminal or in its log.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace fprot {

class engine_error_lines {
public:
    static constexpr std::size_t max_line = 300;  // bytes of one line kept; the rest is cut
    using on_line = std::function<void(const std::string& line)>;

    explicit engine_error_lines(on_line said) : said_(std::move(said)) {}

    // Bytes as they came: each whole line said at its end.
    void take(std::string_view bytes);
    // The engine is gone: a last line without its end said too.
    void end();

private:
    void say();

    on_line said_;
    std::string line_;
    bool cut_ = false;
};

}  // namespace fprot
