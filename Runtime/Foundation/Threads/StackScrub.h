#pragma once
// Zeroing the dead part of a thread's stack before the managed runtime collects. The runtime scans
// every thread's stack conservatively: an object's address left behind by a call that has returned
// (in its dead frame, or in a slot that a later frame reserves but never writes, such as a
// sanitizer's red zone) counts as a reference for as long as the bytes stay. The bytes are written
// in assembly, below the stack pointer, so that no frame of the scrub itself (which a compiler or a
// sanitizer lays out as it likes) keeps a stale slot of its own.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <pthread.h>

namespace stackscrub
{
// The lowest address of this thread's stack that may be written (its guard excluded), 0 when unknown.
inline uintptr_t StackLimit()
{
    static thread_local uintptr_t limit = 1;
    if (limit == 1)
    {
        limit = 0;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0)
        {
            void* low = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attributes, &low, &size) == 0)
                limit = reinterpret_cast<uintptr_t>(low);
            pthread_attr_destroy(&attributes);
        }
    }
    return limit;
}
} // namespace stackscrub

#if defined(__x86_64__)
namespace stackscrub
{
// Zeroes `bytes` (a multiple of eight) right below its own return address by the string store. It
// has no frame of its own: a scrub with a frame leaves that frame's stretch as it was, stale
// addresses from the caller's earlier calls included, and the caller's next call lays its frame
// there, live while the collector scans it.
[[maybe_unused]] __attribute__((naked, noinline)) static void ZeroBelowReturnAddress(size_t /*bytes*/)
{
    asm("mov %rdi, %rcx\n\t"
        "mov %rsp, %rdi\n\t"
        "sub %rcx, %rdi\n\t"
        "shr $3, %rcx\n\t"
        "xor %eax, %eax\n\t"
        "cld\n\t"
        "rep stosq\n\t"
        "ret\n\t");
}
} // namespace stackscrub
#endif

// Zeroes up to `bytes` of the stack below the caller's frame, leaving 16 KB of the stack's end
// free. Inlined into the caller, so that nothing but the zeroing call's return address lies
// between the caller's frame and the zeroed stretch.
__attribute__((always_inline)) inline void ScrubDeadStack(size_t bytes)
{
#if defined(__x86_64__)
    uintptr_t sp;
    asm volatile("mov %%rsp, %0" : "=r"(sp));
    const uintptr_t limit = stackscrub::StackLimit();
    const uintptr_t keep = 16 * 1024;
    if (limit == 0 || sp < limit + keep)
        return;
    if (bytes > sp - limit - keep)
        bytes = sp - limit - keep;
    stackscrub::ZeroBelowReturnAddress(bytes & ~size_t(7));
#else
    volatile char* stretch = static_cast<volatile char*>(__builtin_alloca(bytes));
    for (size_t i = 0; i < bytes; ++i)
        stretch[i] = 0;
#endif
}
