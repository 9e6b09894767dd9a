#include "Foundation/Threads/ThreadNames.h"

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// A slot being written carries this id; a free one carries 0.
const uint32_t kWriting = 0xFFFFFFFFu;
const size_t kKernelNameLength = 15;

struct NameSlot
{
    std::atomic<uint32_t> threadId{0};
    // Written only while the slot is claimed, read by anyone: single bytes, so no torn reads.
    std::atomic<char> name[ThreadNames::kMaxNameLength + 1];
};
NameSlot gSlots[ThreadNames::kMaxNamedThreads];

// The byte count of text that fits in limit bytes without cutting a UTF-8 sequence.
size_t CutAtCharacter(const char* text, size_t limit)
{
    size_t length = strnlen(text, limit + 1);
    if (length <= limit)
        return length;
    length = limit;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}
} // namespace

int ThreadNames::NameCurrentThread(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return -1;
    char kernelName[kKernelNameLength + 1];
    const size_t kernelLength = CutAtCharacter(name, kKernelNameLength);
    memcpy(kernelName, name, kernelLength);
    kernelName[kernelLength] = 0;
    pthread_setname_np(pthread_self(), kernelName);

    const uint32_t self = static_cast<uint32_t>(syscall(SYS_gettid));
    const size_t length = CutAtCharacter(name, kMaxNameLength);
    for (int i = 0; i < kMaxNamedThreads; ++i)
    {
        uint32_t expected = 0;
        if (!gSlots[i].threadId.compare_exchange_strong(expected, kWriting, std::memory_order_acquire))
            continue;
        for (size_t c = 0; c < length; ++c)
            gSlots[i].name[c].store(name[c], std::memory_order_relaxed);
        gSlots[i].name[length].store(0, std::memory_order_relaxed);
        gSlots[i].threadId.store(self, std::memory_order_release);
        return i;
    }
    return -1;
}

void ThreadNames::Release(int slot)
{
    if (slot >= 0 && slot < kMaxNamedThreads)
        gSlots[slot].threadId.store(0, std::memory_order_release);
}

bool ThreadNames::Find(uint32_t threadId, char* out, size_t size)
{
    if (size == 0 || threadId == 0 || threadId == kWriting)
        return false;
    for (int i = 0; i < kMaxNamedThreads; ++i)
    {
        if (gSlots[i].threadId.load(std::memory_order_acquire) != threadId)
            continue;
        size_t length = 0;
        for (; length + 1 < size && length < kMaxNameLength; ++length)
        {
            const char c = gSlots[i].name[length].load(std::memory_order_relaxed);
            if (c == 0)
                break;
            out[length] = c;
        }
        out[length] = 0;
        // A slot released and taken again meanwhile held another thread's name.
        if (gSlots[i].threadId.load(std::memory_order_acquire) == threadId)
            return true;
    }
    out[0] = 0;
    return false;
}
