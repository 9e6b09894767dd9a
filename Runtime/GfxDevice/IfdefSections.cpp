/*
 * Splits a shader text into the bodies guarded by one exact #ifdef name and the text around them.
 * The directive is found by substring search; from there the text is walked line by line, counting
 * nesting, to the matching #endif. The search resumes behind that line, so both results keep
 * source order.
 */
#include "GfxDevice/IfdefSections.h"

#include <cctype>
#include <cstring>

namespace
{
// The start of the line after position (or the end of the text).
size_t NextLine(const std::string& text, size_t position)
{
    const size_t end = text.find('\n', position);
    return end == std::string::npos ? text.size() : end + 1;
}

// True when the line starting at position is a preprocessor directive beginning with word.
bool IsDirective(const std::string& text, size_t position, const char* word)
{
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
        ++position;
    if (position >= text.size() || text[position] != '#')
        return false;
    ++position;
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
        ++position;
    // A prefix match, so "if" also accepts #ifdef and #ifndef, and one call counts each kind of
    // opening line.
    return text.compare(position, std::strlen(word), word) == 0;
}
}  // namespace

std::string ExtractIfdefSections(const char* defineName, const std::string& source, std::string* outRest)
{
    const std::string directive = std::string("#ifdef ") + defineName;
    std::string sections, rest;
    size_t copiedUpTo = 0;
    size_t search = 0;
    for (;;)
    {
        const size_t at = source.find(directive, search);
        if (at == std::string::npos)
            break;
        const size_t after = at + directive.size();
        // A longer name such as FOO_BAR must not match FOO; a directive that ends the text has no
        // body and stays in the rest.
        if (after >= source.size() || !std::isspace(static_cast<unsigned char>(source[after])))
        {
            search = after;
            continue;
        }
        // The section's body starts on the next line and ends before its matching #endif.
        const size_t bodyStart = NextLine(source, at);
        size_t line = bodyStart;
        int depth = 1;
        // Without a matching #endif the section runs to the end of the text.
        size_t bodyEnd = source.size(), sectionEnd = source.size();
        while (line < source.size())
        {
            if (IsDirective(source, line, "if"))
                ++depth;
            else if (IsDirective(source, line, "endif") && --depth == 0)
            {
                bodyEnd = line;
                sectionEnd = NextLine(source, line);
                break;
            }
            line = NextLine(source, line);
        }
        sections.append(source, bodyStart, bodyEnd - bodyStart);
        rest.append(source, copiedUpTo, at - copiedUpTo);
        copiedUpTo = sectionEnd;
        // A nested section of the same name is already part of the body just taken, so it is not
        // extracted twice.
        search = sectionEnd;
    }
    if (outRest != nullptr)
    {
        rest.append(source, copiedUpTo, std::string::npos);
        *outRest = rest;
    }
    return sections;
}
