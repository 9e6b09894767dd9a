#pragma once

#include <cstddef>
#include <cstdint>

#include <iterator>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"

// The engine's own UTF-8 / UTF-16 converter. Ill-formed UTF-8 (overlong forms, encoded
// surrogates, stray continuation bytes, five- and six-byte forms) fails the whole conversion; a
// sequence cut off at the end of the input is dropped; characters beyond U+FFFF become U+FFFD
// (no surrogate pairs are produced).

enum UTF8DecodeResult
{
    kUTF8DecodeOk = 0,
    kUTF8DecodeTruncated = 1,   // input ends inside a sequence; that sequence is not converted
    kUTF8DecodeIllFormed = 3,
};

// Decodes until the input ends or a sequence fails; the cursors are left after the last
// converted sequence. The output needs room for one unit per input byte.
UTF8DecodeResult DecodeUTF8ToUTF16(const uint8_t** input, const uint8_t* inputEnd, uint16_t** output);

// Output room: byteCount units. False (and a count of 0) for ill-formed input.
bool ConvertUTF8ToUTF16Buffer(const char* utf8, size_t byteCount, uint16_t* output, size_t* unitCount);
bool ConvertUTF8ToUTF16Array(const char* utf8, size_t byteCount, dynamic_array<uint16_t>& output);
bool ConvertStringToUTF16Array(const QorvaStr& text, dynamic_array<uint16_t>& output);

// Output room: 4 x unitCount bytes. Pairs of surrogates join; a lone surrogate is encoded as is.
bool EncodeUTF16ToUTF8(const uint16_t* units, size_t unitCount, char* output, size_t* byteCount);
bool ConvertUTF16ArrayToString(const dynamic_array<uint16_t>& units, QorvaStr& output);
