/*
 * Decides whether a size given by a script may be allocated, and logs an error against the
 * instance when it may not. Each check reads the current limit, which is the atomic override if
 * one is set and otherwise a value computed from physical memory on first use and kept.
 */
#include "Foundation/Memory/ScriptSizes.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <unistd.h>

#include "Foundation/Log/Log.h"

namespace
{
std::atomic<size_t> gLimitOverride{0};

// The multiplication is done in 64 bits before dividing; 8 GiB of memory gives a limit of 2 GiB.
size_t MachineLimit()
{
    static const size_t limit = []
    {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0)
            return (size_t)1 << 30;  // unknown machine: 1 GiB
        return (size_t)((uint64_t)pages * (uint64_t)pageSize / 4);
    }();
    return limit;
}
}  // namespace

size_t GetScriptAllocationLimit()
{
    const size_t forced = gLimitOverride.load(std::memory_order_relaxed);
    return forced != 0 ? forced : MachineLimit();
}

void SetScriptAllocationLimit(size_t bytes) { gLimitOverride.store(bytes, std::memory_order_relaxed); }

bool CheckScriptCount(int64_t count, size_t elementSize, const char* what, int instanceID, int64_t maxCount, size_t fixedBytes)
{
    char text[256];
    if (count < 0 || count > maxCount)
    {
        snprintf(text, sizeof(text), "%s: %" PRId64 " is out of range (0 to %" PRId64 ").", what, count, maxCount);
        DebugStringToFile(text, 0, "", __LINE__, kLogModeError, instanceID);
        return false;
    }
    uint64_t bytes;
    const size_t limit = GetScriptAllocationLimit();
    // The range test above has ruled out negative counts, so the cast keeps the value. Both steps
    // check for overflow because a wrapped total could pass the limit: 2^61 elements of 16 bytes
    // would wrap to 0. A total equal to the limit is accepted.
    if (__builtin_mul_overflow((uint64_t)count, (uint64_t)elementSize, &bytes) || __builtin_add_overflow(bytes, (uint64_t)fixedBytes, &bytes) ||
        bytes > limit)
    {
        snprintf(text, sizeof(text), "%s: %" PRId64 " needs more memory than this machine can give it (at most %zu bytes).", what, count, limit);
        DebugStringToFile(text, 0, "", __LINE__, kLogModeError, instanceID);
        return false;
    }
    return true;
}

void ReportScriptAllocationFailed(const char* what, int64_t count, int instanceID)
{
    char text[256];
    snprintf(text, sizeof(text), "%s: the memory for %" PRId64 " could not be allocated.", what, count);
    DebugStringToFile(text, 0, "", __LINE__, kLogModeError, instanceID);
}
