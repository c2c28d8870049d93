// The allocator: first fit over one free list kept in address order, a freed
// block merged with the free neighbours it touches. The heap is the data
// segment above the stack, up to its end; first fit keeps what is used low,
// so that the top can go back to DOS.
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/msdos/runtime/heap.hpp"
#include "platform/msdos/runtime/machine.hpp"

// Serves operator new and delete from blocks that each begin with their own size, so a release
// needs nothing but the pointer. The first allocation or give-back lays out the heap as one free
// block. allocate cuts blocks out of the list and release puts them back in address order, which
// the merging and the search for the top block both rely on. give_back_unused_memory lowers the
// shared end, and DOS is then told the new size.
extern "C" char heap_start[];
extern "C" char heap_end[];

namespace {

struct free_block {
    std::size_t size;  // the whole block, header included
    // Lies in the bytes handed to the caller, so it means something only while the block is free.
    free_block* next;
};
constexpr std::size_t header = sizeof(std::size_t);
constexpr std::size_t smallest = sizeof(free_block);

free_block* free_list = nullptr;
bool heap_ready = false;
std::uintptr_t end = 0;  // where the heap ends now

void prepare() {
    const auto start = reinterpret_cast<std::uintptr_t>(heap_start);
    end = reinterpret_cast<std::uintptr_t>(heap_end);
    free_list = reinterpret_cast<free_block*>(start);
    free_list->size = end - start;
    free_list->next = nullptr;
    heap_ready = true;
}

free_block* last_free_block() {
    free_block* last = free_list;
    while (last != nullptr && last->next != nullptr) last = last->next;
    return last;
}

}  // namespace

namespace msdos {

void end_block_at(std::uintptr_t data_end) {
    // Counted from the PSP, not from the data segment; a data_end of 0x2110 adds 0x211 paragraphs
    // to the distance between the two.
    std::uint16_t paragraphs = static_cast<std::uint16_t>(data_segment() - msdos_psp_segment + (data_end + 15) / 16);
    // ES must name the block for this call and is put back because the string instructions and DOS
    // calls elsewhere expect it to equal DS.
    asm volatile("push %%es\n\tmov %w1, %%es\n\tint $0x21\n\tpop %%es"
                 : "+b"(paragraphs)
                 : "r"(msdos_psp_segment), "a"(0x4A00)
                 : "memory", "cc");
}

void give_back_unused_memory(std::size_t headroom) {
    if (!heap_ready) prepare();
    free_block* top = last_free_block();
    // A block in use at the very top leaves nothing to give back.
    if (top == nullptr || reinterpret_cast<std::uintptr_t>(top) + top->size != end) return;
    // With top at 0x2004 and headroom 0x100 the new end is 0x2110, leaving top 0x10C bytes.
    const std::uintptr_t new_end = (reinterpret_cast<std::uintptr_t>(top) + headroom + 15) & ~std::uintptr_t{15};
    if (new_end >= end) return;
    top->size = new_end - reinterpret_cast<std::uintptr_t>(top);
    end = new_end;
    end_block_at(end);
}

void* allocate(std::size_t n) {
    if (!heap_ready) prepare();
    if (n > 0xFFFF) return nullptr;
    std::size_t need = (n + header + 3) & ~std::size_t{3};
    // A block must be able to hold a free_block once released: n = 0 gives 4, raised to 8.
    if (need < smallest) need = smallest;
    for (free_block** link = &free_list; *link != nullptr; link = &(*link)->next) {
        free_block* b = *link;
        if (b->size < need) continue;
        // A remainder too small for a free_block stays with the allocation, whose size still
        // counts it.
        if (b->size - need >= smallest) {
            auto* rest = reinterpret_cast<free_block*>(reinterpret_cast<char*>(b) + need);
            rest->size = b->size - need;
            rest->next = b->next;
            *link = rest;
            b->size = need;
        } else {
            *link = b->next;
        }
        return reinterpret_cast<char*>(b) + header;
    }
    return nullptr;
}

void release(void* p) {
    if (p == nullptr) return;
    auto* b = reinterpret_cast<free_block*>(static_cast<char*>(p) - header);
    free_block** link = &free_list;
    free_block* before = nullptr;
    while (*link != nullptr && *link < b) {
        before = *link;
        link = &(*link)->next;
    }
    b->next = *link;
    *link = b;
    // Merging upwards first lets the merge below take in all three blocks at once.
    if (b->next != nullptr && reinterpret_cast<char*>(b) + b->size == reinterpret_cast<char*>(b->next)) {
        b->size += b->next->size;
        b->next = b->next->next;
    }
    if (before != nullptr && reinterpret_cast<char*>(before) + before->size == reinterpret_cast<char*>(b)) {
        before->size += b->size;
        before->next = b->next;
    }
}

}  // namespace msdos

void* operator new(std::size_t n) {
    void* p = msdos::allocate(n);
    if (p == nullptr) msdos::fail("out of memory");
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return msdos::allocate(n); }
void operator delete(void* p) noexcept { msdos::release(p); }
void operator delete[](void* p) noexcept { msdos::release(p); }
void operator delete(void* p, std::size_t) noexcept { msdos::release(p); }
void operator delete[](void* p, std::size_t) noexcept { msdos::release(p); }
