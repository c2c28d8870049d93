/*
 * Brings the metrics file up to date in one turn of lock, read, merge and replace. Both entry
 * points find the folder by the same rule and read the file through the same checks. The writer
 * hands the old text and the new scan to metrics_text and gives the outcome to the host's
 * write_anew.
 */
#include "fprot/metrics_writer.hpp"

#include "fprot/host.hpp"
#include "fprot/metrics_checksum.hpp"
#include "fprot/metrics_names.hpp"

namespace fprot {
namespace {

namespace names = metrics;

const std::string file_name(names::file_name);
const std::string new_name = file_name + ".new";
// The lock needs a file of its own: fprot.prom is replaced by a rename, so a lock on it would stay
// with the old inode while the next scan locked the new one.
const std::string lock_name = file_name + ".lock";

// Keeps the kind of the failure and puts the name in front of its reason.
failure said(const std::string& what, const failure& f) { return {f.what, what + ": " + f.why}; }

result<host::folder> metrics_folder(const std::string& chosen) {
    if (chosen.empty()) return host::cache_folder();
    const std::string named = std::string(names::folder_variable) + " " + chosen;
    if (chosen[0] != '/') return failed(named + ": not an absolute path");
    result<host::folder> folder = host::open_own_folder(chosen);
    if (!folder) return said(named, folder.fault());
    return folder;
}

// The file's old text: empty when there is none, or none to trust (a link,
// no plain file, another owner's, too large).
std::string old_text(const host::folder& in) {
    const result<host::open_file> file = host::open_in(in, file_name, host::opening::read);
    if (!file || !file->regular || !file->users_own) return {};
    result<std::string> text = host::read_whole(file->fd, names::max_file_bytes);
    // A text over the limit counts as none; it is not cut to fit.
    if (!text || text->size() > names::max_file_bytes) return {};
    return std::move(text.value());
}

}  // namespace

std::string metrics_file_damage(const std::string& chosen_folder) {
    const result<host::folder> folder = metrics_folder(chosen_folder);
    // A folder that cannot be opened gives the empty answer here; write_scan_metrics reports that
    // fault.
    return folder ? names::checksum_damage(old_text(*folder)) : std::string();
}

result<void> write_scan_metrics(const scan_metrics& scan, const std::string& chosen_folder) {
    const result<host::folder> folder = metrics_folder(chosen_folder);
    if (!folder) return folder.fault();
    const result<host::open_file> lock = host::open_in(*folder, lock_name, host::opening::lock);
    if (!lock) return said(lock_name, lock.fault());
    if (!lock->regular) return failed(lock_name + ": it is no plain file");
    if (const result<void> held = host::lock(lock->fd, host::lock_kind::exclusive); !held)
        return said(lock_name, held.fault());
    // The old text is read with the lock already held: two scans that read first and locked later
    // would start from the same text, and the second rename would drop the first one's target.
    return host::write_anew(*folder, {file_name, new_name, 0644}, metrics_text(old_text(*folder), scan));
}

}  // namespace fprot
