#pragma once
// The few path routines the file layer needs, on '/'-separated engine paths.

#include "Foundation/Strings/QorvaString.h"
#include <cstring>

namespace FilePaths
{
// Joins with exactly one '/' at the junction; an empty part yields the other.
inline QorvaStr AppendPathName(const char* a, const char* b)
{
    size_t la = strlen(a), lb = strlen(b);
    if (la == 0) return QorvaStr(b);
    if (lb == 0) return QorvaStr(a);
    QorvaStr result;
    result.reserve(la + lb + 1);
    result.assign(a, la);
    bool aSlash = a[la - 1] == '/', bSlash = b[0] == '/';
    if (aSlash && bSlash)
        result.append(b + 1, lb - 1);
    else if (aSlash || bSlash)
        result.append(b, lb);
    else
    {
        result.push_back('/');
        result.append(b, lb);
    }
    return result;
}

inline QorvaStr AppendPathNameExtension(const char* name, const char* extension)
{
    QorvaStr result(name);
    if (*extension)
    {
        result.push_back('.');
        result.append(extension);
    }
    return result;
}

// Everything before the last component: trailing '/' skipped, then the component, then the
// separators before it; "/" when only separators precede it; empty when none does.
inline QorvaStr DeleteLastPathNameComponent(const char* path)
{
    size_t end = strlen(path);
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return QorvaStr();
    while (end > 0 && path[end - 1] != '/') --end;
    if (end == 0) return QorvaStr();
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return QorvaStr("/");
    return QorvaStr(path, end);
}

inline const char* GetLastPathNameComponent(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The text after the last '.' of the last component; empty when there is none.
inline QorvaStr GetPathNameExtension(const char* path)
{
    for (size_t i = strlen(path); i-- > 0;)
    {
        if (path[i] == '.') return QorvaStr(path + i + 1);
        if (path[i] == '/') break;
    }
    return QorvaStr();
}
}
