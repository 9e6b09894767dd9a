/*
 * Packs a view id into 16 or 32 bits and unpacks it again. Write emits one or two size bits, a
 * type bit (1 for allocated) and then the payload; Read takes the same bits in the same order, so
 * the two must change together. IsEncodable guards Write with the limits of the 32-bit form.
 */
#include "Networking/NetworkViewID.h"

#include "Foundation/Log/Log.h"
#include "Platform/PeerKit/BitStream.h"

#include <cstdio>

namespace
{
const uint32_t kMax14 = 16383;
const uint32_t kMax29 = 536870911;
const uint32_t kMax10 = 1023;
const uint32_t kMax4 = 15;
const uint32_t kMax15 = 32767;

// A field goes through the raw bit write from its little-endian bytes: the low byte first (8 bits
// when more than 8 are wanted), then the next ones.
void WriteField(BitStream& stream, uint32_t value, uint32_t bits)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    stream.WriteBits(bytes, bits);
}

// Rebuilds what WriteField sent. The bytes start at zero, so those past the field's width add
// nothing to the value.
uint32_t ReadField(BitStream& stream, uint32_t bits)
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    stream.ReadBits(bytes, bits);
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}
}

NetworkViewID NetworkViewID::MakeSceneID(uint32_t id)
{
    NetworkViewID result;
    result.m_ID = id;
    result.m_Type = kSceneKind;
    return result;
}

NetworkViewID NetworkViewID::MakeAllocatedID(uint32_t id)
{
    NetworkViewID result;
    result.m_ID = id;
    result.m_Type = kAllocatedKind;
    return result;
}

bool NetworkViewID::IsEncodable() const
{
    // An allocated id travels without its level prefix, so only the number is checked.
    if (m_Type == kAllocatedKind)
        return m_ID <= kMax29;
    return m_ID <= kMax14 && m_LevelPrefix <= kMax15;
}

void NetworkViewID::Write(BitStream& stream) const
{
    if (!IsEncodable())
    {
        ErrorString(QorvaStr("Network view ID ") + ToString() + " has no wire form; it is sent as the unassigned ID");
        // The unassigned id is allocated id 0, which is encodable, so this call goes one level
        // deep and writes 16 bits. The reader stays in step with whatever follows in the stream.
        NetworkViewID().Write(stream);
        return;
    }
    if (m_Type == kAllocatedKind)
    {
        if (m_ID <= kMax14)
        {
            stream.Write0();
            stream.Write1();
            WriteField(stream, m_ID, 14);
        }
        else
        {
            stream.Write1();
            stream.Write0();
            stream.Write1();
            WriteField(stream, m_ID, 29);
        }
        return;
    }
    // Both fields must fit: prefix 3 with id 1000 takes 2 + 4 + 10 = 16 bits, while id 1024 or
    // prefix 16 needs 3 + 15 + 14 = 32.
    if (m_ID <= kMax10 && m_LevelPrefix <= kMax4)
    {
        stream.Write0();
        stream.Write0();
        WriteField(stream, m_LevelPrefix, 4);
        WriteField(stream, m_ID, 10);
    }
    else
    {
        stream.Write1();
        stream.Write0();
        stream.Write0();
        WriteField(stream, m_LevelPrefix, 15);
        WriteField(stream, m_ID, 14);
    }
}

bool NetworkViewID::Read(BitStream& stream)
{
    *this = NetworkViewID();
    // The shortest form has 16 bits, so this much must be there whatever the first bit says.
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    bool bit = false;
    stream.ReadBit(bit);
    int form = 16;
    if (bit)
    {
        stream.ReadBit(bit);
        form = bit ? 64 : 32;
        // Two bits are gone by now, so the 32-bit form needs 30 more.
        if (stream.GetNumberOfUnreadBits() < uint32_t(form - 2))
            return false;
    }
    bool allocated = false;
    stream.ReadBit(allocated);
    const uint32_t type = allocated ? kAllocatedKind : kSceneKind;
    uint32_t prefix = 0;
    uint32_t id = 0;
    if (form == 16)
    {
        if (!allocated)
            prefix = ReadField(stream, 4);
        id = ReadField(stream, allocated ? 14 : 10);
    }
    else if (form == 32)
    {
        if (!allocated)
            prefix = ReadField(stream, 15);
        id = ReadField(stream, allocated ? 29 : 14);
    }
    m_LevelPrefix = prefix;
    m_ID = id;
    m_Type = type;
    return true;
}

QorvaStr NetworkViewID::ToString() const
{
    char buffer[128];
    if (m_Type == kSceneKind)
        snprintf(buffer, sizeof(buffer), "SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    else
        snprintf(buffer, sizeof(buffer), "AllocatedID: %u", m_ID);
    return QorvaStr(buffer);
}
