/*
 * Scans one open file with libclamav and turns the return code and whatever the callbacks noted
 * into a single answer. scan_file keeps the record on its stack and makes it reachable in two
 * ways, as the call's context and through a thread-local pointer, so that scans on several threads
 * stay apart. failure_text rewords libclamav's messages for the user.
 */
#include "fprot/engine/file_scan.hpp"

#include <clamav.h>
#include <limits.h>
#include <unistd.h>

#include "fprot/posix/engine_messages.hpp"

namespace fprot::engine {
namespace {

namespace messages = engine_messages;

// The scan running on this thread; libclamav scans a file on the caller's
// thread alone.
thread_local scan_record* running = nullptr;

// A signature's finding wins over a heuristic one (a limit's alert among them).
std::string first_finding(const std::vector<std::string>& findings) {
    for (const std::string& f : findings)
        if (f.compare(0, 11, "Heuristics.") != 0) return f;
    return findings.empty() ? "an unnamed signature" : findings.front();
}

// Where the temporary folder lies on the host, as this process sees it.
std::string host_name_of_temporary_folder() {
    char name[PATH_MAX];
    const ssize_t n = ::readlink(temporary_folder().c_str(), name, sizeof name);
    // readlink writes no ending null, and a result that fills the buffer may be cut short, so that
    // counts as a failure too.
    return n > 0 && n < static_cast<ssize_t>(sizeof name) ? std::string(name, static_cast<std::size_t>(n))
                                                          : temporary_folder();
}

}  // namespace

std::string temporary_folder() { return "/proc/self/fd/" + std::to_string(messages::folder_fd); }

scan_record* scan_of(void* context) { return context != nullptr ? static_cast<scan_record*>(context) : running; }

std::string failure_text(const char* message) {
    static const std::string seen = temporary_folder(), host = host_name_of_temporary_folder();
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (std::size_t at = 0; (at = text.find(seen, at)) != std::string::npos;) {
        const std::size_t end = at + seen.size();
        // Were the folder descriptor 4, /proc/self/fd/42 would match as well; a digit right after
        // the match tells them apart.
        if (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            at = end;  // another descriptor's
            continue;
        }
        text.replace(at, seen.size(), host);
        // Going on past the inserted name ends the loop even where host equals seen, as it does
        // when readlink failed.
        at += host.size();
    }
    return text;
}

file_answer scan_file(int fd, const cl_engine* engine, cl_scan_options& options) {
    scan_record record;
    const char* name = nullptr;
    unsigned long scanned = 0;
    running = &record;
    const cl_error_t status = cl_scandesc_callback(fd, nullptr, &name, &scanned, engine, &options, &record);
    // The record dies with this call, so the thread's pointer must not outlive it.
    running = nullptr;
    // A finding stands even when an error was noted too; a clean status does not.
    if (status == CL_VIRUS) return {messages::found, name != nullptr ? name : first_finding(record.findings)};
    if (status == CL_CLEAN && record.failure.empty()) return {messages::clean, {}};
    return {messages::failed, record.failure.empty() ? std::string(cl_strerror(status)) : record.failure};
}

}  // namespace fprot::engine
