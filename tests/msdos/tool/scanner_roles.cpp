/*
 * Reports what DOS shows a running program of its memory and command tail, read straight from the
 * PSP and the chain of memory control blocks. The words are gone through twice: the reports are
 * written first, and only then may the program stay resident, a call that does not return.
 */
#include "tests/msdos/tool/scanner_roles.hpp"

#include <cstdint>

#include "platform/msdos/runtime/machine.hpp"
#include "tests/msdos/tool/tool_files.hpp"

namespace dostest {
namespace {

constexpr std::uint32_t paragraph = 16;

// A DOS memory control block: the paragraph before each block.
struct memory_block {
    std::uint16_t segment;  // of the block itself, after its control block
    std::uint16_t owner;    // the PSP of the program that holds it; 0 when free
    std::uint16_t paragraphs;
    bool last;
};

// A control block holds its mark in byte 0 ('Z' on the last one), the owner in the word at 1 and
// the size in the word at 3, which does not count the control block itself.
memory_block block_at(std::uint16_t control) {
    return {static_cast<std::uint16_t>(control + 1), msdos::far_read16(control, 1), msdos::far_read16(control, 3),
            msdos::far_read8(control, 0) == 'Z'};
}

// INT 21h, AH=52h, points ES:BX at DOS's internal tables; the word just before them is the first
// control block's segment. ES is put back because compiled code relies on it.
std::uint16_t first_control_block() {
    std::uint16_t es, bx;
    asm volatile("push %%es\n\tint $0x21\n\tmov %%es, %0\n\tpop %%es" : "=r"(es), "=b"(bx) : "a"(0x5200) : "memory");
    return msdos::far_read16(es, static_cast<std::uint16_t>(bx - 2));
}

// The chain walked once: every paragraph it gives to blocks of one owner,
// and where it ends (the top of memory).
struct chain_facts {
    std::uint32_t owned_bytes = 0;
    std::uint16_t top = 0;
};

chain_facts walk_chain(std::uint16_t owner) {
    chain_facts facts;
    std::uint16_t control = first_control_block();
    // The bound ends the walk even if no block is marked last. A control block at 1000h with 20h
    // paragraphs has its block at 1001h, and the next control block is at 1021h.
    for (int n = 0; n < 4096; ++n) {
        const memory_block b = block_at(control);
        if (b.owner == owner) facts.owned_bytes += b.paragraphs * paragraph;
        control = static_cast<std::uint16_t>(b.segment + b.paragraphs);
        if (b.last) break;
    }
    facts.top = control;
    return facts;
}

// No block of FFFFh paragraphs can be had, so DOS refuses and leaves the largest size it could
// give in BX.
std::uint32_t largest_free_block() {
    msdos::registers r;
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    msdos::dos_call(r);
    return (r.bx & 0xFFFF) * paragraph;
}

void report_memory(const std::string& name) {
    // PSP:16h holds the parent's PSP segment; the parent's control block lies one paragraph below
    // it.
    const std::uint16_t parent = msdos::far_read16(msdos_psp_segment, 0x16);
    const memory_block parent_block = block_at(static_cast<std::uint16_t>(parent - 1));
    const chain_facts chain = walk_chain(parent);
    const std::string report = "PSP-TO-TOP " + std::to_string((chain.top - msdos_psp_segment) * paragraph) + "\r\n" +
                               "LARGEST-FREE " + std::to_string(largest_free_block()) + "\r\n" + "STARTER-BLOCK " +
                               std::to_string(parent_block.paragraphs * paragraph) + "\r\n" + "STARTER-OWNS " +
                               std::to_string(chain.owned_bytes) + "\r\n";
    write_file(name + ".MEM", report);
}

void report_tail(const std::string& name) {
    std::string tail;
    const unsigned count = msdos::far_read8(msdos_psp_segment, 0x80);
    // The tail ends with the PSP at FFh, so at most 127 bytes are read, whatever the count says.
    for (unsigned i = 0; i < count && 0x81 + i < 0x100; ++i)
        tail += static_cast<char>(msdos::far_read8(msdos_psp_segment, 0x81 + i));
    write_file(name + ".TAL", tail);
}

[[noreturn]] void stay_resident(std::string_view digits) {
    std::uint32_t code = 0;
    for (char c : digits) code = code * 10 + static_cast<std::uint32_t>(c - '0');
    msdos::registers r;
    // AH=31h ends the program but keeps DX paragraphs, here 10h or 256 bytes; RESIDENT=7 gives
    // AX=3107h.
    r.ax = 0x3100 | (code & 0xFF);
    r.dx = 0x10;
    msdos::dos_call(r);
    __builtin_unreachable();
}

}  // namespace

bool act_as_scanner(const std::vector<std::string>& words) {
    bool acted = false;
    for (const std::string& word : words) {
        const std::string_view w(word);
        if (w.starts_with("MEMORY=")) report_memory(word.substr(7)), acted = true;
        if (w.starts_with("TAIL=")) report_tail(word.substr(5)), acted = true;
    }
    for (const std::string& word : words)
        if (word.starts_with("RESIDENT=")) stay_resident(std::string_view(word).substr(9));
    return acted;
}

}  // namespace dostest
