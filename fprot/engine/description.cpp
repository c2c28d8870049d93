/*
 * Describes a database by its signature count and its highest version, reading headers instead of
 * loading an engine. The count must succeed, or the whole description fails; the headers are then
 * gone through one by one.
 */
#include "fprot/engine/description.hpp"

#include <clamav.h>
#include <dirent.h>

#include <memory>
#include <string_view>
#include <vector>

namespace fprot::engine {
namespace {

// The files whose 512-byte header carries a version and a build time.
bool has_header(std::string_view name) {
    // The name must be longer than its ending, so a file called just ".cvd" is not taken.
    for (std::string_view end : {".cvd", ".cld", ".cud"})
        if (name.size() > end.size() && name.substr(name.size() - end.size()) == end) return true;
    return false;
}

std::vector<std::string> headed_files(const std::string& name) {
    if (name != ".") return has_header(name) ? std::vector<std::string>{name} : std::vector<std::string>{};
    std::vector<std::string> files;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir("."), ::closedir);
    if (folder == nullptr) return files;
    while (const dirent* e = ::readdir(folder.get()))
        if (has_header(e->d_name)) files.emplace_back(e->d_name);
    return files;
}

}  // namespace

result<description> describe_database(const std::string& name) {
    description d;
    cl_error_t status = cl_init(CL_INIT_DEFAULT);
    if (status == CL_SUCCESS) status = cl_countsigs(name.c_str(), CL_COUNTSIGS_ALL, &d.signatures);
    if (status != CL_SUCCESS) return failed(cl_strerror(status));
    // The newest file's, as the engine takes it once loaded.
    for (const std::string& file : headed_files(name)) {
        cl_cvd* head = cl_cvdhead(file.c_str());
        // A header that cannot be read costs only its version: the signature count stands.
        if (head == nullptr) continue;
        // Version and build time are taken together from one file: of versions 62 and 27500, both
        // come from the second.
        if (head->version > d.version) {
            d.version = head->version;
            d.built = head->stime;
        }
        cl_cvdfree(head);
    }
    return d;
}

}  // namespace fprot::engine
