/*
 * Each string conversion calls the system twice, first to learn the size and then to fill the
 * output, which is cleared at the start so that every early return leaves it empty. The path
 * variants add the separator change on top.
 */
#include "WindowsPlayer/TextConversion.h"

#include "Platform/Windows/CodePages.h"

#include <algorithm>

void ConvertWideToMultiByte(const WCHAR* text, int length, QorvaStr& out, UINT codePage)
{
    out.clear();
    if (length == 0 || text == nullptr)
        return;
    int size = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return;
    out.resize(static_cast<size_t>(size));
    // A count that differs from the measured size means a failed conversion, so the partly filled
    // string is dropped.
    if (WideCharToMultiByte(codePage, 0, text, length, out.data(), size, nullptr, nullptr) != size)
        out.clear();
}

void ConvertUTF8ToWide(const char* text, int length, QorvaWideStr& out)
{
    out.clear();
    if (length == 0 || text == nullptr)
        return;
    int size = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    if (size <= 0)
        return;
    out.resize(static_cast<size_t>(size));
    if (MultiByteToWideChar(CP_UTF8, 0, text, length, out.data(), size) != size)
        out.clear();
}

void ConvertUTF8ToWidePath(const char* text, QorvaWideStr& out)
{
    out.clear();
    if (text == nullptr)
        return;
    ConvertUTF8ToWide(text, static_cast<int>(std::char_traits<char>::length(text)), out);
    std::replace(out.begin(), out.end(), u'/', u'\\');
}

int ConvertUTF8ToWideBuffer(const char* text, WCHAR* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return 0;
    // Length -1 includes the terminator in the conversion and in the count: "abc" returns 4 and
    // needs a capacity of 4.
    int written = text != nullptr ? MultiByteToWideChar(CP_UTF8, 0, text, -1, buffer, capacity) : 0;
    if (written <= 0)
    {
        buffer[0] = 0;
        return 0;
    }
    return written;
}

void ConvertWidePathToUTF8(const WCHAR* text, QorvaStr& out)
{
    out.clear();
    if (text == nullptr)
        return;
    ConvertWideToMultiByte(text, static_cast<int>(std::char_traits<WCHAR>::length(text)), out, CP_UTF8);
    // Replacing single bytes is enough, since UTF-8 never uses the backslash value inside a
    // multi-byte character.
    std::replace(out.begin(), out.end(), '\\', '/');
}
