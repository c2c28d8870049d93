// The allocator: first fit over one free list kept in address order, a freed
// block merged with the free neighbours it touches. The heap is the data
// segment between the uninitialised data and the stack's reserve.
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/msdos/runtime/heap.hpp"

// Serves new and delete from a list that the first allocation sets up as a single block. A block
// in use keeps just its size, in the word before the pointer handed out; the link to the next
// block lies in memory the caller may overwrite, so it holds only while the block is free. release
// reads that size back, so it needs the exact pointer allocate returned. When nothing fits, plain
// new ends the program, while the nothrow form passes the nullptr on.
extern "C" char bss_end[];
extern "C" char stack_top[];

namespace {

constexpr std::size_t stack_reserve = 0x2000;

struct free_block {
    std::size_t size;  // the whole block, header included
    free_block* next;
};
constexpr std::size_t header = sizeof(std::size_t);
constexpr std::size_t smallest = sizeof(free_block);

free_block* free_list = nullptr;
bool heap_ready = false;

void prepare() {
    auto start = reinterpret_cast<std::uintptr_t>(bss_end);
    const auto end = reinterpret_cast<std::uintptr_t>(stack_top) - stack_reserve;
    start = (start + 3) & ~std::uintptr_t{3};
    free_list = reinterpret_cast<free_block*>(start);
    free_list->size = end - start;
    free_list->next = nullptr;
    heap_ready = true;
}

}  // namespace

namespace msdos {

void* allocate(std::size_t n) {
    if (!heap_ready) prepare();
    if (n > 0xFFFF) return nullptr;
    // Rounding up to a multiple of four keeps later blocks aligned: with a four-byte header, 10
    // bytes take 16. A request of 0 comes to 4 and is raised to 8, since a released block must
    // hold a free_block.
    std::size_t need = (n + header + 3) & ~std::size_t{3};
    if (need < smallest) need = smallest;
    for (free_block** link = &free_list; *link != nullptr; link = &(*link)->next) {
        free_block* b = *link;
        if (b->size < need) continue;
        // A remainder too small for a free_block stays with the block, whose size still counts it,
        // so release gets it back.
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
    // The block after is absorbed first, so that the merge into the one before carries the
    // combined size and the right link.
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
