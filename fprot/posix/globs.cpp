// The files a configured glob of cadensav-metrics names.
#include <glob.h>

#include <algorithm>

#include "fprot/host.hpp"

namespace fprot::host {
namespace {

bool has_wildcard(const std::string& text) { return text.find_first_of("*?[") != std::string::npos; }

// No match and a failed glob both give an empty list.
std::vector<std::string> matches(const std::string& pattern, int flags) {
    glob_t found{};
    std::vector<std::string> paths;
    if (::glob(pattern.c_str(), flags, nullptr, &found) == 0)
        for (std::size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
    ::globfree(&found);
    return paths;
}

}  // namespace

std::vector<std::string> expand_glob(const std::string& pattern) {
    const std::size_t slash = pattern.rfind('/');
    const std::string folder = pattern.substr(0, slash);
    const std::string name = pattern.substr(slash + 1);
    std::vector<std::string> paths;
    if (has_wildcard(name)) {
        paths = matches(pattern, 0);
    } else {
        const std::vector<std::string> folders =
            has_wildcard(folder) ? matches(folder, GLOB_ONLYDIR) : std::vector<std::string>{folder};
        for (const std::string& f : folders) paths.push_back(f + "/" + name);
    }
    // Adding the name can change the order the folders had: /a comes before /a-b, but /a-b/x
    // before /a/x.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace fprot::host
