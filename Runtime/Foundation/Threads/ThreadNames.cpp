/*
 * Keeps a fixed table of thread names that is read without a lock, and sets the kernel's names
 * through pthread and /proc. A slot's threadId doubles as its state: zero is free, kWriting is
 * claimed, and another value publishes the name beside it. NameCurrentThread takes a slot through
 * those states, Release frees it, and Find copies a name and then checks the id again. For threads
 * started elsewhere, a caller keeps a ListProcessThreads result from before their start and passes
 * it to NameUnnamedThreadsSince, which changes kernel names but not the table.
 */
#include "Foundation/Threads/ThreadNames.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// A slot being written carries this id; a free one carries 0.
const uint32_t kWriting = 0xFFFFFFFFu;
// Linux gives a thread name 16 bytes with its zero, and pthread_setname_np refuses a longer name
// instead of cutting it.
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
    // Steps back while the first byte left out is a continuation byte. For the bytes 61 62 C3 A9
    // and a limit of 3, text[3] is A9, so the cut moves to 2 and the split character goes whole.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}
// The kernel name of a task of this process ("" when it cannot be read); taskId 0 is the process.
std::string ReadKernelName(uint32_t taskId)
{
    char path[64];
    if (taskId == 0)
        snprintf(path, sizeof(path), "/proc/self/comm");
    else
        snprintf(path, sizeof(path), "/proc/self/task/%u/comm", taskId);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    char text[64];
    const ssize_t length = read(fd, text, sizeof(text) - 1);
    close(fd);
    std::string name(text, length > 0 ? static_cast<size_t>(length) : 0);
    // The kernel ends comm with a newline, which is not part of the name.
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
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
    // A slot left by an earlier thread of the same id (one that ended without releasing it) goes.
    for (int i = 0; i < kMaxNamedThreads; ++i)
    {
        // Set again for each slot, because a failed exchange overwrites it with the id it found.
        uint32_t stale = self;
        gSlots[i].threadId.compare_exchange_strong(stale, 0, std::memory_order_acq_rel);
    }
    const size_t length = CutAtCharacter(name, kMaxNameLength);
    for (int i = 0; i < kMaxNamedThreads; ++i)
    {
        uint32_t expected = 0;
        // Just one thread can win this exchange, so the name bytes below have a single writer, and
        // Find passes over the slot meanwhile.
        if (!gSlots[i].threadId.compare_exchange_strong(expected, kWriting, std::memory_order_acquire))
            continue;
        for (size_t c = 0; c < length; ++c)
            gSlots[i].name[c].store(name[c], std::memory_order_relaxed);
        gSlots[i].name[length].store(0, std::memory_order_relaxed);
        // Stored last with release order: a reader that acquires this id also sees the name bytes
        // written before it.
        gSlots[i].threadId.store(self, std::memory_order_release);
        return i;
    }
    return -1;
}

void ThreadNames::Release(int slot)
{
    // The range check lets a caller pass on the -1 of a failed NameCurrentThread.
    if (slot >= 0 && slot < kMaxNamedThreads)
        gSlots[slot].threadId.store(0, std::memory_order_release);
}

bool ThreadNames::Find(uint32_t threadId, char* out, size_t size)
{
    // Zero and kWriting are slot states, not threads; searching for them would match free or
    // half-written slots.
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

std::vector<uint32_t> ThreadNames::ListProcessThreads()
{
    std::vector<uint32_t> ids;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const struct dirent* entry = readdir(tasks))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
                ids.push_back(static_cast<uint32_t>(strtoul(entry->d_name, nullptr, 10)));
        closedir(tasks);
    }
    // Sorted because NameUnnamedThreadsSince runs a binary search on such a list.
    std::sort(ids.begin(), ids.end());
    return ids;
}

int ThreadNames::NameUnnamedThreadsSince(const std::vector<uint32_t>& before, const char* name)
{
    if (name == nullptr || name[0] == 0)
        return 0;
    const std::string inherited = ReadKernelName(0);
    const uint32_t process = static_cast<uint32_t>(getpid());
    char kernelName[kKernelNameLength + 1];
    const size_t kernelLength = CutAtCharacter(name, kKernelNameLength);
    memcpy(kernelName, name, kernelLength);
    kernelName[kernelLength] = 0;
    int named = 0;
    for (uint32_t id : ListProcessThreads())
    {
        // The main thread's id equals the process id on Linux. The list in before must be in
        // ascending order for the search to work.
        if (id == process || std::binary_search(before.begin(), before.end(), id) || ReadKernelName(id) != inherited)
            continue;
        char path[64];
        snprintf(path, sizeof(path), "/proc/self/task/%u/comm", id);
        const int fd = open(path, O_WRONLY | O_CLOEXEC);
        // A thread can end between the listing and this open; it is then skipped and not counted.
        if (fd < 0)
            continue;
        if (write(fd, kernelName, kernelLength) == static_cast<ssize_t>(kernelLength))
            ++named;
        close(fd);
    }
    return named;
}
