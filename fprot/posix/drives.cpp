// The drives as the platform maps them (platform/host_paths.hpp), for the
// names the front end shows and the report it writes.
#include <cstring>

#include "fprot/host.hpp"
#include "platform/host_paths.hpp"

namespace fprot::host {

std::vector<std::string> drive_folders() {
    std::vector<std::string> folders;
    for (const auto& folder : dos::host_paths::drive_folders()) folders.push_back(folder.host_path);
    return folders;
}

std::optional<std::string> shown_name(const std::string& host_path) { return dos::host_paths::dos_path_of(host_path); }

// A path that lies on no drive gives nullopt; otherwise the drive and the list of names are
// carried over, the names moved rather than copied.
std::optional<exact_name> exact_name_of(const std::string& host_path) {
    auto on_drive = dos::host_paths::exact_dos_path_of(host_path);
    if (!on_drive) return std::nullopt;
    return exact_name{on_drive->drive, std::move(on_drive->names)};
}

bool output_is_terminal() { return dos::host_paths::stdout_is_terminal(); }

// Turns the outcome of creating the report into a handle or a failure. Refusals with a kind of
// their own carry no text, so a caller tells them apart by kind alone.
result<handle> open_report(std::string_view dos_path) {
    using refusal = dos::host_paths::report_file::refusal;
    const dos::host_paths::report_file opened = dos::host_paths::create_report_file(dos_path);
    switch (opened.why) {
        case refusal::none:
            // The open descriptor passes to the returned handle, which the caller then owns.
            return handle(opened.fd);
        case refusal::no_such_place:
            return failed(failure::kind::absent, {});
        case refusal::unreachable:
            return failed(failure::kind::denied, {});
        case refusal::not_a_file:
            return failed(failure::kind::not_a_file, {});
        case refusal::not_trusted:
            return failed(failure::kind::not_trusted, {});
        // This leaves the switch for the return below, where the saved error number becomes the
        // failure's text, ENOSPC for example as "No space left on device".
        case refusal::host_error:
            break;
    }
    return failed(std::strerror(opened.error));
}

}  // namespace fprot::host
