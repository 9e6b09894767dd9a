#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/QorvaString.h"

typedef std::vector<QorvaStr, stl_allocator<QorvaStr, kMemString> > QorvaStrArray;

// a followed by b, with the capacity reserved first.
QorvaStr Append(const char* a, const char* b);
// a, then the separator only when both a and b are non-empty, then b.
QorvaStr ConcatWithSeparator(std::string_view a, std::string_view separator, std::string_view b);

// ASCII comparisons; the case-insensitive forms fold only A-Z.
inline char ToLowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
bool StrBeginsWith(std::string_view text, std::string_view prefix);
bool BeginsWithCaseInsensitive(std::string_view text, std::string_view prefix);
bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* text, size_t length, const char* suffix, size_t suffixLength);
inline bool EndsWith(std::string_view text, std::string_view suffix)
{
    return EndsWith(text.data(), text.size(), suffix.data(), suffix.size());
}

// The part from the first to the last character that is not in the set.
QorvaStr TrimString(std::string_view text, std::string_view characters = " \t\r\n");

// Appends the non-empty parts between separators. With maxCount > 0, once only one more part is
// allowed the rest of the text (separators included) becomes the last part.
void StringSplitByChar(std::string_view text, char separator, QorvaStrArray& parts, int maxCount = 0);
// The non-empty parts between separators.
QorvaStrArray SplitByChar(const char* characters, size_t length, char separator);
