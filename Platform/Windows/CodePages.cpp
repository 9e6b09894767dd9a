/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, behind the two Win32 calls.
 * Both directions refuse bad arguments, decode a code point, replace or reject an ill-formed one
 * as the flags say, and pass the encoded result to PutUnit or PutByte. Those helpers serve sizing
 * and writing alike, so the count from a capacity 0 call fits a second call on the same input.
 * Failure is a return of 0 with the last error set.
 */
#include "Platform/Windows/CodePages.h"

#include "Platform/Windows/WinKernel.h"

namespace
{
// Below 0x10000, so it takes one UTF-16 unit or three UTF-8 bytes wherever it stands in for bad
// input.
constexpr uint32_t kReplacement = 0xFFFD;

bool SupportedCodePage(UINT codePage)
{
    return codePage == CP_ACP || codePage == CP_UTF8;
}

// Decodes one code point; advances i. False for an ill-formed sequence (i then skips one byte).
bool DecodeUtf8(const unsigned char* s, size_t n, size_t& i, uint32_t& cp)
{
    unsigned char c = s[i];
    if (c < 0x80)
    {
        cp = c;
        i++;
        return true;
    }
    int extra;
    uint32_t minimum;
    // The lead byte gives the number of continuation bytes and the smallest value that needs that
    // length. E2 82 AC starts with 2, then becomes 0x82 and 0x20AC; C0 80 yields 0, below its
    // minimum of 0x80, and is refused as overlong.
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; minimum = 0x80; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; minimum = 0x800; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; minimum = 0x10000; }
    else { i++; return false; }
    for (int k = 1; k <= extra; k++)
    {
        // The bound is tested before the byte is read, so a sequence cut off by the end of input
        // fails here.
        if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
        {
            // Steps over the lead and the continuation bytes that matched, but not the byte that
            // broke the sequence: E2 82 41 becomes one replacement followed by 'A'.
            i += static_cast<size_t>(k);
            return false;
        }
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    // i is already past the whole sequence, so an overlong, surrogate or too large value costs a
    // single replacement.
    return cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Writes units to out when there is room; counts them in any case. False when the room ran out.
bool PutUnit(WCHAR unit, LPWSTR out, int capacity, int& count)
{
    if (capacity > 0)
    {
        if (count >= capacity)
            return false;
        out[count] = unit;
    }
    count++;
    return true;
}

// Same contract as PutUnit, for UTF-8 bytes.
bool PutByte(char byte, char* out, int capacity, int& count)
{
    if (capacity > 0)
    {
        if (count >= capacity)
            return false;
        out[count] = byte;
    }
    count++;
    return true;
}
} // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, LPWSTR out, int capacity)
{
    if (!SupportedCodePage(codePage) || text == nullptr || length == 0 || length < -1 || capacity < 0 ||
        (capacity > 0 && out == nullptr))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted like other text. With an explicit length no
    // terminator is added, and a NUL inside the range does not stop the loop.
    const size_t n = length == -1 ? __builtin_strlen(text) + 1 : static_cast<size_t>(length);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    int count = 0;
    for (size_t i = 0; i < n;)
    {
        uint32_t cp;
        if (!DecodeUtf8(s, n, i, cp))
        {
            if (flags & MB_ERR_INVALID_CHARS)
            {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            cp = kReplacement;
        }
        bool ok;
        if (cp >= 0x10000)
        {
            // The 20 bits left after the subtraction are split in halves: 0x1F600 gives 0xF600,
            // hence D83D and DE00. If the second half finds no room, the call fails with the first
            // already written.
            cp -= 0x10000;
            ok = PutUnit(static_cast<WCHAR>(0xD800 + (cp >> 10)), out, capacity, count) &&
                 PutUnit(static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)), out, capacity, count);
        }
        else
            ok = PutUnit(static_cast<WCHAR>(cp), out, capacity, count);
        if (!ok)
        {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
    }
    return count;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, char* out, int capacity,
                        const char* defaultChar, BOOL* usedDefaultChar)
{
    // UTF-8 takes neither a default character nor its flag, as on Windows.
    if (!SupportedCodePage(codePage) || text == nullptr || length == 0 || length < -1 || capacity < 0 ||
        (capacity > 0 && out == nullptr) || defaultChar != nullptr || usedDefaultChar != nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = static_cast<size_t>(length);
    if (length == -1)
    {
        n = 0;
        while (text[n] != 0)
            n++;
        n++;
    }
    int count = 0;
    for (size_t i = 0; i < n; i++)
    {
        uint32_t cp = text[i];
        // A high surrogate joins the next unit only when that unit lies within the length given;
        // at the end of the range it counts as unpaired.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra i++ keeps the low half
            // from being read again as a lone surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
        {
            if (flags & WC_ERR_INVALID_CHARS)
            {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            cp = kReplacement;
        }
        // Four bytes are enough, as a surrogate pair reaches 0x10FFFF at most.
        char bytes[4];
        int size;
        if (cp < 0x80) { bytes[0] = static_cast<char>(cp); size = 1; }
        else if (cp < 0x800) { bytes[0] = static_cast<char>(0xC0 | (cp >> 6)); bytes[1] = static_cast<char>(0x80 | (cp & 0x3F)); size = 2; }
        else if (cp < 0x10000)
        {
            bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
            bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
            size = 3;
        }
        else
        {
            bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
            bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
            size = 4;
        }
        for (int k = 0; k < size; k++)
            if (!PutByte(bytes[k], out, capacity, count))
            {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
    }
    return count;
}
