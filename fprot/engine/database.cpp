#include "fprot/engine/database.hpp"

#include <clamav.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "fprot/engine/file_scan.hpp"

namespace fprot::engine {
namespace {

// LibClamAV's error lines, never written out: one said during a scan goes to
// that scan's record, and makes the file not scanned; the first one said
// outside any scan is kept for a load that fails. Its warnings are about
// content it went past (a damaged header, an odd section) and change nothing.
std::mutex messages_lock;
std::string first_error;

void keep_message(enum cl_msg severity, const char* /*full*/, const char* message, void* context) {
    if (severity != CL_MSG_ERROR || message == nullptr) return;
    if (scan_record* scan = scan_of(context)) {
        if (scan->failure.empty()) scan->failure = failure_text(message);
        return;
    }
    std::lock_guard<std::mutex> hold(messages_lock);
    if (first_error.empty()) first_error = failure_text(message);
}

// Every name the engine alerts on during one scan, to the scan's own record.
void keep_finding(int /*fd*/, const char* name, void* context) {
    if (name != nullptr && context != nullptr) static_cast<scan_record*>(context)->findings.push_back(name);
}

// What the user needs to know of a database that is not there: for ClamAV's
// own folder, what fills it.
std::string with_filler(const std::string& path, std::string why) {
    if (path == cl_retdbdir()) why += "; freshclam fills that folder";
    return why;
}

}  // namespace

std::string database_path(const std::string& database) {
    return database.empty() ? std::string(cl_retdbdir()) : database;
}

result<std::string> enter_database_folder(const std::string& database) {
    const std::string path = database_path(database);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return failed(with_filler(path, path + ": " + std::strerror(errno)));
    std::string folder = path, name = ".";
    if (!S_ISDIR(st.st_mode)) {
        const std::size_t slash = path.rfind('/');
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    if (::chdir(folder.c_str()) != 0) return failed(folder + ": " + std::strerror(errno));
    return name;
}

result<cl_engine*> load_engine(const std::string& name, const std::string& path, const limits& l) {
    cl_set_clcb_msg(keep_message);
    const std::string folder = temporary_folder();
    cl_engine* engine = nullptr;
    cl_error_t status = cl_init(CL_INIT_DEFAULT);
    if (status == CL_SUCCESS && (engine = cl_engine_new()) == nullptr) status = CL_EMEM;
    if (engine != nullptr) cl_engine_set_clcb_virus_found(engine, keep_finding);
    // What libclamav unpacks goes to the folder the front end made for the run.
    if (status == CL_SUCCESS) status = cl_engine_set_str(engine, CL_ENGINE_TMPDIR, folder.c_str());
    const struct {
        cl_engine_field field;
        long long value;
    } settings[] = {{CL_ENGINE_MAX_FILESIZE, l.max_filesize},
                    {CL_ENGINE_MAX_SCANSIZE, l.max_scansize},
                    {CL_ENGINE_MAX_RECURSION, l.max_recursion},
                    {CL_ENGINE_MAX_FILES, l.max_files},
                    {CL_ENGINE_MAX_SCANTIME, l.max_scantime}};
    for (const auto& s : settings)
        if (status == CL_SUCCESS && s.value > 0) status = cl_engine_set_num(engine, s.field, s.value);
    // Read with the rights the engine scans with, never root's.
    if (status == CL_SUCCESS && ::access(name.c_str(), R_OK) != 0) {
        const int error = errno;
        const passwd* self = ::getpwuid(::geteuid());
        cl_engine_free(engine);
        return failed(std::string("user ") + (self != nullptr ? self->pw_name : std::to_string(::geteuid())) +
                      " may not read the database: " + std::strerror(error));
    }
    std::string why;
    unsigned int signatures = 0;
    if (status == CL_SUCCESS) status = cl_load(name.c_str(), engine, &signatures, CL_DB_STDOPT);
    if (status == CL_SUCCESS && signatures == 0) {
        why = "the database holds no signatures";
    } else if (status == CL_SUCCESS && (status = cl_engine_compile(engine)) == CL_SUCCESS) {
        return engine;
    }
    if (why.empty()) {
        std::lock_guard<std::mutex> hold(messages_lock);
        why = first_error.empty() ? std::string(cl_strerror(status)) : first_error;
        // libclamav names the folder as entered, ".".
        if (why.find("No supported database files found") != std::string::npos)
            why = with_filler(path, "no database files in " + path);
    }
    if (engine != nullptr) cl_engine_free(engine);
    return failed(why);
}

}  // namespace fprot::engine
