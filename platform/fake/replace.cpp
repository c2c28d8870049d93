// Writing a file anew on the fake machine: the shared sequence over steps
// that act on the files in memory, each step a call a fault can be planted in.
// The file beside takes the old one's owner and attributes before it is
// renamed over it; the in-place write holds the whole old content.
#include <string>

#include "platform/fake/state.hpp"
#include "platform/replace_sequence.hpp"

namespace dos::fake {
namespace {

class fake_steps final : public replacing::host_steps {
public:
    explicit fake_steps(std::string_view path) : key_(key_of(path)) {}

    replacing::target look() override {
        using replacing::target;
        if (!key_) return target::unreachable;
        if (const node* found = node_at(*key_)) {
            if (found->what == node::kind::folder || (found->file.attributes & read_only) != 0) return target::refused;
            if (found->what == node::kind::device) return target::device;
            existing_ = true;
            return target::existing;
        }
        const node* folder = node_at(folder_of(*key_));
        return folder != nullptr && folder->what == node::kind::folder ? target::absent : target::unreachable;
    }

    bool write_to_device(const void*, std::size_t) override { return !fails_now(call::write); }

    bool make_beside() override {
        if (fails_now(call::create)) return false;
        machine& m = the_machine();
        const std::string folder = folder_of(*key_);
        do {
            beside_ = folder + (folder.back() == '\\' ? "" : "\\") + "~NEW" + std::to_string(++m.new_files) + ".TMP";
        } while (node_at(beside_) != nullptr);
        m.nodes[beside_] = node{node::kind::file, {{}, 0, 0}};
        return true;
    }
    bool write_beside(const void* data, std::size_t size) override { return write_at(beside_, data, size); }
    bool keep_marks_beside() override {
        if (!existing_) return true;
        if (fails_now(call::set_attributes)) return false;
        node_at(beside_)->file.owner = node_at(*key_)->file.owner;
        node_at(beside_)->file.attributes = node_at(*key_)->file.attributes;
        return true;
    }
    bool sync_beside() override { return !fails_now(call::sync); }
    replacing::step place_beside() override {
        if (fails_now(call::rename)) return replacing::step::cannot;
        machine& m = the_machine();
        m.nodes[*key_] = m.nodes[beside_];
        m.nodes.erase(beside_);
        beside_.clear();
        return replacing::step::done;
    }
    void keep_marks_placed() override {}
    bool sync_folder() override { return !fails_now(call::sync); }
    void discard_beside() override {
        if (!beside_.empty() && !fails_now(call::remove)) the_machine().nodes.erase(beside_);
        beside_.clear();
    }

    // Only a file that exists.
    bool open_in_place() override { return existing_; }
    std::optional<std::string> read_old() override {
        if (fails_now(call::read)) return std::nullopt;
        return node_at(*key_)->file.bytes;
    }
    bool write_from_start(const void* data, std::size_t size) override { return write_at(*key_, data, size); }
    bool cut(std::uint64_t length) override {
        if (fails_now(call::cut)) return false;
        std::string& bytes = node_at(*key_)->file.bytes;
        if (bytes.size() > length) bytes.resize(static_cast<std::size_t>(length));
        return true;
    }
    bool sync_in_place() override { return !fails_now(call::sync); }
    void close_in_place() override {}

private:
    // From the start of the file; a write planted to fail writes its first bytes.
    static bool write_at(const std::string& key, const void* data, std::size_t size) {
        std::string& bytes = node_at(key)->file.bytes;
        if (!fails_now(call::write)) {
            write_into(bytes, 0, data, size);
            return true;
        }
        write_into(bytes, 0, data, std::min(size, fault_bytes(call::write)));
        return false;
    }

    std::optional<std::string> key_;
    bool existing_ = false;
    std::string beside_;
};

}  // namespace
}  // namespace dos::fake

namespace dos {

bool replace_file(std::string_view path, const void* data, std::size_t size) {
    fake::fake_steps steps(path);
    return replacing::replace(steps, data, size);
}

}  // namespace dos
