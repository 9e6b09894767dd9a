#include "Web/WebHeaderMap.h"

#include <cstring>

namespace
{
const char* const kReservedHeaderNames[] = {
    "Accept-Charset", "Accept-Encoding", "Access-Control-Request-Headers", "Access-Control-Request-Method",
    "Connection", "Content-Length", "Date", "DNT", "Expect", "Host", "Keep-Alive", "Origin", "Referer", "TE",
    "Trailer", "Transfer-Encoding", "Upgrade", "User-Agent", "Via", "X-Qorva-Version",
};

const char kHeaderNameSeparators[] = "()<>@,;:\\\"/[]?={}";

unsigned char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c; }

bool IsHeaderWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
}  // namespace

bool WebHeaderNameLess::operator()(const WebString& a, const WebString& b) const
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char ca = LowerAscii((unsigned char)a[i]);
        const unsigned char cb = LowerAscii((unsigned char)b[i]);
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

const WebString* WebHeaderMap::FindHeader(const char* name) const
{
    Map::const_iterator it = m_Map.find(WebString(name));
    return it == m_Map.end() ? nullptr : &it->second;
}

void WebHeaderMap::SetHeader(const char* name, const char* value, bool replace)
{
    Map::iterator it = m_Map.find(WebString(name));
    if (it == m_Map.end())
        m_Map.emplace(WebString(name), WebString(value));
    else if (replace)
        it->second = value;
    else
    {
        it->second += ',';
        it->second += value;
    }
}

WebError WebHeaderMap::SetRequestHeader(const char* name, const char* value)
{
    const size_t nameLength = std::strlen(name);
    if (nameLength == 0 || !IsValidHeaderName(name, nameLength))
        return kWebErrorHeaderNameContainsInvalidCharacters;
    if (!IsValidHeaderValue(value, std::strlen(value), false))
        return kWebErrorHeaderValueContainsInvalidCharacters;
    if (IsReservedRequestHeaderName(name))
        return kWebErrorCannotOverrideSystemHeaders;
    SetHeader(name, value, true);
    return kWebErrorOK;
}

std::vector<QorvaStr> WebHeaderMap::GetHeaderNames() const
{
    std::vector<QorvaStr> names;
    names.reserve(m_Map.size());
    for (const Map::value_type& entry : m_Map)
        names.emplace_back(entry.first.c_str(), entry.first.size());
    return names;
}

void WebHeaderMap::ParseHeaderLines(const char* text, size_t length)
{
    if (text == nullptr)
        return;
    size_t i = 0;
    while (i < length && IsHeaderWhiteSpace(text[i]))
        ++i;
    if (i == length)
        return;

    size_t lineStart = 0;
    while (lineStart < length)
    {
        // The colon of this line; a line break met first starts a new line.
        size_t colon = lineStart;
        while (colon < length && text[colon] != ':')
        {
            if (IsLineBreak(text[colon]))
                lineStart = colon + 1;
            ++colon;
        }
        if (colon >= length)
            return;
        while (lineStart < colon && IsLineBreak(text[lineStart]))
            ++lineStart;
        const WebString name(text + lineStart, colon - lineStart);

        size_t lineEnd = colon + 1;
        while (lineEnd < length && !IsLineBreak(text[lineEnd]))
            ++lineEnd;
        size_t valueStart = colon + 1;
        while (valueStart < lineEnd && IsHeaderWhiteSpace(text[valueStart]))
            ++valueStart;
        const WebString value(text + valueStart, lineEnd - valueStart);

        Map::iterator it = m_Map.find(name);
        if (it == m_Map.end())
            m_Map.emplace(name, value);
        else if (value.empty())
            it->second.clear();
        else
        {
            it->second += ',';
            it->second += value;
        }

        lineStart = lineEnd;
        while (lineStart < length && IsLineBreak(text[lineStart]))
            ++lineStart;
    }
}

bool IsValidHeaderName(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = (unsigned char)text[i];
        if (c < 0x21 || c > 0x7E || std::strchr(kHeaderNameSeparators, c) != nullptr)
            return false;
    }
    return true;
}

bool IsValidHeaderValue(const char* text, size_t length, bool commentsAllowed)
{
    bool inQuotes = false;
    int depth = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = (unsigned char)text[i];
        if (c == '\\')
        {
            if (!inQuotes)
                return false;
            ++i;  // the escaped byte is taken unchecked
            continue;
        }
        if (c == '"')
        {
            inQuotes = !inQuotes;
            continue;
        }
        if (!inQuotes && c == ')')
        {
            if (depth == 0)
                return false;
            --depth;
            continue;
        }
        if (!inQuotes && c == '(')
        {
            if (!commentsAllowed)
                return false;
            ++depth;
            continue;
        }
        if (c == '\r')
        {
            // Only the start of a folded line: CR LF, then a space or a tab.
            if (i + 2 >= length || text[i + 1] != '\n' || (text[i + 2] != ' ' && text[i + 2] != '\t'))
                return false;
            i += 2;
            continue;
        }
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return !inQuotes && depth == 0;
}

bool IsReservedRequestHeaderName(const char* name)
{
    for (const char* reserved : kReservedHeaderNames)
        if (std::strcmp(reserved, name) == 0)
            return true;
    return false;
}
