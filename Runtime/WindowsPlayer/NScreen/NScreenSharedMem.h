#pragma once
// The shared block through which another local process shows the player's picture and drives its
// input: a 304-byte header of 32-bit little-endian fields, then the picture (8-bit RGBA rows).

#include "Foundation/Strings/QorvaString.h"
#include "Platform/Windows/WinTypes.h"

#include <cstdint>

class NScreenSharedMem
{
public:
    enum : int32_t
    {
        kHeaderSize = 304,
        kPixelCapacity = 1280 * 720 * 4,
        kMaxKeyEvents = 32,
        kKeyDownEvent = 4,
        kKeyUpEvent = 5,
    };
    // Header fields; the "other" process is the one that shows the picture.
    enum Offset : int32_t
    {
        kRequestedWidth = 0,   // other process
        kRequestedHeight = 4,  // other process
        kResetInput = 12,      // other process sets, the player clears
        kMouseX = 16,
        kMouseY = 20,
        kMouseButton = 24,       // 0 = first button
        kMouseButtonState = 28,  // 0 pressed, 1 released, other values no change
        kKeyEventCount = 32,     // 0 to 32; the player sets 0 after reading
        kKeyCodes = 36,          // 32 x int32
        kKeyKinds = 164,         // 32 x int32: 4 down, 5 up
        kMutexHandle = 296,      // 8 bytes: the mutex guarding the block
    };

    // Opens (or creates) the block "Local\<name>" of kHeaderSize + pixelCapacity bytes. With
    // createMutex, creates an unnamed inheritable mutex and stores its handle in the header.
    NScreenSharedMem(const char* name, int32_t pixelCapacity, bool createMutex);
    ~NScreenSharedMem();

    bool IsMapped() const { return m_View != nullptr; }
    const QorvaStr& GetName() const { return m_Name; }
    int32_t GetMappedSize() const { return m_Size; }
    int32_t GetPixelCapacity() const { return m_Size - kHeaderSize; }
    uint8_t* GetPixels() const { return m_Pixels; }

    int32_t ReadInt(int32_t offset) const;
    void WriteInt(int32_t offset, int32_t value);
    HANDLE ReadMutexHandle() const;

private:
    int32_t m_Mapping;  // the mapping handle, stored as a 32-bit value
    int32_t m_Size;
    QorvaStr m_Name;
    bool m_CreateMutex;
    HANDLE m_CreatedMutex;
    uint8_t* m_View;
    uint8_t* m_Pixels;
};
