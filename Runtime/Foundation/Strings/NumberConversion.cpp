/*
 * Converts between numbers and text without shared mutable state. Printing goes through
 * FormatNumber, and the two integer parsers go through ParseTerminated; both use a stack buffer
 * around the C library calls. The hex routines, SimpleStringToFloat and IsStringNumber work on the
 * characters directly and never consult the locale.
 */
#include "Foundation/Strings/NumberConversion.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
const char kHexDigits[] = "0123456789abcdef";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// The value's type must match the conversion in format exactly, because it passes through a
// variadic call that converts nothing. snprintf always terminates the buffer, so building the
// string from it stays in bounds.
template <typename T>
QorvaStr FormatNumber(const char* format, T value)
{
    char buffer[256];
    snprintf(buffer, sizeof(buffer), format, value);
    return QorvaStr(buffer);
}

// strtol and strtoull need a terminated text; numbers are short, so longer texts are cut (a
// number with more than 255 characters overflows either way).
template <typename Parse>
auto ParseTerminated(std::string_view text, Parse parse)
{
    // A string_view need not end in a zero, so parsing its data directly could run on into
    // whatever follows. The buffer dies on return, so parse must return a value and not a pointer
    // into the text.
    char buffer[256];
    const size_t n = text.size() < sizeof(buffer) - 1 ? text.size() : sizeof(buffer) - 1;
    text.copy(buffer, n);
    buffer[n] = 0;
    return parse(buffer);
}
} // namespace

QorvaStr IntToString(int value)
{
    return FormatNumber("%i", value);
}

QorvaStr UnsignedIntToString(unsigned int value)
{
    return FormatNumber("%u", value);
}

QorvaStr Int64ToString(int64_t value)
{
    // int64_t is plain long on some platforms, while "%lli" expects long long; the cast makes the
    // two agree everywhere.
    return FormatNumber("%lli", static_cast<long long>(value));
}

QorvaStr UInt64ToString(uint64_t value)
{
    return FormatNumber("%llu", static_cast<unsigned long long>(value));
}

QorvaStr DoubleToString(double value)
{
    return FormatNumber("%f", value);
}

QorvaStr FloatToString(float value, const char* format)
{
    // printf would spell these "nan" and "inf", so they are answered before the format is used.
    if (std::isnan(value))
        return QorvaStr("NaN");
    if (std::isinf(value))
        return QorvaStr(value < 0 ? "-Infinity" : "Infinity");
    return FormatNumber(format, static_cast<double>(value));
}

QorvaStr FormatBytes(int64_t bytes)
{
    if (bytes < 0)
        return QorvaStr("Unknown");
    // Each unit takes over at half of the next one: 511 gives "511 B", while 512 gives "0.5 KB".
    if (bytes < 512)
        return FormatNumber("%lld B", static_cast<long long>(bytes));
    if (bytes < 512 * 1024)
        return FormatNumber("%01.1f KB", bytes / 1024.0);
    // Whole kilobytes are enough for one decimal of a megabyte. 524288 bytes become 512 kilobytes
    // and print as "0.5 MB".
    const int64_t kilobytes = bytes / 1024;
    if (kilobytes < 512 * 1024)
        return FormatNumber("%01.1f MB", kilobytes / 1024.0);
    const int64_t megabytes = kilobytes / 1024;
    return FormatNumber("%01.2f GB", megabytes / 1024.0);
}

void BytesToHexString(const void* bytes, size_t count, char* output)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        // The byte 0xAF gives 'a' from the upper four bits, then 'f' from the lower four.
        output[2 * i] = kHexDigits[p[i] >> 4];
        output[2 * i + 1] = kHexDigits[p[i] & 15];
    }
}

QorvaStr BytesToHexString(const void* bytes, size_t count)
{
    QorvaStr result;
    result.resize(count * 2);
    // With a count of zero this is the address of the string's terminator, and the loop writes
    // nothing there.
    BytesToHexString(bytes, count, &result[0]);
    return result;
}

// Reads exactly 2 * count characters without looking for a terminator, so the caller must supply
// that many. "3C" gives 3 * 16 + 12 = 60.
void HexStringToBytes(const char* characters, size_t count, void* bytes)
{
    uint8_t* out = static_cast<uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>((HexValue(characters[2 * i]) << 4) | HexValue(characters[2 * i + 1]));
}

int StringToInt(std::string_view text)
{
    // strtol saturates at the range of its 64-bit long here; saturate at int's range the same way
    // instead of letting the narrowing wrap around.
    const long value = ParseTerminated(text, [](const char* s) { return strtol(s, nullptr, 10); });
    // For example, "3000000000" parses as a long and comes back as 2147483647.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

uint64_t StringToUInt64(std::string_view text)
{
    return ParseTerminated(text, [](const char* s) { return static_cast<uint64_t>(strtoull(s, nullptr, 10)); });
}

// The text must be non-null and zero-terminated, since the scan stops at the first character that
// does not fit. "-1.25x" gives -1.25 with 5 consumed; "abc" gives 0 with 0 consumed, which is how
// a caller can tell it from a real "0".
float SimpleStringToFloat(const char* text, int* consumed)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // Digits accumulate in double and are narrowed to float once at the end, which keeps the
    // rounding of the single steps out of the result.
    double value = 0.0;
    while (*p >= '0' && *p <= '9')
        value = value * 10.0 + (*p++ - '0');
    if (*p == '.')
    {
        ++p;
        double scale = 0.1;
        while (*p >= '0' && *p <= '9')
        {
            value += (*p++ - '0') * scale;
            scale *= 0.1;
        }
    }
    if (consumed)
        *consumed = static_cast<int>(p - text);
    return static_cast<float>(negative ? -value : value);
}

bool IsStringNumber(std::string_view text)
{
    bool hasDigit = false;
    int separators = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            hasDigit = true;
        else if ((c == '+' || c == '-') && i == 0)
            continue;
        else if (c == '.' || c == ',')
        {
            if (++separators > 1)
                return false;
        }
        else
            return false;
    }
    // Rejects the empty text and a lone "+" or ".", which pass the loop without a digit. "+1,5" is
    // accepted; "1.2.3" already failed at its second separator.
    return hasDigit;
}
