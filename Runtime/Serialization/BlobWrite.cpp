/*
 * Appends each pointed-to structure to the end of one byte array and keeps a stack of the blocks
 * still being filled. A pointer takes three steps in this order: TransferPtrImpl stores the
 * distance, the data is pushed and written, and ReduceCopyImpl may replace it with an equal
 * earlier copy.
 */
#include "Serialization/BlobWrite.h"

#include <algorithm>
#include <cstring>

BlobWrite::BlobWrite(dynamic_array<uint8_t>& output, uint32_t flags, int targetPlatform)
    : m_Output(output), m_TargetPlatform(targetPlatform), m_PushOnNextTransfer(true), m_ReduceCopy(false),
      m_Use64BitOffsets(targetPlatform == -2 || targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25),
      m_SwapBytes((flags & kTransferSwapBytes) != 0)
{
    m_Flags = flags;
}

void BlobWrite::Push(size_t size, const void* source, size_t alignment)
{
    const size_t start = AlignAddress(m_Output.size(), alignment);
    m_Blocks.push_back(StackedBlock{start, 0, source, size});
    // Grown geometrically: a blob of many small parts would otherwise be copied once per part.
    if (start + size > m_Output.capacity())
        m_Output.reserve(std::max(start + size, m_Output.capacity() * 2));
    // Zero filling gives padding a fixed value, so equal structures also compare equal in
    // ReduceCopyImpl.
    m_Output.resize_initialized(start + size, 0);
    m_PushOnNextTransfer = false;
}

void BlobWrite::WritePtrValueAtLocation(size_t location, int64_t value)
{
    if (m_Use64BitOffsets)
    {
        if (m_SwapBytes)
            SwapEndianBytes(value);
        std::memcpy(m_Output.data() + location, &value, 8);
    }
    else
    {
        int32_t low = static_cast<int32_t>(value);
        if (m_SwapBytes)
            SwapEndianBytes(low);
        std::memcpy(m_Output.data() + location, &low, 4);
    }
}

void BlobWrite::TransferPtrImpl(bool valid, ReduceCopyData* data, size_t alignment)
{
    m_PushOnNextTransfer = valid;
    // Must match the start that Push computes next, so nothing may be appended in between. A
    // pointer at 8 with 20 bytes written and alignment 8 has its target at 24 and stores 16; null
    // stores 0.
    const size_t target = AlignAddress(m_Output.size(), alignment);
    const size_t at = GetActiveOffset();
    WritePtrValueAtLocation(at, valid ? static_cast<int64_t>(target) - static_cast<int64_t>(at) : 0);
    if (data != NULL)
    {
        if (valid)
            *data = ReduceCopyData{at, target, m_Output.size()};
        else
            *data = ReduceCopyData();
    }
    m_Blocks.back().used += m_Use64BitOffsets ? 8 : 4;
}

void BlobWrite::ReduceCopyImpl(const ReduceCopyData& data, size_t alignment)
{
    if (!m_ReduceCopy || data.dataStart == 0xFFFFF || data.dataStart == 0)
        return;
    const size_t start = static_cast<size_t>(data.dataStart);
    const size_t n = m_Output.size() - start;
    // Steps by the alignment so a reused copy is aligned too, and accepts only copies ending
    // before the new data. A pointer at 40 matched at 16 becomes -24, and the output shrinks to
    // its size before the padding.
    for (size_t s = 0; s < start; s += alignment)
    {
        if (s + n <= start && std::memcmp(m_Output.data() + s, m_Output.data() + start, n) == 0)
        {
            WritePtrValueAtLocation(static_cast<size_t>(data.pointerLocation),
                                    static_cast<int64_t>(s) - static_cast<int64_t>(data.pointerLocation));
            m_Output.resize(static_cast<size_t>(data.outputSizeBefore));
            return;
        }
    }
}
