#pragma once
#include <iterator>   // DynamicArray.h uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include <cstdint>

// Runs of fixed-width numbers packed back to back, least significant bit first: item k takes the
// bits [k·n, (k + 1)·n) of m_Data. Decoders check that the data holds the items they read and
// return false (writing nothing) when it does not, since the numbers come from files.

// Quantised floats: item x of n bits stands for m_Start + x·m_Range/(2ⁿ − 1) (m_Range itself when n = 0).
class PackedFloatVector
{
public:
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    PackedFloatVector() : m_Data(kMemDynamicArray) {}

    // Writes `itemsPerChunk` floats a chunk, chunks `chunkStride` bytes apart, starting at item
    // `firstItem`; chunkCount −1 means every whole chunk.
    bool DecodeFloats(void* out, int itemsPerChunk, size_t chunkStride, uint32_t firstItem = 0, int chunkCount = -1) const;
    bool UnpackFloats(void* out, int itemsPerChunk, size_t chunkStride, uint32_t firstItem = 0, int chunkCount = -1) const
    {
        return DecodeFloats(out, itemsPerChunk, chunkStride, firstItem, chunkCount);
    }
    // Quantises `chunkCount` chunks of `itemsPerChunk` floats (chunks `chunkStride` bytes apart)
    // over their range at `bitSize` bits; `adjustBitSize` adds the bits the range itself needs.
    void PackFloats(const void* data, int itemsPerChunk, size_t chunkStride, int chunkCount, int bitSize, bool adjustBitSize);

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

// Unsigned integers of n bits each.
class PackedIntVector
{
public:
    uint32_t m_NumItems = 0;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    PackedIntVector() : m_Data(kMemDynamicArray) {}

    // Widths up to 16 bits.
    bool DecodeToUInt16(uint16_t* out) const;
    bool DecodeToUInt32(uint32_t* out) const;
    // True when m_Data holds all m_NumItems items (a width of 0 holds any count in no bytes).
    bool DataHoldsItems() const { return m_BitSize <= 32 && uint64_t(m_Data.size()) * 8 >= uint64_t(m_NumItems) * m_BitSize; }
    bool UnpackInts(uint16_t* out) const { return DecodeToUInt16(out); }
    bool UnpackInts(uint32_t* out) const { return DecodeToUInt32(out); }
    // The bit size is that of the largest value.
    void PackInts(const uint16_t* values, uint32_t count);
    void PackInts(const uint32_t* values, uint32_t count);

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

// Unit quaternions in 32 bits: a 3-bit header naming the dropped component (and its sign), then the
// other three at 9 or 10 bits.
class PackedQuatVector
{
public:
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;

    PackedQuatVector() : m_Data(kMemDynamicArray) {}

    // Four floats (x, y, z, w) an item.
    bool DecodeQuaternions(float* out) const;
    bool UnpackQuats(float* out) const { return DecodeQuaternions(out); }
    // True when m_Data holds all m_NumItems items (32 bits each).
    bool DataHoldsItems() const { return uint64_t(m_Data.size()) >= uint64_t(m_NumItems) * 4; }
    // Four floats (x, y, z, w) an item, 32 bits each when packed.
    void PackQuats(const float* quaternions, uint32_t count);

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};

// The names the mesh and animation code use for the three forms.
typedef PackedFloatVector PackedBitVectorFloat;
typedef PackedIntVector PackedBitVectorInt;
typedef PackedQuatVector PackedBitVectorQuat;

// Writes the low `bits` (≤ 32) bits of `value` at bit position `bitPosition` into zeroed bytes.
void WritePackedBits(uint8_t* data, uint64_t bitPosition, int bits, uint32_t value);

// Reads one item of `bits` (≤ 32) bits at bit position `bitPosition`, least significant bit first.
uint32_t ReadPackedBits(const uint8_t* data, uint64_t bitPosition, int bits);
