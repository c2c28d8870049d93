// The system log on Windows: the Application event log, under the ident as
// its source. A log that cannot be reached loses the entry.
#include "platform/dos.hpp"
#include "platform/win32/host.hpp"

namespace dos {

void system_log(std::string_view ident, log_priority priority, std::string_view text) {
    const HANDLE source = ::RegisterEventSourceW(nullptr, host::wide(ident).c_str());
    if (source == nullptr) return;
    WORD type = EVENTLOG_INFORMATION_TYPE;
    switch (priority) {
        case log_priority::alert:
        case log_priority::err:
            type = EVENTLOG_ERROR_TYPE;
            break;
        case log_priority::warning:
            type = EVENTLOG_WARNING_TYPE;
            break;
        case log_priority::info:
            break;
    }
    const std::wstring message = host::wide(text);
    const wchar_t* strings[] = {message.c_str()};
    ::ReportEventW(source, type, 0, static_cast<DWORD>(priority), nullptr, 1, 0, strings, nullptr);
    ::DeregisterEventSource(source);
}

}  // namespace dos
