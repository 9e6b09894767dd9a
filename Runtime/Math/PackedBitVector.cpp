#include "Math/PackedBitVector.h"
#include <cmath>

uint32_t ReadPackedBits(const uint8_t* data, uint64_t bitPosition, int bits)
{
    uint32_t value = 0;
    int taken = 0;
    uint64_t index = bitPosition >> 3;
    int offset = int(bitPosition & 7);
    while (taken < bits)
    {
        int n = std::min(8 - offset, bits - taken);
        value |= uint32_t(data[index] >> offset) << taken;
        taken += n;
        offset += n;
        if (offset == 8)
        {
            offset = 0;
            ++index;
        }
    }
    return bits >= 32 ? value : value & ((1u << bits) - 1u);
}

namespace
{
// True when `items` items of `bits` bits starting at item `first` lie inside `byteCount` bytes.
bool HoldsItems(size_t byteCount, uint64_t first, uint64_t items, int bits)
{
    return uint64_t(byteCount) * 8 >= (first + items) * uint64_t(bits);
}
}

bool PackedFloatVector::DecodeFloats(void* out, int itemsPerChunk, size_t chunkStride, uint32_t firstItem, int chunkCount) const
{
    const int bits = m_BitSize;
    if (bits > 32 || itemsPerChunk <= 0)
        return false;
    uint64_t chunks = chunkCount < 0 ? m_NumItems / uint32_t(itemsPerChunk) : uint64_t(chunkCount);
    uint64_t items = chunks * uint64_t(itemsPerChunk);
    if (uint64_t(firstItem) + items > m_NumItems || !HoldsItems(m_Data.size(), firstItem, items, bits))
        return false;

    const double scale = bits == 0 ? double(m_Range) : double(m_Range) / (std::ldexp(1.0, bits) - 1.0);
    uint64_t position = uint64_t(firstItem) * bits;
    unsigned char* dst = static_cast<unsigned char*>(out);
    for (uint64_t c = 0; c < chunks; ++c, dst += chunkStride)
    {
        float* floats = reinterpret_cast<float*>(dst);
        for (int i = 0; i < itemsPerChunk; ++i, position += bits)
        {
            uint32_t x = bits == 0 ? 0 : ReadPackedBits(m_Data.data(), position, bits);
            floats[i] = float(double(x) * scale + double(m_Start));
        }
    }
    return true;
}

bool PackedIntVector::DecodeToUInt16(uint16_t* out) const
{
    if (m_BitSize > 16 || !HoldsItems(m_Data.size(), 0, m_NumItems, m_BitSize))
        return false;
    for (uint32_t i = 0; i < m_NumItems; ++i)
        out[i] = m_BitSize == 0 ? 0 : uint16_t(ReadPackedBits(m_Data.data(), uint64_t(i) * m_BitSize, m_BitSize));
    return true;
}

bool PackedIntVector::DecodeToUInt32(uint32_t* out) const
{
    if (m_BitSize > 32 || !HoldsItems(m_Data.size(), 0, m_NumItems, m_BitSize))
        return false;
    for (uint32_t i = 0; i < m_NumItems; ++i)
        out[i] = m_BitSize == 0 ? 0 : ReadPackedBits(m_Data.data(), uint64_t(i) * m_BitSize, m_BitSize);
    return true;
}

bool PackedQuatVector::DecodeQuaternions(float* out) const
{
    if (!HoldsItems(m_Data.size(), 0, m_NumItems, 32))
        return false;
    uint64_t position = 0;
    for (uint32_t item = 0; item < m_NumItems; ++item, out += 4)
    {
        uint32_t header = ReadPackedBits(m_Data.data(), position, 3);
        position += 3;
        int missing = int(header & 3);
        double sum = 0.0;
        for (int j = 0; j < 4; ++j)
        {
            if (j == missing)
                continue;
            int width = j == ((missing + 1) & 3) ? 9 : 10;
            uint32_t v = ReadPackedBits(m_Data.data(), position, width);
            position += width;
            double component = double(v) / ((std::ldexp(1.0, width) - 1.0) * 0.5) - 1.0;
            out[j] = float(component);
            sum += double(out[j]) * double(out[j]);
        }
        float w = std::sqrt(float(1.0 - sum));
        out[missing] = (header & 4) ? -w : w;
    }
    return true;
}
