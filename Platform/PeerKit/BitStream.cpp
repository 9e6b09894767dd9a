/*
 * Packs values into one byte array at bit positions and takes them out again, with separate
 * cursors for writing and reading. Multi-byte writes end in WriteBits and multi-byte reads in
 * ReadBits, which checks the remaining length once and then pulls bits through ReadBitUnchecked.
 * Writers OR ones into bytes that Reserve added as zeros, so the bits past the write cursor have
 * to stay zero. Writing does not move the read cursor, so values come back in the order they went
 * in.
 */
#include "Platform/PeerKit/BitStream.h"

#include <cstring>

BitStream::BitStream() : m_Data(kMemNetwork), m_BitsUsed(0), m_ReadOffset(0) {}

BitStream::BitStream(const uint8_t* data, size_t byteCount) : BitStream()
{
    // The stream counts bits in 32 bits: longer input is cut (no packet comes near it).
    const size_t limit = size_t(UINT32_MAX / 8);
    if (byteCount > limit)
        byteCount = limit;
    if (byteCount == 0)
        return;
    m_Data.assign(data, data + byteCount);
    m_BitsUsed = uint32_t(byteCount * 8);
}

void BitStream::Reset()
{
    m_Data.clear();
    m_BitsUsed = 0;
    m_ReadOffset = 0;
}

void BitStream::Reserve(uint32_t extraBits)
{
    // Rounds up to whole bytes: 13 bits used and 4 more need (13 + 4 + 7) / 8 = 3 bytes. The added
    // bytes are zero, which the OR in the writers counts on.
    const size_t bytes = (size_t(m_BitsUsed) + extraBits + 7) / 8;
    while (m_Data.size() < bytes)
        m_Data.push_back(0);
}

void BitStream::WriteBit(bool value)
{
    Reserve(1);
    // A zero needs no store, since the reserved bit is zero already. At m_BitsUsed 10 a one sets
    // 0x80 >> 2 = 0x20 in byte 1.
    if (value)
        m_Data.data()[m_BitsUsed >> 3] |= uint8_t(0x80u >> (m_BitsUsed & 7));
    ++m_BitsUsed;
}

void BitStream::WriteBits(const uint8_t* input, uint32_t bitCount)
{
    if (bitCount == 0)
        return;
    Reserve(bitCount);
    // Taken after Reserve, because growing the array can move its storage.
    uint8_t* data = m_Data.data();
    for (uint32_t byte = 0; bitCount > 0; ++byte)
    {
        const uint32_t take = bitCount >= 8 ? 8 : bitCount;
        // Keeps the low `take` bits: for 12 bits the second byte has take 4 and mask 0x0F.
        const uint32_t value = input[byte] & ((1u << take) - 1u);
        for (uint32_t bit = take; bit-- > 0;)
        {
            if ((value >> bit) & 1u)
                data[m_BitsUsed >> 3] |= uint8_t(0x80u >> (m_BitsUsed & 7));
            ++m_BitsUsed;
        }
        bitCount -= take;
    }
}

void BitStream::WriteBytes(const void* input, size_t byteCount)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(input);
    for (size_t i = 0; i < byteCount; ++i)
        WriteBits(bytes + i, 8);
}

void BitStream::Write(uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    WriteBits(bytes, 16);
}

void BitStream::Write(uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    WriteBits(bytes, 32);
}

void BitStream::Write(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Write(bits);
}

void BitStream::WriteCompressed(uint32_t value)
{
    // 0x1234 becomes two 1 bits for the zero high bytes, a 0 bit, then 0x12 and 0x34, 19 bits in
    // all. The value 5 takes 8 bits: three 1 bits, another 1 for the short form, then 0101.
    for (int byte = 3; byte >= 1; --byte)
    {
        const uint8_t current = uint8_t(value >> (byte * 8));
        if (current == 0)
        {
            Write1();
            continue;
        }
        Write0();
        for (int rest = byte; rest >= 0; --rest)
            Write(uint8_t(value >> (rest * 8)));
        return;
    }
    const uint8_t last = uint8_t(value);
    if ((last & 0xF0u) == 0)
    {
        Write1();
        WriteBits(&last, 4);
    }
    else
    {
        Write0();
        Write(last);
    }
}

uint32_t BitStream::ReadBitUnchecked()
{
    const uint32_t bit = (m_Data.data()[m_ReadOffset >> 3] >> (7 - (m_ReadOffset & 7))) & 1u;
    ++m_ReadOffset;
    return bit;
}

bool BitStream::ReadBit(bool& value)
{
    if (GetNumberOfUnreadBits() < 1)
        return false;
    value = ReadBitUnchecked() != 0;
    return true;
}

bool BitStream::ReadBits(uint8_t* output, uint32_t bitCount)
{
    // Checked for the whole request before the first bit is taken, so a failure moves no cursor
    // and writes no output.
    if (GetNumberOfUnreadBits() < bitCount)
        return false;
    for (uint32_t byte = 0; bitCount > 0; ++byte)
    {
        const uint32_t take = bitCount >= 8 ? 8 : bitCount;
        uint32_t value = 0;
        for (uint32_t bit = 0; bit < take; ++bit)
            value = (value << 1) | ReadBitUnchecked();
        output[byte] = uint8_t(value);
        bitCount -= take;
    }
    return true;
}

bool BitStream::ReadBytes(void* output, size_t byteCount)
{
    // Compared in bytes, so that byteCount * 8 below cannot exceed 32 bits.
    if (byteCount > GetNumberOfUnreadBits() / 8)
        return false;
    return ReadBits(static_cast<uint8_t*>(output), uint32_t(byteCount * 8));
}

bool BitStream::Read(int8_t& value)
{
    uint8_t raw;
    if (!Read(raw))
        return false;
    value = int8_t(raw);
    return true;
}

bool BitStream::Read(uint16_t& value)
{
    uint8_t bytes[2];
    if (!ReadBits(bytes, 16))
        return false;
    value = uint16_t((bytes[0] << 8) | bytes[1]);
    return true;
}

bool BitStream::Read(int16_t& value)
{
    uint16_t raw;
    if (!Read(raw))
        return false;
    value = int16_t(raw);
    return true;
}

bool BitStream::Read(uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadBits(bytes, 32))
        return false;
    value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    return true;
}

bool BitStream::Read(int32_t& value)
{
    uint32_t raw;
    if (!Read(raw))
        return false;
    value = int32_t(raw);
    return true;
}

bool BitStream::Read(float& value)
{
    uint32_t raw;
    if (!Read(raw))
        return false;
    std::memcpy(&value, &raw, 4);
    return true;
}

bool BitStream::ReadCompressed(uint32_t& value)
{
    // Read into a scratch cursor so that a short stream leaves the cursor where it was.
    const uint32_t start = m_ReadOffset;
    uint32_t result = 0;
    for (int byte = 3; byte >= 1; --byte)
    {
        bool zero;
        if (!ReadBit(zero))
        {
            m_ReadOffset = start;
            return false;
        }
        if (zero)
            continue;
        // The first nonzero byte and the lower ones are gathered in `result`; the caller's value
        // is set once all of them were read.
        for (int rest = byte; rest >= 0; --rest)
        {
            uint8_t current;
            if (!Read(current))
            {
                m_ReadOffset = start;
                return false;
            }
            result |= uint32_t(current) << (rest * 8);
        }
        value = result;
        return true;
    }
    bool nibble;
    uint8_t last = 0;
    // The form bit may be read and its 4 or 8 bits still be missing, so the cursor goes back here
    // too.
    if (!ReadBit(nibble) || !ReadBits(&last, nibble ? 4 : 8))
    {
        m_ReadOffset = start;
        return false;
    }
    value = last;
    return true;
}
