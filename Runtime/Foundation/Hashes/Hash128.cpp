/*
 * Feeds data to SpookyHash and converts the 16 result bytes to and from hex text. Both other text
 * forms end in the byte-array overload, so all of them share one digit order.
 */
#include "Foundation/Hashes/Hash128.h"

#include <cstring>

#include "Foundation/Hashes/SpookyHash.h"

namespace
{
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}
} // namespace

void Hash128::Append(const void* data, size_t length)
{
    SpookyHash::Hash128(data, length, &hashData.u64[0], &hashData.u64[1]);
}

QorvaStr Hash128ToString(const uint8_t bytes[16])
{
    static const char kDigits[] = "0123456789abcdef";
    char text[32];
    for (int i = 0; i < 16; ++i)
    {
        text[i * 2] = kDigits[bytes[i] >> 4];
        text[i * 2 + 1] = kDigits[bytes[i] & 15];
    }
    return QorvaStr(text, 32);
}

QorvaStr Hash128ToString(const Hash128& hash)
{
    return Hash128ToString(hash.hashData.bytes);
}

QorvaStr Hash128WordsToString(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    const uint32_t words[4] = {w0, w1, w2, w3};
    uint8_t bytes[16];
    // Low byte first whatever the host's order: the word 0x01234567 prints as 67452301.
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            bytes[w * 4 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    return Hash128ToString(bytes);
}

Hash128 StringToHash128(const char* text)
{
    Hash128 result;
    const size_t length = strlen(text);
    // An odd last digit is dropped: "abc" sets byte 0 to 0xab and leaves the rest zero. Digits
    // past the 32nd are ignored.
    const size_t pairs = length <= 32 ? length / 2 : 16;
    for (size_t i = 0; i < pairs; ++i)
        result.hashData.bytes[i] =
            static_cast<uint8_t>(16 * HexDigitValue(text[2 * i]) + HexDigitValue(text[2 * i + 1]));
    return result;
}
