#pragma once
// The string code of the bit streams: a canonical prefix code over bytes. A text travels as the
// length of its code in bits (the stream's compact unsigned form) followed by the code bits. The code
// gives common letters 5 bits and rare bytes up to 10; every byte value has a code.

#include "Foundation/Strings/QorvaString.h"

#include <cstddef>
#include <cstdint>

class BitStream;

class StringCompressor
{
public:
    static StringCompressor& Instance();

    // Encodes at most maxBytes bytes of the text (the rest is cut). Only language 0 exists.
    void EncodeString(const char* text, size_t length, uint32_t maxBytes, BitStream& output, int languageId = 0) const;
    // Decodes one text of at most maxBytes − 1 bytes (maxBytes counts a terminator, as a C buffer of
    // that size would). A code longer than the stream, one that ends inside a symbol or one that
    // decodes to more bytes fails; the output is then empty. A code that fits the stream is skipped
    // in every case, so the values after it stay in place.
    bool DecodeString(QorvaStr& output, uint32_t maxBytes, BitStream& input, int languageId = 0) const;

    // The code length in bits of one byte value (5 to 10).
    int CodeLength(uint8_t value) const { return m_Length[value]; }

private:
    StringCompressor();

    uint8_t m_Length[256];
    uint16_t m_Code[256];
    // Canonical decoding: per code length the first code, the count and where its symbols begin.
    uint16_t m_FirstCode[11];
    uint16_t m_Count[11];
    uint16_t m_Offset[11];
    uint8_t m_Sorted[256];
};
