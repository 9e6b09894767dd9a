#pragma once

#include <cstdint>

#include "Foundation/Strings/QorvaString.h"

struct AsyncReadFileAccess;

// The last five files the read thread used, kept open; the least recently used one is closed to
// make room. Used only by the read thread, which closes them all before the cache goes.
class AsyncReadFileCache
{
public:
    static const int kSlotCount = 5;

    AsyncReadFileCache();

    // The open file for the path, opening it when it is not cached; null (with an error in the
    // log) when it cannot be opened.
    void* Open(const QorvaStr& path, const AsyncReadFileAccess& access);
    void Close(const QorvaStr& path, const AsyncReadFileAccess& access);
    void CloseAll(const AsyncReadFileAccess& access);

private:
    struct Slot
    {
        void* file;
        QorvaStr path;
        uint32_t stamp;
    };
    void CloseSlot(Slot& slot, const AsyncReadFileAccess& access);

    Slot m_Slots[kSlotCount];
    uint32_t m_UseCounter;
};
