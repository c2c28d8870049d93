/*
 * Opens a file and compares it with what the walk recorded; a failed open is passed on with its
 * own reason.
 */
#include "fprot/open_as_walked.hpp"

namespace fprot {

result<host::opened_file> open_as_walked(const host::walked_file& f) {
    result<host::opened_file> opened = host::open_walked(f);
    if (opened &&
        (!opened->facts.regular || opened->facts.device != f.seen.device || opened->facts.inode != f.seen.inode))
        return failed("it was replaced during the scan");
    return opened;
}

}  // namespace fprot
