// The date and time of the DOS clock, and delays counted in BIOS ticks.
#include "platform/dos.hpp"
#include "platform/msdos/host.hpp"

namespace dos {

date get_date() {
    msdos::registers r;
    r.ax = 0x2A00;
    msdos::dos_call(r);
    return {static_cast<int>(r.cx & 0xFFFF), static_cast<int>((r.dx >> 8) & 0xFF), static_cast<int>(r.dx & 0xFF)};
}

time_of_day get_time() {
    msdos::registers r;
    r.ax = 0x2C00;
    msdos::dos_call(r);
    return {static_cast<int>((r.cx >> 8) & 0xFF), static_cast<int>(r.cx & 0xFF), static_cast<int>((r.dx >> 8) & 0xFF)};
}

// The BIOS counts 1,193,182 / 65,536 (about 18.2) ticks a second at 0040:006Ch.
void delay_ms(int milliseconds) {
    if (milliseconds <= 0) return;
    const std::uint32_t ticks = (static_cast<std::uint32_t>(milliseconds) * 182 + 9999) / 10000;
    const std::uint32_t start = msdos::far_read32(0x40, 0x6C);
    while (msdos::far_read32(0x40, 0x6C) - start < ticks) asm volatile("hlt");
}

// The speaker: PIT channel 2 as a square wave at the tone, gated on through
// port 61h.
void sound_on(int frequency_hz) {
    if (frequency_hz <= 18) return;
    const std::uint32_t divisor = 1193182 / static_cast<std::uint32_t>(frequency_hz);
    msdos::port_out(0x43, 0xB6);
    msdos::port_out(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
    msdos::port_out(0x42, static_cast<std::uint8_t>((divisor >> 8) & 0xFF));
    msdos::port_out(0x61, msdos::port_in(0x61) | 0x03);
}

void sound_off() { msdos::port_out(0x61, msdos::port_in(0x61) & 0xFC); }

}  // namespace dos
