/*
 * Packs floats, unsigned integers and quaternions into runs of fixed-width bit codes and unpacks
 * them again. The packers choose a width and fill the vector's fields first, then size zeroed
 * bytes and write codes at a running bit position. The decoders check those fields against the
 * byte count before touching the output, then turn each code back into a number. Writer and reader
 * share one bit order and, for quaternions, one component order, so a change to either side must
 * be matched in the other.
 */
#include "Math/PackedBitVector.h"
#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

// Gathers the value byte by byte without a bounds check, so callers must first know that the data
// holds the item. For 10 bits at position 10 it takes 6 bits from byte 1, then ORs byte 2 in at
// bit 6.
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
    // The last byte may bring in bits of the next item, which the mask removes. Width 32 skips it
    // because shifting a 32-bit 1 by 32 is undefined.
    return bits >= 32 ? value : value & ((1u << bits) - 1u);
}

namespace
{
// True when `items` items of `bits` bits starting at item `first` lie inside `byteCount` bytes.
bool HoldsItems(size_t byteCount, uint64_t first, uint64_t items, int bits)
{
    // A width of 0 needs no bytes, so it passes for any count.
    return uint64_t(byteCount) * 8 >= (first + items) * uint64_t(bits);
}

// The bits from `bitPosition` on (at least 57 of them where the data holds them), least
// significant first; bytes past `size` read as 0.
inline uint64_t LoadBitWindowAt(const uint8_t* data, size_t size, uint64_t bitPosition)
{
    const size_t index = size_t(bitPosition >> 3);
    uint64_t word = 0;
    // Eight whole bytes can be read only away from the end of the data. Near the end the other
    // branch reads just the bytes that remain.
    if (index + 8 <= size)
    {
        for (int i = 7; i >= 0; --i)
            word = (word << 8) | data[index + size_t(i)];
    }
    else
    {
        for (size_t i = size; i-- > index;)
            word = (word << 8) | data[i];
    }
    // Dropping up to 7 leading bits leaves at least 57, enough for the widest 32-bit item in one
    // load.
    return word >> (bitPosition & 7);
}
}

bool PackedFloatVector::DecodeFloats(void* out, int itemsPerChunk, size_t chunkStride, uint32_t firstItem, int chunkCount) const
{
    const int bits = m_BitSize;
    if (bits > 32 || itemsPerChunk <= 0)
        return false;
    // Leftover items that don't fill a chunk are not counted: 14 items at 3 per chunk give 4
    // chunks.
    uint64_t chunks = chunkCount < 0 ? m_NumItems / uint32_t(itemsPerChunk) : uint64_t(chunkCount);
    uint64_t items = chunks * uint64_t(itemsPerChunk);
    // The item count is tested first, which bounds the product HoldsItems forms, so it can't
    // overflow 64 bits.
    if (uint64_t(firstItem) + items > m_NumItems || !HoldsItems(m_Data.size(), firstItem, items, bits))
        return false;

    // The largest code maps to the end of the range: with 8 bits, start -1 and range 2, code 255
    // gives 1. At width 0 the divisor would be 0, so it is avoided; each code is then 0 and each
    // float equals m_Start.
    const double scale = bits == 0 ? double(m_Range) : double(m_Range) / (std::ldexp(1.0, bits) - 1.0);
    const uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1ull);
    uint64_t position = uint64_t(firstItem) * bits;
    unsigned char* dst = static_cast<unsigned char*>(out);
    for (uint64_t c = 0; c < chunks; ++c, dst += chunkStride)
    {
        float* floats = reinterpret_cast<float*>(dst);
        for (int i = 0; i < itemsPerChunk; ++i, position += bits)
        {
            uint32_t x = bits == 0 ? 0 : uint32_t(LoadBitWindowAt(m_Data.data(), m_Data.size(), position) & mask);
            floats[i] = float(double(x) * scale + double(m_Start));
        }
    }
    return true;
}

bool PackedIntVector::DecodeToUInt16(uint16_t* out) const
{
    // Wider items are refused because they could lose high bits in a uint16_t.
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
    const uint32_t bits = m_BitSize;
    const uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1ull);
    for (uint32_t i = 0; i < m_NumItems; ++i)
        out[i] = bits == 0 ? 0 : uint32_t(LoadBitWindowAt(m_Data.data(), m_Data.size(), uint64_t(i) * bits) & mask);
    return true;
}

namespace
{
// The decoded value of every 9- and 10-bit component code: code / ((2^n - 1) / 2) - 1, computed in
// double precision as the packing's rule says, once.
struct QuaternionComponentTables
{
    float nine[512];
    float ten[1024];
    QuaternionComponentTables()
    {
        // Code 0 gives -1 and code 511 gives +1. No code gives exactly 0, since 255 and 256 fall
        // on either side of it.
        for (int v = 0; v < 512; ++v)
            nine[v] = float(double(v) / (511.0 * 0.5) - 1.0);
        for (int v = 0; v < 1024; ++v)
            ten[v] = float(double(v) / (1023.0 * 0.5) - 1.0);
    }
};
const QuaternionComponentTables& ComponentTables()
{
    // Built on the first call; C++ makes this initialisation run once even when threads race to
    // it.
    static const QuaternionComponentTables tables;
    return tables;
}
} // namespace

bool PackedQuatVector::DecodeQuaternions(float* out) const
{
    if (!HoldsItems(m_Data.size(), 0, m_NumItems, 32))
        return false;
    const QuaternionComponentTables& tables = ComponentTables();
    const uint8_t* data = m_Data.data();
    for (uint32_t item = 0; item < m_NumItems; ++item, out += 4)
    {
        // Every item is 32 bits: the 3-bit header, then the three kept components in index order.
        const uint8_t* at = data + size_t(item) * 4;
        // Assembled from single bytes, so the result doesn't depend on the host's byte order or on
        // alignment.
        uint32_t bits = uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
        const uint32_t header = bits & 7u;
        bits >>= 3;
        const int missing = int(header & 3);
        double sum = 0.0;
        for (int j = 0; j < 4; ++j)
        {
            if (j == missing)
                continue;
            float component;
            // The component after the dropped one, wrapping from 3 to 0, has 9 bits and the others
            // 10, so 3 + 9 + 10 + 10 fills 32. With header 5, component 1 is dropped and negative,
            // and the stored order is 0 (10 bits), 2 (9), 3 (10).
            if (j == ((missing + 1) & 3))
            {
                component = tables.nine[bits & 511u];
                bits >>= 9;
            }
            else
            {
                component = tables.ten[bits & 1023u];
                bits >>= 10;
            }
            out[j] = component;
            sum += double(component) * double(component);
        }
        // Damaged data may hold components whose squares sum above 1: the fourth is then 0.
        const double rest = 1.0 - sum;
        const float w = std::sqrt(float(rest > 0.0 ? rest : 0.0));
        // The root loses the sign, so header bit 2 restores it.
        out[missing] = (header & 4) ? -w : w;
    }
    return true;
}

void WritePackedBits(uint8_t* data, uint64_t bitPosition, int bits, uint32_t value)
{
    if (bits < 32)
        value &= (1u << bits) - 1u;
    uint64_t index = bitPosition >> 3;
    int offset = int(bitPosition & 7);
    int written = 0;
    while (written < bits)
    {
        int n = std::min(8 - offset, bits - written);
        // Bits are ORed in and never cleared, which is why the packers zero their bytes first.
        data[index] |= uint8_t(((value >> written) & ((1u << n) - 1u)) << offset);
        written += n;
        offset += n;
        if (offset == 8)
        {
            offset = 0;
            ++index;
        }
    }
}

namespace
{
int SignificantBits(uint32_t value)
{
    int bits = 0;
    while (value != 0)
    {
        ++bits;
        value >>= 1;
    }
    return bits;
}

template<class T>
void PackIntItems(PackedIntVector& vector, const T* values, uint32_t count)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max<uint32_t>(largest, values[i]);
    // Values {1, 5, 3} need 3 bits each, so 9 bits round up to 2 bytes. Empty or all-zero input
    // gives width 0 and no bytes.
    const int bits = SignificantBits(largest);
    vector.m_NumItems = count;
    vector.m_BitSize = uint8_t(bits);
    vector.m_Data.clear();
    vector.m_Data.resize_initialized((uint64_t(count) * bits + 7) / 8, 0);
    for (uint32_t i = 0; i < count; ++i)
        WritePackedBits(vector.m_Data.data(), uint64_t(i) * bits, bits, values[i]);
}
} // namespace

void PackedIntVector::PackInts(const uint16_t* values, uint32_t count) { PackIntItems(*this, values, count); }
void PackedIntVector::PackInts(const uint32_t* values, uint32_t count) { PackIntItems(*this, values, count); }

void PackedFloatVector::PackFloats(const void* data, int itemsPerChunk, size_t chunkStride, int chunkCount, int bitSize,
                                   bool adjustBitSize)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (int c = 0; c < chunkCount; ++c)
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            float v;
            std::memcpy(&v, bytes + size_t(c) * chunkStride + size_t(i) * 4, 4);
            // A not-a-number fails both comparisons and leaves the bounds unchanged.
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
    m_Range = maximum - minimum;
    // Values that are not finite have no range to quantise over: every item becomes the start.
    if (!std::isfinite(m_Range))
    {
        maximum = minimum;
        m_Range = 0.0f;
    }
    int bits = bitSize;
    // Adds the base-2 logarithm of the range, rounded up, to keep the step size roughly steady.
    // From 12 bits, a range of 10 gives 16, while a range of 0.3 gives 11.
    if (adjustBitSize && m_Range > 0.0f)
        bits += int(std::ceil(std::log(m_Range) / 0.6931472f));
    if (bits > 32)
        bits = 32;
    if (bits < 0)
        bits = 0;
    // A single repeated value is carried by m_Start alone, with no data bytes.
    if (minimum == maximum)
        bits = 0;
    m_Start = minimum;
    m_BitSize = uint8_t(bits);
    m_NumItems = uint32_t(itemsPerChunk) * uint32_t(chunkCount);
    m_Data.clear();
    m_Data.resize_initialized((uint64_t(m_NumItems) * bits + 7) / 8, 0);
    if (bits == 0)
        return;
    const float scale = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    const float maxValue = float(std::ldexp(1.0, bits) - 1.0);
    uint64_t position = 0;
    for (int c = 0; c < chunkCount; ++c)
        for (int i = 0; i < itemsPerChunk; ++i, position += bits)
        {
            float v;
            std::memcpy(&v, bytes + size_t(c) * chunkStride + size_t(i) * 4, 4);
            float t = (v - m_Start) * scale;
            t = t > 0.0f ? (t > 1.0f ? 1.0f : t) : 0.0f;  // not-a-number becomes 0
            // Rounds to the nearest code: 0 in a range of -1 to 1 at 8 bits gives 127.5 + 0.5, so
            // code 128.
            const float q = std::floor(maxValue * t + 0.5f);
            // At 32 bits maxValue rounds up to 4294967296 as a float, which uint32_t can't hold,
            // so the code is capped before the conversion.
            WritePackedBits(m_Data.data(), position, bits, q >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(q));
        }
}

// Expects unit quaternions and doesn't normalise them, since the decoder rebuilds the dropped
// component from a squared length of 1.
void PackedQuatVector::PackQuats(const float* quaternions, uint32_t count)
{
    m_NumItems = count;
    m_Data.clear();
    m_Data.resize_initialized(size_t(count) * 4, 0);
    uint64_t position = 0;
    for (uint32_t q = 0; q < count; ++q)
    {
        const float* c = quaternions + size_t(q) * 4;
        int largest = 0;
        // Dropping the largest component keeps its rebuilt value least sensitive to rounding in
        // the others. On a tie the lowest index wins.
        for (int k = 1; k < 4; ++k)
            if (std::fabs(c[k]) > std::fabs(c[largest]))
                largest = k;
        const uint32_t header = uint32_t(largest) | (c[largest] < 0.0f ? 4u : 0u);
        WritePackedBits(m_Data.data(), position, 3, header);
        position += 3;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            float m = float((double(c[k]) + 1.0) * 0.5);
            m = m > 0.0f ? (m > 1.0f ? 1.0f : m) : 0.0f;  // not-a-number becomes 0
            const int width = k == ((largest + 1) & 3) ? 9 : 10;
            const float maxValue = float((1u << width) - 1u);
            // The code is truncated here, not rounded: a component of 0 at 9 bits gives 255.5,
            // stored as 255, and decodes to about -0.002.
            WritePackedBits(m_Data.data(), position, width, uint32_t(maxValue * m));
            position += width;
        }
    }
}
