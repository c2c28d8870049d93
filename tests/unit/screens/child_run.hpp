// Runs a piece of screen code in a child process with the given keys on
// standard input and its two output streams caught in files, so what it writes
// and what it does with each key can be read back. The child has no terminal:
// direct console writes and screen clears are dropped, as with no console.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/cp437.hpp"
#include "platform/dos.hpp"

namespace screens_test {

struct child_result {
    int exit_code = -1;
    std::string out;  // code page 437, as the program wrote it
    std::string err;
};

inline std::string read_back(std::FILE* f) {
    std::string bytes;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    auto text = dos::cp437::from_utf8(bytes);
    EXPECT_TRUE(text.has_value()) << "output is not UTF-8 of code page 437 text";
    return text.value_or(bytes);
}

// body returns the child's exit code.
template <typename Body>
child_result run_in_child(std::string_view keys, Body body) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    child_result result;
    if (in == nullptr || out == nullptr || err == nullptr) {
        ADD_FAILURE() << "no temporary files";
        return result;
    }
    std::fwrite(keys.data(), 1, keys.size(), in);
    std::fflush(in);
    std::rewind(in);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();  // no controlling terminal
        // A body that never returns (a keyboard lock by mistake) fails the test
        // instead of hanging it.
        ::alarm(60);
        ::dup2(::fileno(in), 0);
        ::dup2(::fileno(out), 1);
        ::dup2(::fileno(err), 2);
        dos::end_process(body());
    }
    std::fclose(in);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << "child did not run";
    } else if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else {
        ADD_FAILURE() << "child ended by signal " << WTERMSIG(status);
    }
    result.out = read_back(out);
    result.err = read_back(err);
    return result;
}

}  // namespace screens_test
