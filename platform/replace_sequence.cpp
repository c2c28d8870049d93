// The order of the steps that write a file anew, the same for every host.
#include "platform/replace_sequence.hpp"

namespace dos::replacing {
namespace {

step beside_steps(host_steps& host, const void* data, std::size_t size) {
    if (!host.write_beside(data, size)) return step::failed;
    if (!host.keep_marks_beside()) return step::cannot;
    if (!host.sync_beside()) return step::failed;
    const step placed = host.place_beside();
    if (placed != step::done) return placed;
    host.keep_marks_placed();
    return host.sync_folder() ? step::done : step::failed;
}

step write_beside(host_steps& host, const void* data, std::size_t size) {
    if (!host.make_beside()) return step::cannot;
    const step outcome = beside_steps(host, data, size);
    host.discard_beside();
    return outcome;
}

// The new bytes over the old, the file cut to their length, and both on the
// disk; should any of that fail, the old bytes and their length back.
bool write_in_place(host_steps& host, const void* data, std::size_t size) {
    if (!host.open_in_place()) return false;
    const std::optional<std::string> old = host.read_old();
    bool written = false;
    if (old) {
        written = host.write_from_start(data, size) && host.cut(size) && host.sync_in_place();
        // Best effort: a host that refuses these too has nothing better to offer.
        if (!written && host.write_from_start(old->data(), old->size()) && host.cut(old->size()))
            (void)host.sync_in_place();
    }
    host.close_in_place();
    return written;
}

}  // namespace

bool replace(host_steps& host, const void* data, std::size_t size) {
    const target found = host.look();
    switch (found) {
        case target::refused:
        case target::unreachable:
            return false;
        case target::device:
            return host.write_to_device(data, size);
        case target::existing:
        case target::absent:
            break;
    }
    switch (write_beside(host, data, size)) {
        case step::done:
            return true;
        case step::failed:
            return false;
        case step::cannot:
            break;
    }
    return write_in_place(host, data, size);
}

}  // namespace dos::replacing
