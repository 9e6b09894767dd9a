/*
 * Looks a path up among the open slots and, on a miss, closes the slot with the lowest stamp and
 * opens the file in its place. Each call gets its own access table, so a cached file must be
 * closed with the table that opened it. Nothing here takes a lock.
 */
#include "Foundation/AsyncIO/AsyncReadFileCache.h"

#include "Foundation/AsyncIO/AsyncReadManager.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

AsyncReadFileCache::AsyncReadFileCache() : m_UseCounter(0)
{
    for (Slot& slot : m_Slots)
    {
        slot.file = nullptr;
        slot.stamp = 0;
    }
}

void AsyncReadFileCache::CloseSlot(Slot& slot, const AsyncReadFileAccess& access)
{
    if (slot.file)
        access.close(slot.file);
    slot.file = nullptr;
    slot.path.clear();
    slot.stamp = 0;
}

void* AsyncReadFileCache::Open(const QorvaStr& path, const AsyncReadFileAccess& access)
{
    ++m_UseCounter;
    for (Slot& slot : m_Slots)
    {
        if (slot.file && slot.path == path)
        {
            slot.stamp = m_UseCounter;
            return slot.file;
        }
    }

    // Free slots hold stamp 0, below the counter's first value of 1, so they go first: stamps 7,
    // 0, 5, 9, 0 pick the second slot.
    Slot* oldest = &m_Slots[0];
    for (Slot& slot : m_Slots)
        if (slot.stamp < oldest->stamp)
            oldest = &slot;
    CloseSlot(*oldest, access);

    oldest->file = access.open(path.c_str());
    if (!oldest->file)
    {
        // The slot stays free, so the next Open of this path tries again.
        DebugStringToFile(Format("Could not open file %s for read", path.c_str()).c_str(), 0, "", 54, kLogModeError);
        return nullptr;
    }
    oldest->stamp = m_UseCounter;
    oldest->path = path;
    return oldest->file;
}

void AsyncReadFileCache::Close(const QorvaStr& path, const AsyncReadFileAccess& access)
{
    for (Slot& slot : m_Slots)
    {
        if (slot.file && slot.path == path)
        {
            CloseSlot(slot, access);
            return;
        }
    }
}

void AsyncReadFileCache::CloseAll(const AsyncReadFileAccess& access)
{
    for (Slot& slot : m_Slots)
        if (slot.file)
            CloseSlot(slot, access);
}
