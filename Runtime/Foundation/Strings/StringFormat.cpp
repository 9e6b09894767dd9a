/*
 * Formats printf-style text through a stack buffer and replaces substrings in place. Format only
 * wraps VFormat, and both ReplaceString overloads pass pointers and lengths to one shared routine.
 */
#include "Foundation/Strings/StringFormat.h"

#include <cstdio>
#include <cstring>

namespace
{
const int kFormatBufferSize = 10240;

void ReplaceStringImpl(QorvaStr& text, const char* find, size_t findLength, const char* replacement, size_t replacementLength, size_t start)
{
    // An empty find would match at every position, and the loop below would never end.
    if (findLength == 0)
        return;
    if (findLength == 1 && replacementLength == 1)
    {
        for (char& c : text)
            if (c == find[0])
                c = replacement[0];
        return;
    }
    size_t position = start;
    while ((position = text.find(find, position, findLength)) != QorvaStr::npos)
    {
        text.replace(position, findLength, replacement, replacementLength);
        // Continuing behind the inserted text keeps a replacement that contains find from being
        // replaced again: "a" to "aa" turns "aba" into "aabaa".
        position += replacementLength;
    }
}
}

QorvaStr VFormat(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    int written = vsnprintf(buffer, sizeof(buffer), format, args);
    // A negative result reports an encoding error, so the buffer's content is not used.
    if (written < 0)
        return QorvaStr();
    return QorvaStr(buffer);
}

QorvaStr Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QorvaStr result = VFormat(format, args);
    va_end(args);
    return result;
}

void ReplaceString(QorvaStr& text, const QorvaStr& find, const QorvaStr& replacement, size_t start)
{
    ReplaceStringImpl(text, find.data(), find.size(), replacement.data(), replacement.size(), start);
}

void ReplaceString(QorvaStr& text, const char* find, const char* replacement, size_t start)
{
    ReplaceStringImpl(text, find, std::strlen(find), replacement, std::strlen(replacement), start);
}
