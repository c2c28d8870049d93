// Date and time from the host clock (local time, through the C library so that
// tests can set it), delays and the speaker.
#include <errno.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "platform/dos.hpp"
#include "platform/posix/host.hpp"

namespace dos {
namespace {

constexpr long timer_clock_hz = 1193181;
bool console_speaker_on = false;

tm local_now() {
    const time_t now = ::time(nullptr);
    tm t{};
    ::localtime_r(&now, &t);
    return t;
}

}  // namespace

date get_date() {
    const tm t = local_now();
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

time_of_day get_time() {
    const tm t = local_now();
    return {t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec};
}

// A sleep that a termination request breaks off (the handler interrupts it).
void delay_ms(int milliseconds) {
    timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    host::watch_termination_requests();
    host::end_if_termination_requested();
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) host::end_if_termination_requested();
}

// The Linux console's own speaker where the terminal is a console, the
// terminal's bell elsewhere.
void sound_on(int frequency_hz) {
    const int fd = host::console_terminal();
    if (fd < 0 || frequency_hz <= 0) return;
    if (::ioctl(fd, KIOCSOUND, static_cast<int>(timer_clock_hz / frequency_hz)) == 0) {
        console_speaker_on = true;
        return;
    }
    (void)::write(fd, "\a", 1);
}

void sound_off() {
    if (!console_speaker_on) return;
    ::ioctl(host::console_terminal(), KIOCSOUND, 0);
    console_speaker_on = false;
}

}  // namespace dos

namespace dos::host {

// A tone must not outlive the process, however it ends.
void silence_speaker() { sound_off(); }

}  // namespace dos::host
