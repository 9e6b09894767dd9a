#pragma once
// The headers of a web request and of each of its responses: an ordered map whose names compare
// without regard to ASCII case (the first spelling of a name is the one kept), the rules by which
// scripts may set request headers, and the parser of received header lines.

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/QorvaString.h"
#include "Web/WebError.h"

#include <cstddef>
#include <map>
#include <vector>

typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemWebRequest>> WebString;

// Byte by byte after mapping "A" to "Z" to lower case; a prefix comes first.
struct WebHeaderNameLess
{
    bool operator()(const WebString& a, const WebString& b) const;
};

class WebHeaderMap
{
public:
    typedef std::map<WebString, WebString, WebHeaderNameLess, stl_allocator<std::pair<const WebString, WebString>, kMemWebRequest>> Map;

    // The value, or null when the name is absent (looked up without regard to ASCII case).
    const WebString* FindHeader(const char* name) const;
    // Inserts the pair, or on an existing name overwrites (replace) or appends "," and the value.
    void SetHeader(const char* name, const char* value, bool replace);
    // Checks the name and value (32, 33), refuses the reserved names (34), then replaces; 0 on success.
    WebError SetRequestHeader(const char* name, const char* value);
    // Adds every "name: value" line of a received buffer; malformed lines are skipped.
    void ParseHeaderLines(const char* text, size_t length);
    std::vector<QorvaStr> GetHeaderNames() const;

    const Map& GetMap() const { return m_Map; }
    size_t Size() const { return m_Map.size(); }
    bool Empty() const { return m_Map.empty(); }
    void Clear() { m_Map.clear(); }

private:
    Map m_Map;
};

bool IsValidHeaderName(const char* text, size_t length);
bool IsValidHeaderValue(const char* text, size_t length, bool commentsAllowed);
// One of the names only the system sets (compared exactly, case-sensitively).
bool IsReservedRequestHeaderName(const char* name);
