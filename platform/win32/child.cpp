// Running a program and waiting for it: CreateProcess with no shell and no
// PATH search, the command line the program's path and the command tail as
// the PC built it (one blank before each word, 126 characters at most). The
// program runs in a job that is killed when this process's handle to it goes,
// so that it never outlives the one that started it, however that ends.

#include "platform/dos.hpp"
#include "platform/dos_path.hpp"
#include "platform/win32/host.hpp"

namespace dos::host {
namespace {

constexpr std::size_t longest_command_tail = 126;
constexpr DWORD status_control_c_exit = 0xC000013A;
constexpr int ended_by_break = 1 << 8;
constexpr int ended_otherwise = 2 << 8;

bool is_plain_file(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The file run_program starts: the first of the candidates that is a file.
std::wstring program_file(std::string_view dos_path) {
    for (const std::string& candidate : path::program_file_candidates(dos_path)) {
        const std::wstring path = system_path_of(candidate);
        if (!path.empty() && is_plain_file(path)) return path;
    }
    return {};
}

// The command tail: the words after the first, each after one blank, up to
// an empty word, as on the PC, measured by their texts. A word keeps the
// characters it was typed with; one the program made is converted.
std::optional<std::wstring> command_tail(const std::vector<word>& arguments) {
    std::size_t end = 1;
    std::size_t length = 0;
    while (end < arguments.size() && !arguments[end].text.empty()) length += 1 + arguments[end++].text.size();
    if (length > longest_command_tail) return std::nullopt;
    std::wstring tail;
    for (std::size_t k = 1; k < end; ++k)
        tail += L' ' + (arguments[k].typed ? from_typed_form(*arguments[k].typed) : wide(arguments[k].text));
    return tail;
}

// A job whose processes all end when its last handle is closed: by this
// process's end at the latest.
HANDLE make_job() {
    const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

int scan_result_of(DWORD code) {
    if (code == status_control_c_exit) return ended_by_break;
    // An exception or another NTSTATUS error ended it, as a signal would.
    if ((code & 0xC0000000u) == 0xC0000000u) return ended_otherwise;
    return static_cast<int>(code & 0xFF);
}

}  // namespace
}  // namespace dos::host

namespace dos {

int run_program(std::string_view path, const std::vector<word>& arguments) {
    const std::wstring file = host::program_file(path);
    if (file.empty()) return -1;
    const auto tail = host::command_tail(arguments);
    if (!tail) return -1;
    std::wstring line = L"\"" + file + L"\"" + *tail;
    const std::wstring folder = host::current_folder();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const HANDLE job = host::make_job();
    host::before_child();
    const BOOL ok = ::CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                     folder.c_str(), &startup, &started);
    if (!ok) {
        host::after_child();
        if (job != nullptr) ::CloseHandle(job);
        return -1;
    }
    if (job != nullptr) ::AssignProcessToJobObject(job, started.hProcess);
    ::ResumeThread(started.hThread);
    ::CloseHandle(started.hThread);
    ::WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(started.hProcess, &code);
    ::CloseHandle(started.hProcess);
    // What the program left running goes with the job.
    if (job != nullptr) ::CloseHandle(job);
    host::after_child();
    return host::scan_result_of(code);
}

}  // namespace dos
