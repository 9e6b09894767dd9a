/*
 * Turns a text into a prefix code and back, with tables that the constructor fills once and later
 * calls only read. LengthOfRank gives a byte its code length from its rank, and the constructor
 * numbers the codes from those lengths alone, so two ends agree on the code only while
 * kCommonBytes and the rank limits are the same on both. EncodeString writes the bit count and
 * then the codes; DecodeString uses that count to find the end of the text and to step past it
 * when decoding stops early.
 */
#include "Platform/PeerKit/StringCompressor.h"

#include "Platform/PeerKit/BitStream.h"

#include <cstring>

namespace
{
// Bytes by how common they are in game texts; ranks 0–15 get 5 bits, 16–47 7 bits, 48–95 9 bits and
// the remaining 160 byte values (in ascending order) 10 bits. The lengths fill the code space exactly.
const char kCommonBytes[] = " etaoinshrdlucmf"
                            "gpwybvkxjqzETAOINSHRDLUCMFGPWYBV"
                            "KXJQZ0123456789.,:;!?'\"-_()/\n[]{}<>=+*&%$#@\t\r~^|";

int LengthOfRank(int rank)
{
    return rank < 16 ? 5 : rank < 48 ? 7 : rank < 96 ? 9 : 10;
}
}

StringCompressor& StringCompressor::Instance()
{
    static StringCompressor instance;
    return instance;
}

StringCompressor::StringCompressor()
{
    bool ranked[256] = {};
    int rank = 0;
    // Stops one short of sizeof so that the literal's terminator is not ranked; byte 0 gets its
    // length in the next loop.
    for (size_t i = 0; i + 1 < sizeof(kCommonBytes); ++i)
    {
        const uint8_t value = uint8_t(kCommonBytes[i]);
        ranked[value] = true;
        m_Length[value] = uint8_t(LengthOfRank(rank++));
    }
    for (int value = 0; value < 256; ++value)
        if (!ranked[value])
            m_Length[value] = uint8_t(LengthOfRank(rank++));

    // Canonical codes: by length, then by byte value.
    std::memset(m_Count, 0, sizeof(m_Count));
    int sorted = 0;
    uint32_t code = 0;
    for (int length = 1; length <= 10; ++length)
    {
        m_FirstCode[length] = uint16_t(code);
        m_Offset[length] = uint16_t(sorted);
        for (int value = 0; value < 256; ++value)
        {
            if (m_Length[value] != length)
                continue;
            m_Code[value] = uint16_t(code++);
            m_Sorted[sorted++] = uint8_t(value);
            ++m_Count[length];
        }
        // Doubling moves on to the next length: the 5-bit codes are 0 to 15, so 16 becomes 32 at 6
        // bits, where no code exists, and the 7-bit codes start at 64.
        code <<= 1;
    }
    m_FirstCode[0] = m_Count[0] = m_Offset[0] = 0;
}

void StringCompressor::EncodeString(const char* text, size_t length, uint32_t maxBytes, BitStream& output, int) const
{
    // The cut comes before the bits are summed, so the announced count matches the codes written.
    if (length > maxBytes)
        length = maxBytes;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    uint32_t bits = 0;
    for (size_t i = 0; i < length; ++i)
        bits += m_Length[bytes[i]];
    output.WriteCompressed(bits);
    for (size_t i = 0; i < length; ++i)
    {
        const uint32_t code = m_Code[bytes[i]];
        const uint8_t pair[2] = {uint8_t(code >> 8), uint8_t(code)};
        const uint32_t codeLength = m_Length[bytes[i]];
        // Right-aligned: the high byte carries codeLength − 8 bits when the code is longer than 8.
        if (codeLength > 8)
        {
            output.WriteBits(&pair[0], codeLength - 8);
            output.WriteBits(&pair[1], 8);
        }
        else
            output.WriteBits(&pair[1], codeLength);
    }
}

bool StringCompressor::DecodeString(QorvaStr& output, uint32_t maxBytes, BitStream& input, int) const
{
    output.clear();
    uint32_t bits;
    if (!input.ReadCompressed(bits))
        return false;
    if (bits > input.GetNumberOfUnreadBits())
    {
        input.SetReadOffset(input.GetNumberOfBitsUsed());
        return false;
    }
    const uint32_t end = input.GetReadOffset() + bits;
    // Keeps a maxBytes of 0 from wrapping to a huge limit.
    const uint32_t limit = maxBytes > 0 ? maxBytes - 1 : 0;
    uint32_t code = 0;
    int length = 0;
    bool ok = true;
    while (input.GetReadOffset() < end)
    {
        bool bit = false;
        input.ReadBit(bit);
        code = (code << 1) | (bit ? 1u : 0u);
        ++length;
        if (length > 10)
        {
            ok = false;
            break;
        }
        // The subtraction is unsigned, so a code below the first one of this length wraps to a
        // large number and fails the test too.
        if (code - m_FirstCode[length] < m_Count[length])
        {
            if (output.size() >= limit)
            {
                ok = false;
                break;
            }
            output.push_back(char(m_Sorted[m_Offset[length] + code - m_FirstCode[length]]));
            code = 0;
            length = 0;
        }
    }
    // Bits left over mean the text ended inside a symbol.
    if (length != 0)
        ok = false;
    input.SetReadOffset(end);
    if (!ok)
        output.clear();
    return ok;
}
