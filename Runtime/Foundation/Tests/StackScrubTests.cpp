#include "Foundation/Threads/StackScrub.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <pthread.h>

namespace
{
const uint64_t kMarker = 0x5A5A'C0DE'5A5A'C0DEull;
const size_t kMarkedBytes = 16 * 1024;

// Leaves the marker in every word of a frame of its own (below the caller's), then returns: the
// stale bytes a returned call leaves behind.
__attribute__((noinline)) void LeaveMarkers()
{
    volatile uint64_t words[kMarkedBytes / 8];
    for (size_t i = 0; i < kMarkedBytes / 8; ++i)
        words[i] = kMarker;
    asm volatile("" : : "r"(words) : "memory");
}

// Marker words in the `bytes` below the stack pointer, counted in assembly with no call between
// the scrub and the count, so that no frame is laid over the stretch first.
__attribute__((always_inline)) inline size_t MarkersBelowStackPointer(size_t bytes)
{
    size_t found = 0;
    asm volatile("mov %%rsp, %%rsi\n\t"
                 "sub %[bytes], %%rsi\n\t"
                 "1:\n\t"
                 "cmp %%rsp, %%rsi\n\t"
                 "jae 2f\n\t"
                 "cmp %[marker], (%%rsi)\n\t"
                 "jne 3f\n\t"
                 "inc %[found]\n\t"
                 "3:\n\t"
                 "add $8, %%rsi\n\t"
                 "jmp 1b\n\t"
                 "2:\n\t"
                 : [found] "+r"(found)
                 : [bytes] "r"(bytes), [marker] "r"(kMarker)
                 : "rsi", "memory", "cc");
    return found;
}

// Each run's result from a function of its own, so that the test's frame stays the same.
__attribute__((noinline)) size_t MarkersLeftAfter(bool scrub)
{
    LeaveMarkers();
    if (scrub)
        ScrubDeadStack(64 * 1024);
    return MarkersBelowStackPointer(kMarkedBytes);
}

__attribute__((noinline)) size_t MarkersLeftAfterLongScrub()
{
    LeaveMarkers();
    ScrubDeadStack(1024 * 1024);
    return MarkersBelowStackPointer(kMarkedBytes);
}

__attribute__((noinline)) size_t MarkersLeftAfterShortScrub()
{
    LeaveMarkers();
    ScrubDeadStack(1024);
    return MarkersBelowStackPointer(kMarkedBytes);
}
} // namespace

#if defined(__x86_64__)
// The scrub zeroes the whole stretch right below the caller's frame, up to the zeroing call's return
// address: the words just below the stack pointer, where the caller's next call lays its frame,
// included (a scrub with a frame of its own left that frame's stretch stale). Without a scrub the
// markers are there, so the count sees them; a shorter scrub leaves those past its length.
TEST(StackScrub, ZeroesEveryDeadWordRightBelowTheCaller)
{
    EXPECT_GT(MarkersLeftAfter(false), kMarkedBytes / 8 / 2) << "the count sees what a returned call left";
    EXPECT_EQ(MarkersLeftAfter(true), 0u);
    const size_t shortScrub = MarkersLeftAfterShortScrub();
    EXPECT_GT(shortScrub, 0u) << "past the kilobyte asked for, the markers stay";
    EXPECT_LT(shortScrub, kMarkedBytes / 8);
}

// On a thread's small stack (128 KB) a scrub longer than the stack stops short of its end (16 KB
// of it are kept free) and still clears what the returned call left.
TEST(StackScrub, StaysWithinASmallThreadStack)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 128 * 1024), 0);
    size_t left = 1;
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* out) -> void* {
                      *static_cast<size_t*>(out) = MarkersLeftAfterLongScrub();
                      return nullptr;
                  },
                  &left),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(left, 0u);
}
#endif
