// Files the test tool leaves for the tests to read, through the DOS handle calls.
#pragma once

#include <cstddef>
#include <string>

namespace dostest {

// A DOS handle of the file, opened to read and write or created anew; -1
// when DOS refuses.
int handle_of(const std::string& name, bool create);

// The file made anew with these bytes.
void write_file(const std::string& name, const void* data, std::size_t size);
inline void write_file(const std::string& name, const std::string& text) { write_file(name, text.data(), text.size()); }

}  // namespace dostest
