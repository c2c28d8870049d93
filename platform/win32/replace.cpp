// Writing a file anew so that a reader sees the whole old content or the
// whole new one: the new content goes into a hidden file beside it, which
// then replaces it (keeping its attributes, security and creation time) or,
// for a new file, takes its name. Where that cannot be done (a folder that may
// not be written in, a file held open without delete sharing) the file is
// written in place, the old bytes put back should that fail; a file that does
// not exist yet is made there.
#include <string>
#include <utility>

#include "platform/dos.hpp"
#include "platform/replace_sequence.hpp"
#include "platform/win32/host.hpp"

namespace dos::host {
namespace {

bool write_whole(HANDLE h, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD n = 0;
        if (!::WriteFile(h, p, static_cast<DWORD>(size), &n, nullptr) || n == 0) return false;
        p += n;
        size -= n;
    }
    return true;
}

// "C:\WORK\.F-PROT.!LG.new-1234" beside "C:\WORK\F-PROT.!LG".
std::wstring beside(const std::wstring& target) {
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::size_t name_at = slash == std::wstring::npos ? 0 : slash + 1;
    return target.substr(0, name_at) + L"." + target.substr(name_at) + L".new-" +
           std::to_wstring(::GetCurrentProcessId());
}

// The largest file whose old bytes are held to be put back; a larger one is
// still written in place, with nothing to put back.
constexpr LONGLONG largest_kept = LONGLONG{1} << 20;

bool move_to(HANDLE h, std::uint64_t offset) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) != 0;
}

class win32_steps final : public replacing::host_steps {
public:
    explicit win32_steps(std::wstring target) : target_(std::move(target)) {}
    ~win32_steps() {
        discard_beside();
        close_in_place();
    }

    replacing::target look() override {
        using replacing::target;
        if (target_.empty()) return target::unreachable;
        attributes_ = ::GetFileAttributesW(target_.c_str());
        if (attributes_ == INVALID_FILE_ATTRIBUTES) return target::absent;
        // Read-only holds for every user alike; a folder is no file.
        if ((attributes_ & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) return target::refused;
        return is_disk_file(target_) ? target::existing : target::device;
    }

    // A device (NUL) is simply written to.
    bool write_to_device(const void* data, std::size_t size) override {
        const HANDLE h = ::CreateFileW(target_.c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool ok = write_whole(h, data, size);
        ::CloseHandle(h);
        return ok;
    }

    bool make_beside() override {
        temporary_ = beside(target_);
        made_ =
            ::CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (made_ != INVALID_HANDLE_VALUE) return true;
        temporary_.clear();
        return false;
    }
    bool write_beside(const void* data, std::size_t size) override { return write_whole(made_, data, size); }
    // The attributes follow the replacing, which keeps the rest.
    bool keep_marks_beside() override { return true; }
    bool sync_beside() override {
        const bool flushed = ::FlushFileBuffers(made_) != 0;
        close_beside();
        return flushed;
    }
    // The file keeps its attributes (hidden, system, archive) as well; a new
    // one has none. The way is closed should either fail.
    replacing::step place_beside() override {
        bool placed;
        if (attributes_ != INVALID_FILE_ATTRIBUTES) {
            placed = ::ReplaceFileW(target_.c_str(), temporary_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                    nullptr, nullptr) != 0 &&
                     ::SetFileAttributesW(target_.c_str(), attributes_ == 0 ? FILE_ATTRIBUTE_NORMAL : attributes_) != 0;
        } else {
            placed = ::MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH) != 0 &&
                     ::SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
        }
        if (!placed) return replacing::step::cannot;
        temporary_.clear();
        return replacing::step::done;
    }
    void keep_marks_placed() override {}
    // Windows has no call that puts a folder on the disk.
    bool sync_folder() override { return true; }
    void discard_beside() override {
        close_beside();
        if (!temporary_.empty()) ::DeleteFileW(temporary_.c_str());
        temporary_.clear();
    }

    // A file that does not exist yet is made here.
    bool open_in_place() override {
        in_place_ = ::CreateFileW(target_.c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        return in_place_ != INVALID_HANDLE_VALUE;
    }
    std::optional<std::string> read_old() override {
        std::string old;
        LARGE_INTEGER length{};
        if (::GetFileSizeEx(in_place_, &length) && length.QuadPart > 0 && length.QuadPart < largest_kept) {
            old.resize(static_cast<std::size_t>(length.QuadPart));
            DWORD n = 0;
            if (!::ReadFile(in_place_, old.data(), static_cast<DWORD>(old.size()), &n, nullptr)) n = 0;
            old.resize(n);
        }
        return old;
    }
    bool write_from_start(const void* data, std::size_t size) override {
        return move_to(in_place_, 0) && write_whole(in_place_, data, size);
    }
    bool cut(std::uint64_t length) override { return move_to(in_place_, length) && ::SetEndOfFile(in_place_) != 0; }
    bool sync_in_place() override { return true; }
    void close_in_place() override {
        if (in_place_ != INVALID_HANDLE_VALUE) ::CloseHandle(in_place_);
        in_place_ = INVALID_HANDLE_VALUE;
    }

private:
    void close_beside() {
        if (made_ != INVALID_HANDLE_VALUE) ::CloseHandle(made_);
        made_ = INVALID_HANDLE_VALUE;
    }

    std::wstring target_;
    DWORD attributes_ = INVALID_FILE_ATTRIBUTES;  // as found; INVALID_FILE_ATTRIBUTES for a new file
    std::wstring temporary_;
    HANDLE made_ = INVALID_HANDLE_VALUE;
    HANDLE in_place_ = INVALID_HANDLE_VALUE;
};

}  // namespace
}  // namespace dos::host

namespace dos {

bool replace_file(std::string_view path, const void* data, std::size_t size) {
    const std::wstring target = host::system_path_of(path);
    // Under the run lock of the log: the files of runs killed while they wrote it anew.
    if (const std::optional<FILETIME> asked = host::run_lock_asked_at(path); asked && !target.empty())
        host::remove_left_temporaries(target, *asked);
    host::win32_steps steps(target);
    return replacing::replace(steps, data, size);
}

}  // namespace dos
