// How every call of the front end's host, and every step of the front end
// that can fail, says how it went: a result holds what was asked for, or the
// failure, with what kind it is and why in the user's words.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace fprot {

struct failure {
    enum class kind {
        error,        // anything else: why says it
        absent,       // nothing of that name, or no such place
        denied,       // the running user may not
        link,         // a name the host would have followed as a link
        not_a_file,   // a folder, a device, a pipe or a socket where a file was wanted
        not_trusted,  // another user's, or one others may change, where only the user's own may be
        lost,         // the engine went away, or stopped answering
        ended,        // a termination request came
    };
    kind what = kind::error;
    std::string why;  // the host's own words (strerror), or the front end's
};

inline failure failed(failure::kind what, std::string why) { return {what, std::move(why)}; }
inline failure failed(std::string why) { return {failure::kind::error, std::move(why)}; }

template <class T = void>
class result {
public:
    result(T value) : held_(std::move(value)) {}
    result(failure f) : held_(std::move(f)) {}

    bool ok() const { return held_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(held_); }
    const T& value() const { return std::get<0>(held_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const failure& fault() const { return std::get<1>(held_); }
    const std::string& why() const { return fault().why; }
    bool is(failure::kind k) const { return !ok() && fault().what == k; }

private:
    std::variant<T, failure> held_;
};

template <>
class result<void> {
public:
    result() = default;
    result(failure f) : fault_(std::move(f)) {}

    bool ok() const { return !fault_; }
    explicit operator bool() const { return ok(); }
    const failure& fault() const { return *fault_; }
    const std::string& why() const { return fault().why; }
    bool is(failure::kind k) const { return !ok() && fault().what == k; }

private:
    std::optional<failure> fault_;
};

}  // namespace fprot
