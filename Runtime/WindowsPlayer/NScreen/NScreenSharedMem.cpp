/*
 * Maps a named block backed by the page file, gives range-checked access to its header fields and
 * hands out a pointer to the picture behind them. The constructor does all the setup and shows
 * failure only as a null view, so IsMapped must be tested before GetPixels is used; the header
 * accessors make that test themselves. No method here takes the mutex: locking around the accesses
 * is left to the caller.
 */
#include "WindowsPlayer/NScreen/NScreenSharedMem.h"

#include "Foundation/Log/Log.h"
#include "Platform/Windows/NamedMutex.h"
#include "Platform/Windows/SharedMemory.h"

#include <bit>
#include <cerrno>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the block's fields are little-endian; read them as such");

NScreenSharedMem::NScreenSharedMem(const char* name, int32_t pixelCapacity, bool createMutex)
    : m_Mapping(0), m_Size(kHeaderSize + pixelCapacity), m_Name(QorvaStr("Local\\") + name), m_CreateMutex(createMutex),
      m_CreatedMutex(nullptr), m_View(nullptr), m_Pixels(nullptr)
{
    // With kPixelCapacity, m_Size is 304 + 3686400 = 3686704 bytes.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(m_Size),
                                        m_Name.c_str());
    m_Mapping = static_cast<int32_t>(reinterpret_cast<intptr_t>(mapping));
    if (m_Mapping < 1)
    {
        printf_console("NScreenSharedMem: Unable to create file mapping: %d, errno: %s\n", m_Mapping, std::strerror(errno));
        return;
    }
    // The whole block at its full size: a block that another process made smaller is refused here
    // rather than read or written beyond its end.
    m_View = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, static_cast<size_t>(m_Size)));
    if (m_View == nullptr)
    {
        printf_console("NScreenSharedMem: Unable to map view of file: %d, errno: %s\n", m_Mapping, std::strerror(errno));
        // Zeroing m_Mapping after this keeps the destructor from closing the same handle again.
        CloseHandle(mapping);
        m_Mapping = 0;
        return;
    }
    m_Pixels = m_View + kHeaderSize;
    if (m_CreateMutex)
    {
        m_CreatedMutex = CreateMutexA(nullptr, FALSE, nullptr);
        // Widened to 64 bits so that the value fills the 8-byte field whatever the pointer size.
        const uint64_t value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_CreatedMutex));
        std::memcpy(m_View + kMutexHandle, &value, sizeof(value));
    }
}

NScreenSharedMem::~NScreenSharedMem()
{
    // Only a mutex created by this object is closed; a handle obtained through ReadMutexHandle is
    // not.
    if (m_CreateMutex && m_CreatedMutex != nullptr)
        CloseHandle(m_CreatedMutex);
    if (m_View != nullptr)
        UnmapViewOfFile(m_View);
    if (m_Mapping >= 1)
        CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(m_Mapping)));
    m_Name.clear();
}

int32_t NScreenSharedMem::ReadInt(int32_t offset) const
{
    int32_t value = 0;
    // Offset 300 is the last one accepted (300 + 4 = 304); a negative or larger one reads as 0, as
    // does an unmapped block.
    if (m_View != nullptr && offset >= 0 && offset + 4 <= kHeaderSize)
        std::memcpy(&value, m_View + offset, sizeof(value));
    return value;
}

void NScreenSharedMem::WriteInt(int32_t offset, int32_t value)
{
    if (m_View != nullptr && offset >= 0 && offset + 4 <= kHeaderSize)
        std::memcpy(m_View + offset, &value, sizeof(value));
}

HANDLE NScreenSharedMem::ReadMutexHandle() const
{
    uint64_t value = 0;
    if (m_View != nullptr)
        std::memcpy(&value, m_View + kMutexHandle, sizeof(value));
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}
