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

// Zeroes up to `bytes` of the stack below the caller's frame, leaving 16 KB of the stack's end free.
__attribute__((noinline)) inline void ScrubDeadStack(size_t bytes)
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
    bytes &= ~uintptr_t(7);
    // From sp - bytes up to the stack pointer; nothing of this function is read after it.
    asm volatile("mov %%rsp, %%rax\n\t"
                 "sub %0, %%rax\n\t"
                 "1:\n\t"
                 "movq $0, (%%rax)\n\t"
                 "add $8, %%rax\n\t"
                 "cmp %%rsp, %%rax\n\t"
                 "jb 1b\n\t"
                 :
                 : "r"(bytes)
                 : "rax", "memory", "cc");
#else
    volatile char* stretch = static_cast<volatile char*>(__builtin_alloca(bytes));
    for (size_t i = 0; i < bytes; ++i)
        stretch[i] = 0;
#endif
}
