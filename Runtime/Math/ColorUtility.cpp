/*
 * Parses HTML colour text, resolves the active colour space through two installed callbacks, and
 * turns floats into 16-bit halves by table lookup. The callbacks and the last resolved colour
 * space are kept in file-level atomics: GetActiveColorSpace runs the callbacks and stores what it
 * resolves, and GetCachedActiveColorSpace just reads that back. The half conversion takes its
 * tables from a function-local static.
 */
#include "Math/ColorUtility.h"
#include <atomic>
#include <cstring>

namespace
{
struct NamedColor
{
    const char* name;
    uint8_t r, g, b;
};

const NamedColor kNamedColors[] = {
    { "red", 255, 0, 0 }, { "cyan", 0, 255, 255 }, { "blue", 0, 0, 255 }, { "darkblue", 0, 0, 160 },
    { "lightblue", 173, 216, 230 }, { "purple", 128, 0, 128 }, { "yellow", 255, 255, 0 }, { "lime", 0, 255, 0 },
    { "fuchsia", 255, 0, 255 }, { "white", 255, 255, 255 }, { "silver", 192, 192, 192 }, { "grey", 128, 128, 128 },
    { "black", 0, 0, 0 }, { "orange", 255, 165, 0 }, { "brown", 165, 42, 42 }, { "maroon", 128, 0, 0 },
    { "green", 0, 128, 0 }, { "olive", 128, 128, 0 }, { "navy", 0, 0, 128 }, { "teal", 0, 128, 128 },
    { "aqua", 0, 255, 255 }, { "magenta", 255, 0, 255 },
};

// Folds only ASCII A to Z, whatever the locale. The loop ends at the first terminator, so the last
// comparison succeeds only when both strings end together: "red" against "redder" compares 0 with
// 'd' and fails.
bool EqualsIgnoreCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
    {
        char x = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? char(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::atomic<int> gActiveColorSpace(kUninitializedColorSpace);
std::atomic<PlayerSettingsColorSpaceQuery> gPlayerSettingsQuery(nullptr);
std::atomic<LinearRenderingSupportQuery> gLinearSupportQuery(nullptr);
}

bool ParseHtmlColorString(const char* text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    if (text == nullptr)
        return false;
    if (text[0] != '#')
    {
        for (const NamedColor& c : kNamedColors)
            if (EqualsIgnoreCase(text, c.name))
            {
                out = ColorRGBA32(c.r, c.g, c.b, 255);
                return true;
            }
        return false;
    }

    // The length includes the '#', so the limit of 9 allows eight digits, the size of the digits
    // buffer.
    size_t length = std::strlen(text);
    if (length > 9)
        return false;
    for (size_t i = 1; i < length; ++i)
        if (HexValue(text[i]) < 0)
            return false;

    char digits[8];
    size_t digitCount;
    // Short form: each digit is doubled, so "#f80" is decoded as ff, 88, 00, giving 255, 136, 0.
    if (length == 4 || length == 5)
    {
        digitCount = (length - 1) * 2;
        for (size_t i = 1; i < length; ++i)
            digits[(i - 1) * 2] = digits[(i - 1) * 2 + 1] = text[i];
    }
    else if (length == 7 || length == 9)
    {
        digitCount = length - 1;
        std::memcpy(digits, text + 1, digitCount);
    }
    else
        return false;

    // Alpha keeps this 255 when only three digit pairs follow.
    uint8_t bytes[4] = { 255, 255, 255, 255 };
    for (size_t i = 0; i < digitCount / 2; ++i)
        bytes[i] = uint8_t(HexValue(digits[i * 2]) * 16 + HexValue(digits[i * 2 + 1]));
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

void SetColorSpaceQueries(PlayerSettingsColorSpaceQuery playerSettings, LinearRenderingSupportQuery linearSupport)
{
    gPlayerSettingsQuery = playerSettings;
    gLinearSupportQuery = linearSupport;
}

void SetPlayerSettingsColorSpaceQuery(PlayerSettingsColorSpaceQuery playerSettings) { gPlayerSettingsQuery = playerSettings; }
void SetLinearRenderingSupportQuery(LinearRenderingSupportQuery linearSupport) { gLinearSupportQuery = linearSupport; }

bool IsPlayerSettingsColorSpaceQueryInstalled() { return gPlayerSettingsQuery.load() != nullptr; }
bool IsLinearRenderingSupportQueryInstalled() { return gLinearSupportQuery.load() != nullptr; }

bool IsLinearRenderingSupported()
{
    // One load into a local, so the null test and the call use the same pointer even if another
    // thread replaces the query in between.
    LinearRenderingSupportQuery linearSupport = gLinearSupportQuery;
    return linearSupport != nullptr && linearSupport();
}

int GetActiveColorSpace()
{
    PlayerSettingsColorSpaceQuery playerSettings = gPlayerSettingsQuery;
    int chosen = kGammaColorSpace;
    // Returns before the store below, so the cached value stays as it was.
    if (playerSettings == nullptr || !playerSettings(chosen))
        return kUninitializedColorSpace;
    int value = IsLinearRenderingSupported() ? chosen : kGammaColorSpace;
    gActiveColorSpace = value;
    return value;
}

int GetCachedActiveColorSpace()
{
    return gActiveColorSpace;
}

// FloatToHalf ORs base with the mantissa shifted right by shift, so each range of the unbiased
// exponent i gets its own pair.
void FloatToHalfTables::Initialize()
{
    for (int e = 0; e < 256; ++e)
    {
        int i = e - 127;
        if (i < -24)
        {
            // Below the smallest half subnormal, 2^-24: a shift of 24 clears the whole 23-bit
            // mantissa and leaves a signed zero.
            base[e] = 0;
            shift[e] = 24;
        }
        else if (i <= -15)
        {
            // Half subnormals have no implicit leading one, so base supplies it at its shifted
            // place: i = -15 gives 0x200 with shift 14.
            base[e] = uint16_t(0x400 >> (-14 - i));
            shift[e] = uint8_t(-i - 1);
        }
        else if (i <= 15)
        {
            // The exponent bias changes from 127 to 15: 1.0 has i = 0 and gets 15 << 10 = 0x3C00.
            base[e] = uint16_t((i + 15) << 10);
            shift[e] = 13;
        }
        else if (i <= 127)
        {
            // 65536 and above become infinity, with the mantissa cleared so that they cannot look
            // like NaN.
            base[e] = 0x7C00;
            shift[e] = 24;
        }
        else
        {
            // Infinity and NaN: the upper mantissa bits are kept, because they tell the two apart.
            base[e] = 0x7C00;
            shift[e] = 13;
        }
    }
    ready = true;
}

const FloatToHalfTables& GetFloatToHalfTables()
{
    static const FloatToHalfTables tables = [] {
        FloatToHalfTables t;
        t.Initialize();
        return t;
    }();
    return tables;
}

uint16_t FloatToHalf(float value)
{
    const FloatToHalfTables& t = GetFloatToHalfTables();
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x7FFFFF;
    // For 1.5 the exponent is 127 and the mantissa 0x400000, so the result is 0x3C00 | 0x200 =
    // 0x3E00.
    uint16_t half = uint16_t(((bits >> 16) & 0x8000) | t.base[exponent] | (mantissa >> t.shift[exponent]));
    // A NaN whose payload sits in the low mantissa bits would otherwise come out as infinity.
    if (exponent == 0xFF && mantissa != 0 && (half & 0x3FF) == 0)
        half |= 0x200;
    return half;
}
