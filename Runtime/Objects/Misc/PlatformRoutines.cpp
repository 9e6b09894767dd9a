#include "Objects/Misc/PlatformRoutines.h"

#include <cstdint>

namespace
{
ProcAddressFunction gProcAddress = nullptr;

// Decodes one character at p (before end). Returns the number of bytes taken and the code point,
// or U+FFFD for an ill-formed or cut-off sequence, taking its maximal valid prefix (at least one
// byte), as the platform's converter does.
size_t DecodeOne(const uint8_t* p, const uint8_t* end, uint32_t& codePoint)
{
    const uint8_t lead = p[0];
    codePoint = 0xFFFD;
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }
    int count;
    uint32_t value;
    uint8_t lower = 0x80, upper = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        count = 1;
        value = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        count = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            lower = 0xA0;  // no overlong forms
        else if (lead == 0xED)
            upper = 0x9F;  // no surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        count = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            lower = 0x90;
        else if (lead == 0xF4)
            upper = 0x8F;  // nothing above U+10FFFF
    }
    else
        return 1;
    size_t taken = 1;
    for (int i = 0; i < count; ++i)
    {
        if (p + taken >= end)
            return taken;  // cut off at the end
        const uint8_t b = p[taken];
        const uint8_t lo = i == 0 ? lower : 0x80, hi = i == 0 ? upper : 0xBF;
        if (b < lo || b > hi)
            return taken;
        value = (value << 6) | (b & 0x3F);
        ++taken;
    }
    codePoint = value;
    return taken;
}

template<class Sink>
void Convert(const char* utf8, size_t length, Sink&& sink)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(utf8);
    const uint8_t* end = p + length;
    while (p < end)
    {
        uint32_t c;
        p += DecodeOne(p, end, c);
        if (c >= 0x10000)
        {
            c -= 0x10000;
            sink(char16_t(0xD800 + (c >> 10)));
            sink(char16_t(0xDC00 + (c & 0x3FF)));
        }
        else
            sink(char16_t(c));
    }
}
}  // namespace

size_t CountUTF8ToWideUnits(const char* utf8, size_t length)
{
    size_t count = 0;
    if (utf8 != nullptr)
        Convert(utf8, length, [&count](char16_t) { ++count; });
    return count;
}

void ConvertUTF8ToWide(const char* utf8, size_t length, QorvaWideStr& output)
{
    if (length == 0 || utf8 == nullptr)
    {
        output.clear();
        return;
    }
    const size_t units = CountUTF8ToWideUnits(utf8, length);
    if (units == 0)
    {
        output.clear();
        return;
    }
    output.resize(units);
    size_t i = 0;
    Convert(utf8, length, [&output, &i](char16_t u) { output[i++] = u; });
}

void SetProcAddressFunction(ProcAddressFunction lookup) { gProcAddress = lookup; }

void* GetProcAddressOrNull(void* library, const QorvaStr& name)
{
    if (library == nullptr || gProcAddress == nullptr)
        return nullptr;
    return gProcAddress(library, name.c_str());
}
