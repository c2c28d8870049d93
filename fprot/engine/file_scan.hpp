// The scan of one file handed over, and what libclamav said while it ran.
// libclamav can fail inside and still return clean: a scan folder it could
// not make, a temporary file it could not write. It says so only through its
// message callback, so an error said there during a scan makes that file
// not scanned, whatever the scan call returned.
#pragma once

#include <string>
#include <vector>

struct cl_engine;
struct cl_scan_options;

namespace fprot::engine {

// What one scan's callbacks gathered: every name the engine alerted on, and
// libclamav's first error.
struct scan_record {
    std::vector<std::string> findings;
    std::string failure;
};

// The scan a message belongs to: the one its context names, else the one
// running on this thread (libclamav reports a scan folder it could not make
// before it passes the context on); null outside any scan.
scan_record* scan_of(void* context);

// The engine's temporary folder as libclamav is told it: the folder the
// front end handed over open, by its descriptor.
std::string temporary_folder();

// libclamav's error text, as the user is to read it: the trailing line end
// gone, and the engine's temporary folder named as the host names it.
std::string failure_text(const char* message);

// The answer for one file: clean, found (and the name) or failed (and why).
struct file_answer {
    char kind;
    std::string detail;
};
file_answer scan_file(int fd, const cl_engine* engine, cl_scan_options& options);

}  // namespace fprot::engine
