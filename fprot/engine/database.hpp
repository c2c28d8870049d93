// The signature database, loaded once into a compiled engine that every
// scanning thread shares. The database's folder is entered while the process
// may still reach it; it is read only after root was given up.
#pragma once

#include <string>

#include "fprot/result.hpp"

struct cl_engine;

namespace fprot::engine {

struct limits {
    long long max_filesize, max_scansize, max_recursion, max_files, max_scantime;
};

// The database's path: ClamAV's own folder for an empty one.
std::string database_path(const std::string& database);

// Enters the folder the database is read from (the database itself when it
// is a folder, its folder when it is a file): the name to load from there.
result<std::string> enter_database_folder(const std::string& database);

// Loads and compiles the database at path, entered as name. What libclamav
// says during a scan goes to the scan_record (file_scan.hpp) its context
// points to.
result<cl_engine*> load_engine(const std::string& name, const std::string& path, const limits& l);

}  // namespace fprot::engine
