/*
 * Defines a sample value that covers the kinds of field a stream can hold, with one Transfer
 * template that serves writing, reading and type tree building alike. The order of calls in that
 * template is the stored layout, so a change there changes the bytes and the tree together. Tests
 * fill a sample, pass it through a transfer and compare the result with the equality operator.
 */
#pragma once
// Small serializable structures shared by the transfer tests.

#include "Serialization/SerializeTraits.h"
#include "Foundation/Strings/QorvaString.h"

#include <cstdint>
#include <map>
#include <vector>

// Every basic kind, a string, two sequences, a map, a typeless block and an empty string.
struct StreamSample
{
    DECLARE_SERIALIZE(StreamSample)

    bool m_Bool = false;
    uint8_t m_UInt8 = 0;
    int16_t m_SInt16 = 0;
    uint16_t m_UInt16 = 0;
    int32_t m_Int = 0;
    uint32_t m_UInt = 0;
    int64_t m_SInt64 = 0;
    uint64_t m_UInt64 = 0;
    float m_Float = 0;
    double m_Double = 0;
    QorvaStr m_String;
    std::vector<int32_t> m_Ints;
    std::vector<int16_t> m_Shorts;
    std::map<int32_t, QorvaStr> m_Map;
    std::vector<uint8_t> m_Blob;
    QorvaStr m_Empty;

    static StreamSample Filled()
    {
        StreamSample s;
        s.m_Bool = true;
        // The unsigned values have their top bit set and several others are negative, so a wrong
        // sign extension or a truncated width changes the result. m_Empty is left alone to cover a
        // string of length zero.
        s.m_UInt8 = 0xAB;
        s.m_SInt16 = -2;
        s.m_UInt16 = 0xBEEF;
        s.m_Int = -123456;
        s.m_UInt = 0xDEADBEEF;
        s.m_SInt64 = -0x123456789LL;
        s.m_UInt64 = 0xFEDCBA9876543210ULL;
        s.m_Float = 1.5f;
        s.m_Double = -2.25;
        s.m_String = "hello";
        s.m_Ints = {1, -2, 3};
        s.m_Shorts = {7, -8, 9};
        s.m_Map = {{1, "a"}, {2, "bc"}};
        s.m_Blob = {1, 2, 3, 4, 5};
        return s;
    }
    bool operator==(const StreamSample& o) const
    {
        // Exact comparison of the floating-point fields works because a round trip should return
        // the same bits; 1.5 and -2.25 are also exactly representable.
        return m_Bool == o.m_Bool && m_UInt8 == o.m_UInt8 && m_SInt16 == o.m_SInt16 && m_UInt16 == o.m_UInt16 &&
               m_Int == o.m_Int && m_UInt == o.m_UInt && m_SInt64 == o.m_SInt64 && m_UInt64 == o.m_UInt64 &&
               m_Float == o.m_Float && m_Double == o.m_Double && m_String == o.m_String && m_Ints == o.m_Ints &&
               m_Shorts == o.m_Shorts && m_Map == o.m_Map && m_Blob == o.m_Blob && m_Empty == o.m_Empty;
    }
};

template<class TransferFunction>
void StreamSample::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Bool);
    TRANSFER(m_UInt8);
    TRANSFER(m_SInt16);
    TRANSFER(m_UInt16);
    TRANSFER(m_Int);
    TRANSFER(m_UInt);
    TRANSFER(m_SInt64);
    TRANSFER(m_UInt64);
    TRANSFER(m_Float);
    TRANSFER(m_Double);
    TRANSFER(m_String);
    TRANSFER(m_Ints);
    TRANSFER(m_Shorts);
    // Three shorts take 6 bytes, which is not a multiple of 4, so the map needs this explicit
    // alignment to start on a boundary.
    transfer.Align();
    TRANSFER(m_Map);
    // The size goes both ways: a writer stores it and a reader overwrites it. The resize must
    // therefore come between the two typeless calls, so that the data pointer is taken from a
    // buffer that already has blobSize bytes.
    unsigned blobSize = static_cast<unsigned>(m_Blob.size());
    transfer.TransferTypeless(&blobSize, "m_Blob");
    if (transfer.IsReading())
        m_Blob.resize(blobSize);
    transfer.TransferTypelessData(blobSize, m_Blob.empty() ? NULL : m_Blob.data());
    TRANSFER(m_Empty);
}
