/*
 * Opens the report once, in the constructor, and appends to it line by line. An empty file_ stands
 * for no report asked for, a refused one and one given up after a failed write alike; refusal()
 * and trouble() tell these apart.
 */
#include "fprot/report_file.hpp"

#include "fprot/host.hpp"

namespace fprot {
namespace {

std::string why_not(const failure& refused) {
    switch (refused.what) {
        case failure::kind::absent:
            return "there is no such folder, the path leads out of its drive, or the name is another user's in a "
                   "folder others may write";
        case failure::kind::denied:
            return "this user may not reach its folder";
        case failure::kind::not_a_file:
            return "it is no file";
        case failure::kind::not_trusted:
            return "it is another user's file, or has other links, in a folder others may write";
        default:
            return refused.why;
    }
}

}  // namespace

report_file::report_file(const std::string& dos_path) : dos_path_(dos_path) {
    if (dos_path.empty()) return;
    result<host::handle> opened = host::open_report(dos_path);
    if (opened)
        file_ = std::move(opened.value());
    else
        refusal_.text("F-PROT: no report is written to ").typed(dos_path).text(": " + why_not(opened.fault()) + ".");
}

void report_file::write(const report_line& line) {
    if (!file_) return;
    const result<void> written = host::append(file_, line.exact + "\n");
    if (written) return;
    // Dropping the handle makes each later write() return at its first check, so trouble_ is
    // filled once and the report never goes on after a gap.
    file_.reset();
    trouble_.text("F-PROT: the report ")
        .typed(dos_path_)
        .text(" could not be written whole: ")
        .text(written.why() + ".");
}

}  // namespace fprot
