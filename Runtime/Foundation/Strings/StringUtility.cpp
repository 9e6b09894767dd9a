/*
 * Joins, compares, trims and splits byte strings without using the locale. The functions keep no
 * state; those returning text build new engine strings, and SplitByChar is StringSplitByChar run
 * without a limit on a fresh array.
 */
#include "Foundation/Strings/StringUtility.h"

#include <cstring>

QorvaStr Append(const char* a, const char* b)
{
    const size_t lengthA = strlen(a);
    const size_t lengthB = strlen(b);
    QorvaStr result;
    result.reserve(lengthA + lengthB);
    result.append(a, lengthA);
    result.append(b, lengthB);
    return result;
}

QorvaStr ConcatWithSeparator(std::string_view a, std::string_view separator, std::string_view b)
{
    QorvaStr result;
    result.reserve(a.size() + separator.size() + b.size());
    result.append(a.data(), a.size());
    if (!a.empty() && !b.empty())
        result.append(separator.data(), separator.size());
    result.append(b.data(), b.size());
    return result;
}

int StrCmp(const char* a, const char* b)
{
    // Testing *a alone is enough to stop at either end: if b ends first, its zero differs from the
    // non-zero *a.
    while (*a && *a == *b)
    {
        ++a;
        ++b;
    }
    // Compared as unsigned, bytes from 0x80 up sort after ASCII even where char is signed.
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

int StrICmp(const char* a, const char* b)
{
    while (*a && ToLowerASCII(*a) == ToLowerASCII(*b))
    {
        ++a;
        ++b;
    }
    // The order is that of the lower-case forms, so "Z" sorts after "_" (122 against 95), the
    // reverse of StrCmp.
    return static_cast<unsigned char>(ToLowerASCII(*a)) - static_cast<unsigned char>(ToLowerASCII(*b));
}

bool StrBeginsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool BeginsWithCaseInsensitive(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (ToLowerASCII(text[i]) != ToLowerASCII(prefix[i]))
            return false;
    return true;
}

bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    // The length test must come first; without it the subtraction would point before the start of
    // text.
    return length >= suffixLength && memcmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    if (length < suffixLength)
        return false;
    const char* tail = text + length - suffixLength;
    for (size_t i = 0; i < suffixLength; ++i)
        if (ToLowerASCII(tail[i]) != ToLowerASCII(suffix[i]))
            return false;
    return true;
}

QorvaStr TrimString(std::string_view text, std::string_view characters)
{
    const size_t first = text.find_first_not_of(characters);
    // Nothing is left when the text is empty or consists of trimmed characters only. Past this
    // point at least one character stays, so the search for last must succeed.
    if (first == std::string_view::npos)
        return QorvaStr();
    const size_t last = text.find_last_not_of(characters);
    // Both positions are inclusive, hence the + 1: "  ab " has first 2 and last 3, giving 2
    // characters.
    return QorvaStr(text.data() + first, last - first + 1);
}

// Parts already in the array are kept. A maxCount of 0 never reaches 1 and so means no limit. With
// a limit of 2, "a,,b,c" gives "a" and ",b,c": the rest is taken as it stands, including a
// separator at its front.
void StringSplitByChar(std::string_view text, char separator, QorvaStrArray& parts, int maxCount)
{
    int remaining = maxCount;
    size_t at = 0;
    while (at < text.size())
    {
        if (remaining == 1)
        {
            parts.emplace_back(text.data() + at, text.size() - at);
            return;
        }
        size_t end = text.find(separator, at);
        if (end == std::string_view::npos)
            end = text.size();
        // Neighbouring separators leave an empty range, which is skipped and does not count
        // against the limit.
        if (end > at)
        {
            parts.emplace_back(text.data() + at, end - at);
            if (remaining > 0)
                --remaining;
        }
        at = end + 1;
    }
}

QorvaStrArray SplitByChar(const char* characters, size_t length, char separator)
{
    QorvaStrArray parts;
    StringSplitByChar(std::string_view(characters, length), separator, parts, 0);
    return parts;
}
