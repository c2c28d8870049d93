// Date and time from the system clock (local time), delays and the speaker.
// Beep plays a tone for a given time and returns when it is over: a tone that
// is switched on sounds through the delays that follow, until switched off.
#include "platform/dos.hpp"
#include "platform/win32/host.hpp"

namespace dos {
namespace {

int tone_hz = 0;  // the tone switched on, 0 for none

}  // namespace

date get_date() {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay};
}

time_of_day get_time() {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    return {t.wHour, t.wMinute, t.wSecond > 59 ? 59 : t.wSecond};
}

void delay_ms(int milliseconds) {
    if (milliseconds <= 0) return;
    const ULONGLONG start = ::GetTickCount64();
    // Where the system has no tone to give (no speaker, Wine), Beep returns at
    // once: the delay is still kept.
    if (tone_hz >= 37 && tone_hz <= 32767) ::Beep(static_cast<DWORD>(tone_hz), static_cast<DWORD>(milliseconds));
    const ULONGLONG spent = ::GetTickCount64() - start;
    if (spent < static_cast<ULONGLONG>(milliseconds)) ::Sleep(static_cast<DWORD>(milliseconds - spent));
}

void sound_on(int frequency_hz) { tone_hz = frequency_hz; }

void sound_off() { tone_hz = 0; }

}  // namespace dos

namespace dos::host {

void silence_speaker() { sound_off(); }

}  // namespace dos::host
