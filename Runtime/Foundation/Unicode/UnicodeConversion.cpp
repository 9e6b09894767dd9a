/*
 * Converts text between UTF-8 and UTF-16. DecodeUTF8ToUTF16 holds the decoding loop: it takes a
 * sequence's length from the lead byte, checks the bytes, then moves both cursors past it; the
 * buffer, array and string functions wrap it. The other way, EncodeUTF16ToUTF8 joins surrogate
 * pairs and writes one to four bytes per character. The array functions first make room for the
 * worst case, then shrink to the count written.
 */
#include "Foundation/Unicode/UnicodeConversion.h"

namespace
{
// Continuation bytes that follow a lead byte (0 also for the continuation bytes themselves).
int TrailingBytes(uint8_t lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// Indexed by the sequence length in bytes, so entry 0 is not used and a single byte gets no mark.
const uint8_t kLeadMarks[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// The well-formed byte sequences of the Unicode standard (its table 3-7).
bool IsWellFormed(const uint8_t* s, int trailing)
{
    if (trailing > 3)
        return false;
    const uint8_t lead = s[0];
    // Checks run from the last byte back to the lead, each case falling into the next shorter one.
    switch (trailing)
    {
        case 3:
            if (s[3] < 0x80 || s[3] > 0xBF)
                return false;
            [[fallthrough]];
        case 2:
            if (s[2] < 0x80 || s[2] > 0xBF)
                return false;
            [[fallthrough]];
        case 1:
        {
            const uint8_t second = s[1];
            if (second > 0xBF)
                return false;
            // The second byte's range depends on the lead: E0 and F0 raise the minimum against
            // overlong forms, ED lowers the maximum to keep out surrogates, and F4 stops at
            // U+10FFFF.
            switch (lead)
            {
                case 0xE0: if (second < 0xA0) return false; break;
                case 0xED: if (second > 0x9F) return false; break;
                case 0xF0: if (second < 0x90) return false; break;
                case 0xF4: if (second > 0x8F) return false; break;
                default: if (second < 0x80) return false; break;
            }
            [[fallthrough]];
        }
        case 0:
            // 80 to BF cannot start a sequence, and C0 or C1 could only encode values that fit in
            // one byte.
            if (lead >= 0x80 && lead < 0xC2)
                return false;
            if (lead > 0xF4)
                return false;
    }
    return true;
}
} // namespace

UTF8DecodeResult DecodeUTF8ToUTF16(const uint8_t** input, const uint8_t* inputEnd, uint16_t** output)
{
    const uint8_t* in = *input;
    uint16_t* out = *output;
    UTF8DecodeResult result = kUTF8DecodeOk;
    while (in < inputEnd)
    {
        const int trailing = TrailingBytes(*in);
        // Must come before IsWellFormed, which reads up to in[trailing].
        if (trailing >= inputEnd - in)
        {
            result = kUTF8DecodeTruncated;
            break;
        }
        if (!IsWellFormed(in, trailing))
        {
            result = kUTF8DecodeIllFormed;
            break;
        }
        // The mask keeps the lead's payload bits: 7F, 1F, 0F or 07 for 0 to 3 trailing bytes. E2
        // 82 AC starts as 2, becomes 82 and ends as 20AC (all hexadecimal).
        uint32_t codePoint = static_cast<uint32_t>(*in) & (0xFFu >> (trailing == 0 ? 1 : trailing + 2));
        for (int i = 1; i <= trailing; ++i)
            codePoint = (codePoint << 6) | (in[i] & 0x3Fu);
        in += trailing + 1;
        *out++ = codePoint <= 0xFFFF ? static_cast<uint16_t>(codePoint) : static_cast<uint16_t>(0xFFFD);
    }
    *input = in;
    *output = out;
    return result;
}

bool ConvertUTF8ToUTF16Buffer(const char* utf8, size_t byteCount, uint16_t* output, size_t* unitCount)
{
    const uint8_t* in = reinterpret_cast<const uint8_t*>(utf8);
    uint16_t* out = output;
    // A truncated end still counts as success, and the units decoded before it are kept.
    if (DecodeUTF8ToUTF16(&in, in + byteCount, &out) == kUTF8DecodeIllFormed)
    {
        *unitCount = 0;
        return false;
    }
    *unitCount = static_cast<size_t>(out - output);
    return true;
}

bool ConvertUTF8ToUTF16Array(const char* utf8, size_t byteCount, dynamic_array<uint16_t>& output)
{
    // A sequence yields one unit and takes at least one byte, so byteCount units are enough.
    output.resize_uninitialized(byteCount);
    size_t units = 0;
    const bool ok = ConvertUTF8ToUTF16Buffer(utf8, byteCount, output.data(), &units);
    output.resize_uninitialized(units);
    return ok;
}

bool ConvertStringToUTF16Array(const QorvaStr& text, dynamic_array<uint16_t>& output)
{
    return ConvertUTF8ToUTF16Array(text.data(), text.size(), output);
}

bool EncodeUTF16ToUTF8(const uint16_t* units, size_t unitCount, char* output, size_t* byteCount)
{
    uint8_t* out = reinterpret_cast<uint8_t*>(output);
    for (size_t i = 0; i < unitCount; ++i)
    {
        uint32_t codePoint = units[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < unitCount && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
        {
            // D83D DE00 gives F400 + 200 + 10000 = 1F600 in hexadecimal.
            codePoint = ((codePoint - 0xD800) << 10) + (units[i + 1] - 0xDC00) + 0x10000;
            ++i;
        }
        const int length = codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
        // Filled from the last byte back, taking six low bits each time; what remains afterwards
        // belongs in the lead byte.
        for (int k = length - 1; k > 0; --k)
        {
            out[k] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
            codePoint >>= 6;
        }
        out[0] = static_cast<uint8_t>(kLeadMarks[length] | codePoint);
        out += length;
    }
    *byteCount = static_cast<size_t>(out - reinterpret_cast<uint8_t*>(output));
    return true;
}

bool ConvertUTF16ArrayToString(const dynamic_array<uint16_t>& units, QorvaStr& output)
{
    output.resize(units.size() * 4);
    size_t bytes = 0;
    EncodeUTF16ToUTF8(units.data(), units.size(), &output[0], &bytes);
    output.resize(bytes);
    return true;
}
