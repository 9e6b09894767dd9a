#pragma once
// A growable stream of bits. Bits go most significant first within each byte and values follow each
// other with no byte alignment; the stream counts the bits written and keeps a read cursor in bits.
// Every read checks what is left first: a short read fails and leaves its target untouched.

#include "Foundation/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

class BitStream
{
public:
    BitStream();
    // A stream over a copy of received bytes, for reading.
    BitStream(const uint8_t* data, size_t byteCount);

    void Reset();

    void Write0() { WriteBit(false); }
    void Write1() { WriteBit(true); }
    void WriteBit(bool value);
    // n bits taken from `input` in memory order: whole bytes all 8 bits, a last partial byte of k bits
    // its k low bits; each most significant first.
    void WriteBits(const uint8_t* input, uint32_t bitCount);
    void WriteBytes(const void* input, size_t byteCount);

    // Typed writes put multi-byte numbers into network byte order first.
    void Write(bool value) { WriteBit(value); }
    void Write(uint8_t value) { WriteBits(&value, 8); }
    void Write(int8_t value) { Write(uint8_t(value)); }
    void Write(uint16_t value);
    void Write(int16_t value) { Write(uint16_t(value)); }
    void Write(uint32_t value);
    void Write(int32_t value) { Write(uint32_t(value)); }
    void Write(float value);
    // The compact unsigned form: for each high byte that is zero one 1 bit; at the first nonzero byte
    // a 0 bit and that byte with every lower one; the last byte as 1 and its low nibble when its high
    // nibble is zero, else 0 and the byte.
    void WriteCompressed(uint32_t value);

    bool ReadBit(bool& value);
    // The inverse of WriteBits: a last partial byte receives the bits in its low end, its high bits zero.
    bool ReadBits(uint8_t* output, uint32_t bitCount);
    bool ReadBytes(void* output, size_t byteCount);
    bool Read(bool& value) { return ReadBit(value); }
    bool Read(uint8_t& value) { return ReadBits(&value, 8); }
    bool Read(int8_t& value);
    bool Read(uint16_t& value);
    bool Read(int16_t& value);
    bool Read(uint32_t& value);
    bool Read(int32_t& value);
    bool Read(float& value);
    bool ReadCompressed(uint32_t& value);

    // Zero bits up to the next whole byte (nothing when the stream ends on one); the read cursor's
    // counterpart skips the same bits.
    void AlignWriteToByteBoundary()
    {
        while (m_BitsUsed % 8 != 0)
            WriteBit(false);
    }
    bool AlignReadToByteBoundary()
    {
        const uint32_t next = (m_ReadOffset + 7) / 8 * 8;
        if (next > m_BitsUsed)
            return false;
        m_ReadOffset = next;
        return true;
    }

    uint32_t GetNumberOfBitsUsed() const { return m_BitsUsed; }
    uint32_t GetNumberOfBytesUsed() const { return (m_BitsUsed + 7) / 8; }
    uint32_t GetReadOffset() const { return m_ReadOffset; }
    void SetReadOffset(uint32_t bit) { m_ReadOffset = bit < m_BitsUsed ? bit : m_BitsUsed; }
    uint32_t GetNumberOfUnreadBits() const { return m_BitsUsed - m_ReadOffset; }
    const uint8_t* GetData() const { return m_Data.data(); }

private:
    void Reserve(uint32_t extraBits);
    uint32_t ReadBitUnchecked();

    dynamic_array<uint8_t> m_Data;
    uint32_t m_BitsUsed;
    uint32_t m_ReadOffset;
};
