// The PC as the runtime and the services reach it: software interrupts with
// their registers, memory in other segments, I/O ports.
#pragma once

#include <cstdint>

namespace msdos {

struct registers {
    std::uint32_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
    bool carry = false;  // set by a DOS call that failed; ax holds its error code
};

// int 21h with DS = ES = the data segment, so DS:DX and ES:DI point at data.
inline void dos_call(registers& r) {
    asm volatile("int $0x21"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di), "=@ccc"(r.carry)
                 :
                 : "memory", "cc");
}

// int 10h (video BIOS); some BIOSes lose BP in it.
inline void video_call(registers& r) {
    asm volatile("push %%ebp\n\tint $0x10\n\tpop %%ebp"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
                 :
                 : "memory", "cc");
}

// int 16h (keyboard BIOS); zero_flag is its "no key" answer to AH=01h.
inline bool keyboard_call(registers& r) {
    bool zero;
    asm volatile("int $0x16" : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccz"(zero) : : "memory", "cc");
    return zero;
}

inline std::uint8_t far_read8(std::uint16_t segment, std::uint32_t offset) {
    std::uint8_t v;
    asm volatile("mov %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "r"(segment), "r"(offset) : "memory");
    return v;
}

inline std::uint16_t far_read16(std::uint16_t segment, std::uint32_t offset) {
    std::uint16_t v;
    asm volatile("mov %w1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "r"(segment), "r"(offset) : "memory");
    return v;
}

inline std::uint32_t far_read32(std::uint16_t segment, std::uint32_t offset) {
    std::uint32_t v;
    asm volatile("mov %w1, %%fs\n\tmovl %%fs:(%2), %0" : "=r"(v) : "r"(segment), "r"(offset) : "memory");
    return v;
}

inline void far_write16(std::uint16_t segment, std::uint32_t offset, std::uint16_t value) {
    asm volatile("mov %w0, %%fs\n\tmovw %w2, %%fs:(%1)" : : "r"(segment), "r"(offset), "r"(value) : "memory");
}

inline void far_write32(std::uint16_t segment, std::uint32_t offset, std::uint32_t value) {
    asm volatile("mov %w0, %%fs\n\tmovl %2, %%fs:(%1)" : : "r"(segment), "r"(offset), "r"(value) : "memory");
}

inline std::uint8_t port_in(std::uint16_t port) {
    std::uint8_t v;
    asm volatile("inb %w1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

inline void port_out(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

inline std::uint16_t data_segment() {
    std::uint16_t s;
    asm("mov %%ds, %0" : "=r"(s));
    return s;
}

inline std::uint16_t code_segment() {
    std::uint16_t s;
    asm("mov %%cs, %0" : "=r"(s));
    return s;
}

inline void interrupts_off() { asm volatile("cli" ::: "memory"); }
inline void interrupts_on() { asm volatile("sti" ::: "memory"); }

// An interrupt vector as segment:offset in one word (segment high).
inline std::uint32_t vector(int number) { return far_read32(0, static_cast<std::uint32_t>(number) * 4); }
inline void set_vector(int number, std::uint32_t far_address) {
    interrupts_off();
    far_write32(0, static_cast<std::uint32_t>(number) * 4, far_address);
    interrupts_on();
}

}  // namespace msdos

// Set by the start-up code.
extern "C" std::uint16_t msdos_psp_segment;
