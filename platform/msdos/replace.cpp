// Writing a file anew. DOS renames only to a name that is free, so the new
// content goes to a unique file in the same folder, which gets the old
// file's attributes and is read back; then the old file is deleted and the
// new one takes its name. Where no such file can be made (a full folder) or
// given the attributes (DOSBox sets none), the file is written in place and
// its old bytes are put back when the write fails. On a full disk the write
// fails. A device is simply written to.
#include "platform/dos.hpp"
#include "platform/msdos/host.hpp"
#include "platform/replace_sequence.hpp"

namespace dos::host {
namespace {

constexpr std::uint32_t refused_bits = 0x01 | 0x10;  // read-only, directory
constexpr std::size_t max_kept = 512;                // the old bytes an in-place write can put back

std::optional<int> open_handle(std::string_view path, std::uint32_t mode) {
    const std::string name = asciiz(path);
    msdos::registers r;
    r.ax = 0x3D00 | mode;
    r.dx = address(name.data());
    msdos::dos_call(r);
    if (r.carry) return std::nullopt;
    return static_cast<int>(r.ax & 0xFFFF);
}

bool close_handle(int handle) {
    msdos::registers r;
    r.ax = 0x3E00;
    r.bx = static_cast<std::uint32_t>(handle);
    msdos::dos_call(r);
    return !r.carry;
}

// Room for size bytes on the drive the path names (int 21h AH=36h); yes when
// DOS cannot tell.
bool has_room_for(std::string_view path, std::size_t size) {
    msdos::registers r;
    r.ax = 0x3600;
    r.dx = path.size() >= 2 && path[1] == ':' ? static_cast<std::uint32_t>((path[0] | 0x20) - 'a' + 1) : 0;
    msdos::dos_call(r);
    if ((r.ax & 0xFFFF) == 0xFFFF) return true;
    const std::uint32_t cluster = (r.ax & 0xFFFF) * (r.cx & 0xFFFF);
    return size == 0 || (r.bx & 0xFFFF) * cluster >= size;
}

bool is_device(int handle) {
    msdos::registers r;
    r.ax = 0x4400;
    r.bx = static_cast<std::uint32_t>(handle);
    msdos::dos_call(r);
    return !r.carry && (r.dx & 0x80) != 0;
}

bool write_all_and_close(int handle, const void* data, std::size_t size) {
    bool ok = write_handle(handle, data, size);
    ok = write_handle(handle, data, 0) && ok;  // a write of 0 bytes ends the file here
    close_handle(handle);
    return ok;
}

// A file of a unique name in the folder of path (AH=5Ah); its name in *temporary.
std::optional<int> create_beside(std::string_view path, std::string& temporary) {
    const std::size_t cut = std::string_view(path).find_last_of("\\:") + 1;
    temporary.assign(path.substr(0, cut));
    if (temporary.empty()) temporary = ".\\";
    temporary.resize(temporary.size() + 14, '\0');
    msdos::registers r;
    r.ax = 0x5A00;
    r.cx = 0;
    r.dx = address(temporary.data());
    msdos::dos_call(r);
    if (r.carry) return std::nullopt;
    const int handle = static_cast<int>(r.ax & 0xFFFF);
    // DOS wrote the name after the folder, NUL-ended; without its end, no name.
    const std::size_t end = temporary.find('\0');
    if (end == std::string::npos) {
        close_handle(handle);
        return std::nullopt;
    }
    temporary.resize(end);
    return handle;
}

bool remove(std::string_view path) {
    const std::string name = asciiz(path);
    msdos::registers r;
    r.ax = 0x4100;
    r.dx = address(name.data());
    msdos::dos_call(r);
    return !r.carry;
}

// True when the file at path holds these bytes and no more.
bool holds_exactly(std::string_view path, std::string_view bytes) {
    const auto handle = open_handle(path, 0);
    if (!handle) return false;
    std::string read(bytes.size() + 1, '\0');
    read.resize(dos::read(dos::file{*handle, 0}, read.data(), read.size()));
    close_handle(*handle);
    return read == bytes;
}

bool rename(std::string_view from, std::string_view to) {
    const std::string a = asciiz(from), b = asciiz(to);
    msdos::registers r;
    r.ax = 0x5600;
    r.dx = address(a.data());
    r.di = address(b.data());
    msdos::dos_call(r);
    return !r.carry;
}

// The steps of writing a file anew on DOS.
class msdos_steps final : public replacing::host_steps {
public:
    explicit msdos_steps(std::string_view path) : path_(path) {}
    ~msdos_steps() {
        discard_beside();
        close_in_place();
    }

    replacing::target look() override {
        using replacing::target;
        bits_ = attributes_of(path_);
        if (bits_ && (*bits_ & refused_bits) != 0) return target::refused;
        if (const auto handle = open_handle(path_, 1)) {
            if (is_device(*handle)) {
                device_ = *handle;
                return target::device;
            }
            close_handle(*handle);
        }
        // A folder that does not exist shows when the file beside cannot be made.
        return bits_ ? target::existing : target::absent;
    }
    bool write_to_device(const void* data, std::size_t size) override {
        return write_all_and_close(device_, data, size);
    }

    bool make_beside() override {
        made_ = create_beside(path_, temporary_);
        if (!made_) temporary_.clear();
        return made_.has_value();
    }
    // The file beside is written, ended and closed here: a full disk fails
    // the write (DOSBox counts bytes as written to a FAT disk without a free
    // cluster, and they land on no cluster), and a redirector's the close.
    bool write_beside(const void* data, std::size_t size) override {
        written_ = std::string_view(static_cast<const char*>(data), size);
        bool ok = has_room_for(path_, size) && write_handle(*made_, data, size);
        ok = ok && write_handle(*made_, "", 0);  // a write of 0 bytes ends the file here
        ok = close_handle(*made_) && ok;
        made_.reset();
        return ok;
    }
    // The old file's attributes, before the new one takes its name (a rename
    // keeps them). Where DOS does not set them (DOSBox sets none), the way
    // beside is closed: the bytes go in place, into the old file's entry.
    bool keep_marks_beside() override { return !bits_ || set_attributes(temporary_, *bits_); }
    // Read back before the old file goes: a DOS may count bytes as written
    // that never reach the disk.
    bool sync_beside() override { return holds_exactly(temporary_, written_); }
    // DOS renames only to a free name: the old file goes first. Once it has
    // gone, a rename that fails leaves the new content under its unique name.
    replacing::step place_beside() override {
        if (bits_ && !remove(path_)) return replacing::step::cannot;
        const bool renamed = rename(temporary_, path_);
        temporary_.clear();
        return renamed ? replacing::step::done : replacing::step::failed;
    }
    void keep_marks_placed() override {}
    // DOS has no call that puts a folder on the disk.
    bool sync_folder() override { return true; }
    void discard_beside() override {
        if (made_) close_handle(*made_);
        made_.reset();
        if (!temporary_.empty()) remove(temporary_);
        temporary_.clear();
    }

    // Only a file that exists.
    bool open_in_place() override {
        if (!bits_) return false;
        in_place_ = open_handle(path_, 2);
        return in_place_.has_value();
    }
    std::optional<std::string> read_old() override {
        std::string old(max_kept, '\0');
        old.resize(dos::read(dos::file{*in_place_, 0}, old.data(), old.size()));
        return old;
    }
    bool write_from_start(const void* data, std::size_t size) override {
        return seek_to(*in_place_, 0) && write_handle(*in_place_, data, size);
    }
    bool cut(std::uint64_t length) override {
        return seek_to(*in_place_, static_cast<std::uint32_t>(length)) && write_handle(*in_place_, "", 0);
    }
    bool sync_in_place() override { return true; }
    void close_in_place() override {
        if (in_place_) close_handle(*in_place_);
        in_place_.reset();
    }

private:
    std::string path_;
    std::optional<std::uint32_t> bits_;  // the file's attributes as found; nothing for a new file
    int device_ = -1;
    std::string temporary_;
    std::optional<int> made_;
    std::string_view written_;  // what write_beside was given
    std::optional<int> in_place_;
};

}  // namespace
}  // namespace dos::host

namespace dos {

bool replace_file(std::string_view path, const void* data, std::size_t size) {
    host::msdos_steps steps(path);
    return replacing::replace(steps, data, size);
}

}  // namespace dos
