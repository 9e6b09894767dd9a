/*
 * Joins, splits and rewrites path text by plain character scanning; nothing here asks the file
 * system or resolves "." and "..". Joining and removing the last component each go through one
 * shared helper that is told which separators count. The functions for extensions, for the first
 * component and for reading the last one recognize '/' alone, so backslashes have to be converted
 * beforehand. Functions returning a const char* point into the caller's text, which must outlive
 * the result.
 */
#include "Foundation/Paths/PathNameUtility.h"

#include <cstring>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Unicode/UnicodeConversion.h"

namespace
{
QorvaStr AppendWithSeparator(std::string_view a, std::string_view b, char separator)
{
    // An empty side adds no separator, and these two returns also make back() and front() below
    // valid.
    if (a.empty())
        return QorvaStr(b.data(), b.size());
    if (b.empty())
        return QorvaStr(a.data(), a.size());
    QorvaStr result;
    result.reserve(a.size() + b.size() + 1);
    result.append(a.data(), a.size());
    const bool aEnds = a.back() == separator;
    const bool bBegins = b.front() == separator;
    // At most one separator is dropped: "a/" and "/b" give "a/b", but "a//" and "/b" give "a//b".
    if (aEnds && bBegins)
        b.remove_prefix(1);
    else if (!aEnds && !bBegins)
        result += separator;
    result.append(b.data(), b.size());
    return result;
}
} // namespace

QorvaStr AppendPathName(std::string_view a, std::string_view b)
{
    return AppendWithSeparator(a, b, '/');
}

QorvaStr AppendPathNameWithBackslash(std::string_view a, std::string_view b)
{
    return AppendWithSeparator(a, b, '\\');
}

QorvaStr AppendPathNameExtension(std::string_view name, std::string_view extension)
{
    QorvaStr result(name.data(), name.size());
    if (!extension.empty())
    {
        result += '.';
        result.append(extension.data(), extension.size());
    }
    return result;
}

QorvaStr GetLastPathNameComponent(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return QorvaStr(path.data(), path.size());
    return QorvaStr(path.data() + slash + 1, path.size() - slash - 1);
}

const char* GetLastPathNameComponent(const char* characters, size_t length)
{
    // i stays one past the character tested, so a trailing slash yields characters + length, an
    // empty component.
    for (size_t i = length; i > 0; --i)
        if (characters[i - 1] == '/')
            return characters + i;
    return characters;
}

QorvaStr GetPathNameExtension(std::string_view path)
{
    for (size_t i = path.size(); i > 0; --i)
    {
        const char c = path[i - 1];
        // Stopping at the slash keeps a directory's dot out: "a.b/c" has no extension, while
        // "x.tar.gz" gives "gz".
        if (c == '/')
            break;
        if (c == '.')
            return QorvaStr(path.data() + i, path.size() - i);
    }
    return QorvaStr();
}

QorvaStr DeletePathNameExtension(std::string_view path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory, so "a.b/c" comes back whole.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return QorvaStr(path.data(), path.size());
    return QorvaStr(path.data(), dot);
}

QorvaStr DeleteLastPathNameComponentWithSeparators(std::string_view path, std::string_view separators)
{
    // Trailing separators, then the last component, then the separators before it.
    size_t end = path.find_last_not_of(separators);
    if (end == std::string_view::npos)
        return QorvaStr();
    const size_t separatorBefore = path.find_last_of(separators, end);
    if (separatorBefore == std::string_view::npos)
        return QorvaStr();
    // For "/a//b/" end is 4 and separatorBefore 3; this search skips both middle slashes to 1,
    // leaving "/a".
    const size_t keep = path.find_last_not_of(separators, separatorBefore);
    // Only separators precede the component, so "/a" reduces to the root and not to an empty
    // string.
    if (keep == std::string_view::npos)
        return QorvaStr("/");
    return QorvaStr(path.data(), keep + 1);
}

QorvaStr DeleteLastPathNameComponent(std::string_view path)
{
    return DeleteLastPathNameComponentWithSeparators(path, "/");
}

QorvaStr DeleteLastPathNameComponentAnySeparator(std::string_view path)
{
    return DeleteLastPathNameComponentWithSeparators(path, "\\/");
}

QorvaStr DeleteFirstPathNameComponent(std::string_view path)
{
    const size_t slash = path.find('/');
    if (slash == std::string_view::npos)
        return QorvaStr();
    return QorvaStr(path.data() + slash + 1, path.size() - slash - 1);
}

QorvaStr StripLeadingSlash(std::string_view path)
{
    // "/a" becomes "a"; a lone "/" and a double slash as in "//a" are kept.
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return QorvaStr(path.data() + 1, path.size() - 1);
    return QorvaStr(path.data(), path.size());
}

const char* SkipPathPrefix(const char* path, const char* base, size_t baseLength, bool exact)
{
    const char* p = path;
    if (exact)
    {
        if (strncmp(path, base, baseLength) == 0)
            p = path + baseLength;
    }
    else
    {
        const std::string_view text(path);
        const size_t found = text.find(std::string_view(base, baseLength));
        if (found != std::string_view::npos)
            p = path + found + baseLength;
    }
    // Runs even when the base was not found, so leading separators are skipped then too; the
    // terminator ends the loop.
    while (*p == '/' || *p == '\\')
        ++p;
    return p;
}

void ConvertBackslashesToSlashes(char* text)
{
    for (; *text; ++text)
        if (*text == '\\')
            *text = '/';
}

void ConvertBackslashesToSlashes(QorvaStr& path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
}

void ConvertSlashesToBackslashes(QorvaStr& path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
}

bool PathToWide(std::string_view path, uint16_t* buffer, size_t bufferSize)
{
    if (bufferSize == 0)
        return false;
    // Every failure after this point leaves the caller an empty string.
    buffer[0] = 0;
    // The decoder needs one unit per input byte; decode into a temporary block and copy only what
    // the caller's buffer holds, so a long path can never write past it.
    uint16_t* units = static_cast<uint16_t*>(QORVA_MALLOC(kMemTempAlloc, (path.size() + 1) * sizeof(uint16_t)));
    size_t count = 0;
    // The strict comparison reserves a unit for the terminator: a buffer of 4 takes up to 3 units,
    // and a longer path is refused, not truncated.
    const bool ok = ConvertUTF8ToUTF16Buffer(path.data(), path.size(), units, &count) && count < bufferSize;
    if (ok)
    {
        for (size_t i = 0; i < count; ++i)
            buffer[i] = units[i] == '/' ? static_cast<uint16_t>('\\') : units[i];
        buffer[count] = 0;
    }
    QORVA_FREE(kMemTempAlloc, units);
    return ok;
}
