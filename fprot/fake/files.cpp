// The fake host's folders and the files in them: the cache folder, the
// memory's and the metrics' files, the report, and the one way of writing a
// file anew, through the platform's replace sequence over steps a fault can
// be planted in.
#include <algorithm>

#include "fprot/fake/state.hpp"
#include "platform/replace_sequence.hpp"

namespace fprot::fake {
namespace {

constexpr const char* cache_path = "/cache/cadensav";

failure absent() { return failed(failure::kind::absent, "No such file or directory"); }

// The inode must already be in the table: indexing with an unknown one would add an empty node and
// describe that.
result<host::open_file> opened(std::uint64_t inode, const std::string& path) {
    const file_node& node = the_host().inodes[inode];
    return host::open_file{open_handle(inode, path), !node.link, node.users_own, node.mode};
}

// Bytes into a file's content at a position; a write planted to fail writes its first bytes.
bool write_into(call kind, file_node& node, const std::string& path, std::size_t at, std::string_view bytes) {
    const planted_fault* fault = fault_now(kind, path);
    // A fault planted with 3 bytes against a write of 10 leaves the first 3 in the file and still
    // returns false, like a disk that fills up part way.
    const std::string_view written = fault != nullptr ? bytes.substr(0, std::min(bytes.size(), fault->bytes)) : bytes;
    // Grows the content but doesn't shrink it: 4 bytes written at 0 over a 10-byte file leave the
    // last 6 in place.
    if (node.bytes.size() < at + written.size()) node.bytes.resize(at + written.size());
    std::copy(written.begin(), written.end(), node.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return fault == nullptr;
}

// Works one replacement on the name table: the new content is a node of its own under the beside
// name until place_beside moves it over. Faults are looked up under the target's path, not the
// beside name, so they are planted by the name of the file being replaced.
class fake_steps final : public dos::replacing::beside_only_steps {
public:
    // With no beside name given, one is made in the target's folder: "/c/a.txt" gets
    // "/c/.a.txt.new".
    fake_steps(const std::string& path, const std::string& beside, std::uint32_t mode)
        : path_(path),
          beside_(beside.empty() ? joined(folder_of(path), "." + name_of(path) + ".new") : beside),
          mode_(mode) {}

    dos::replacing::target look() override {
        if (the_host().folders.count(path_) != 0) return dos::replacing::target::refused;
        return node_at(path_) != nullptr ? dos::replacing::target::existing : dos::replacing::target::absent;
    }
    bool make_beside() override {
        if (fails_now(call::create, path_)) return false;
        // A leftover under the beside name is no obstacle, since put_file points the name at a
        // fresh, empty node.
        put_file(beside_, {}, {mode_, true, the_host().clock_ns});
        return true;
    }
    bool write_beside(const void* data, std::size_t size) override {
        // Needs make_beside first, as node_at gives null for a missing name. Each call writes from
        // position 0, so the content has to come in one piece.
        return write_into(call::write, *node_at(beside_), path_, 0,
                          std::string_view(static_cast<const char*>(data), size));
    }
    bool keep_marks_beside() override { return true; }
    bool sync_beside() override { return !fails_now(call::sync, path_); }
    dos::replacing::step place_beside() override {
        if (fails_now(call::rename, path_)) return dos::replacing::step::cannot;
        host_state& h = the_host();
        // The target's name now leads to the beside file's inode. The old node stays in the table,
        // so a handle opened on the target before this still reads the old content.
        h.names[path_] = h.names[beside_];
        h.names.erase(beside_);
        return dos::replacing::step::done;
    }
    void keep_marks_placed() override {}
    // Counted with the syncs of the file it holds.
    bool sync_folder() override { return !fails_now(call::sync, path_); }
    void discard_beside() override { the_host().names.erase(beside_); }

private:
    std::string path_, beside_;
    std::uint32_t mode_;
};

}  // namespace

}  // namespace fprot::fake

namespace fprot::host {

using fake::the_host;

result<folder> cache_folder() {
    fake::make_folder(fake::cache_path);
    return folder{fake::open_handle(0, fake::cache_path), fake::cache_path};
}

result<folder> open_own_folder(const std::string& path) {
    if (the_host().folders.count(path) == 0) return fake::absent();
    return folder{fake::open_handle(0, path), path};
}

result<folder> open_folder(const std::string& path) { return open_own_folder(path); }

result<open_file> open_in(const folder& in, std::string_view name, opening how) {
    const std::string path = fake::joined(in.path, name);
    // Asked before the lookup, so a `before` hook can still add, remove or swap the file that the
    // lookup then finds.
    if (fake::fails_now(fake::call::open, path)) return failed("Input/output error");
    const auto at = the_host().names.find(path);
    if (at != the_host().names.end()) {
        if (the_host().inodes[at->second].link) return failed(failure::kind::link, "Too many levels of symbolic links");
        if (how == opening::append_new) return failed("File exists");
        return fake::opened(at->second, path);
    }
    if (how == opening::read) return fake::absent();
    fake::put_file(path, {}, {0600, true, the_host().clock_ns});
    return fake::opened(the_host().names[path], path);
}

result<open_file> open_path(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Splits at the last slash. For "/a" the folder part is empty, and joined puts the slash back.
    return open_in(folder{handle(), path.substr(0, slash)}, path.substr(slash + 1), opening::read);
}

result<std::string> read_whole(const handle& file, std::size_t limit) {
    const fake::file_node* node = fake::node_of(file);
    if (node == nullptr || fake::fails_now(fake::call::read, fake::object_of(file)->path))
        return failed("Input/output error");
    // One byte beyond the limit is kept, so a caller can tell a file at the limit from a longer
    // one: with limit 4, a 4-byte file gives 4 bytes and a 10-byte file 5.
    return node->bytes.substr(0, limit + 1);
}

result<void> append(const handle& file, std::string_view bytes) {
    fake::file_node* node = fake::node_of(file);
    if (node == nullptr) return failed("Bad file descriptor");
    if (fake::write_into(fake::call::append, *node, fake::object_of(file)->path, node->bytes.size(), bytes)) return {};
    return failed("No space left on device");
}

result<void> sync(const handle& file) {
    if (fake::node_of(file) == nullptr || fake::fails_now(fake::call::sync, fake::object_of(file)->path))
        return failed("Input/output error");
    return {};
}

result<void> cut(const handle& file, std::uint64_t length) {
    fake::file_node* node = fake::node_of(file);
    if (node == nullptr || fake::fails_now(fake::call::cut, fake::object_of(file)->path))
        return failed("Input/output error");
    // Can only shorten: a 10-byte file cut to 20 stays at 10.
    node->bytes.resize(std::min<std::size_t>(node->bytes.size(), length));
    return {};
}

// Nothing records a lock, so two handles can lock the same file; a refusal comes from a planted
// fault or from a handle with no file behind it.
result<void> lock(const handle& file, lock_kind) {
    if (fake::node_of(file) == nullptr || fake::fails_now(fake::call::lock, fake::object_of(file)->path))
        return failed("Resource temporarily unavailable");
    return {};
}

// Only the name goes; the node stays for handles already open on it.
void remove_in(const folder& in, std::string_view name) { the_host().names.erase(fake::joined(in.path, name)); }

result<void> write_anew(const folder& in, const new_file& file, std::string_view bytes) {
    const std::string path = fake::joined(in.path, file.name);
    // Kept empty rather than joined, because joined would return the folder with a slash after it
    // and fake_steps would take that for a given name.
    const std::string beside = file.beside.empty() ? std::string() : fake::joined(in.path, file.beside);
    fake::fake_steps steps(path, beside, file.mode);
    if (dos::replacing::replace(steps, bytes.data(), bytes.size())) return {};
    return failed(std::string(file.name) + ": Input/output error");
}

result<handle> open_report(std::string_view dos_path) {
    // Only the last name counts: "C:\logs\out.txt" becomes "/c/out.txt". Without a backslash, npos
    // + 1 wraps to 0 and the whole string is taken.
    const std::string path = "/c/" + std::string(dos_path.substr(dos_path.rfind('\\') + 1));
    if (fake::fails_now(fake::call::open, path)) return failed("Input/output error");
    fake::put_file(path, {}, {0600, true, the_host().clock_ns});
    return fake::open_handle(the_host().names[path], path);
}

}  // namespace fprot::host
