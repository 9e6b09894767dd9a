#pragma once
// The whole names of the engine's threads, by thread id. The kernel keeps only 15 bytes of a
// thread's name; the crash dump reads the whole one here. Reading allocates nothing and takes no
// lock, so that a crash handler can do it while other threads are stopped anywhere.

#include <cstddef>
#include <cstdint>
#include <vector>

class ThreadNames
{
public:
    // Longest name kept, in bytes (a longer one is cut at a character boundary).
    static constexpr size_t kMaxNameLength = 95;
    // Threads named at once; a thread started past that keeps its kernel name only.
    static constexpr int kMaxNamedThreads = 1024;

    // Names the calling thread: the whole name in the table, its first 15 bytes for the kernel.
    // Returns the slot to release at the thread's end, or -1 when the table is full (the kernel's
    // name is set all the same) or the name is empty.
    static int NameCurrentThread(const char* name);
    static void Release(int slot);
    // Copies the whole name of the thread into out (zero-terminated, cut to size); false when the
    // engine did not name that thread.
    static bool Find(uint32_t threadId, char* out, size_t size);

    // The ids of the process's threads now.
    static std::vector<uint32_t> ListProcessThreads();
    // Gives the kernel name (15 bytes at most) to every thread that is not in before, is not the
    // main thread and still carries the name it inherited from the process (threads a library
    // started and never named); returns how many were named. For threads the engine does not start:
    // a graphics driver's workers, named after the driver was started.
    static int NameUnnamedThreadsSince(const std::vector<uint32_t>& before, const char* name);
};
