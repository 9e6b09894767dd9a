// libFuzzer target over received header blocks: the input is parsed into a header map as the
// transfer's header callback does (in one piece and line by line), every entry is looked up again
// by its name in upper case, and each pair is offered to the request-header setter, whose answer
// must agree with the name and value rules.
// scripts/fuzz.sh web_headers.
#include "Web/WebHeaderMap.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    WebHeaderMap whole;
    whole.ParseHeaderLines(text, size);

    // The same bytes as libcurl hands them over: one line at a time.
    WebHeaderMap lines;
    size_t start = 0;
    for (size_t i = 0; i < size; ++i)
        if (text[i] == '\n')
        {
            lines.ParseHeaderLines(text + start, i + 1 - start);
            start = i + 1;
        }
    lines.ParseHeaderLines(text + start, size - start);

    Check(whole.GetHeaderNames().size() == whole.Size());
    WebHeaderMap request;
    for (const WebHeaderMap::Map::value_type& entry : whole.GetMap())
    {
        std::string upper(entry.first.c_str(), entry.first.size());
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = (char)(c - 'a' + 'A');
        const WebString* found = whole.FindHeader(upper.c_str());
        // Names with a NUL byte are cut at it by the C-string lookup; the others are found.
        if (std::memchr(entry.first.data(), 0, entry.first.size()) == nullptr)
            Check(found != nullptr && *found == entry.second);
        const WebError code = request.SetRequestHeader(entry.first.c_str(), entry.second.c_str());
        const size_t nameLength = std::strlen(entry.first.c_str());
        const size_t valueLength = std::strlen(entry.second.c_str());
        const bool nameOk = nameLength > 0 && IsValidHeaderName(entry.first.c_str(), nameLength);
        const bool valueOk = IsValidHeaderValue(entry.second.c_str(), valueLength, false);
        if (!nameOk)
            Check(code == kWebErrorHeaderNameContainsInvalidCharacters);
        else if (!valueOk)
            Check(code == kWebErrorHeaderValueContainsInvalidCharacters);
        else
            Check(code == (IsReservedRequestHeaderName(entry.first.c_str()) ? kWebErrorCannotOverrideSystemHeaders : kWebErrorOK));
        IsValidHeaderValue(entry.second.data(), entry.second.size(), true);
    }
    return 0;
}
