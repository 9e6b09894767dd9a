/*
 * Answers path questions from the environment and, for the executable, from /proc; nothing is kept
 * between calls, so a changed variable shows up at the next call.
 */
#include "Foundation/Folders/SystemFolders.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>

#include "Foundation/Paths/PathNameUtility.h"

namespace
{
// An environment variable counts only when it holds an absolute path (the XDG rule: relative
// values are invalid and ignored).
const char* AbsolutePathFromEnvironment(const char* name)
{
    const char* value = getenv(name);
    return (value && value[0] == '/') ? value : nullptr;
}

QorvaStr WithoutTrailingSlashes(const char* path)
{
    QorvaStr result(path);
    // A path made only of slashes stops at one, so the root survives as "/".
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}
} // namespace

QorvaStr GetLocalAppDataLowPath()
{
    if (const char* dataHome = AbsolutePathFromEnvironment("XDG_DATA_HOME"))
        return WithoutTrailingSlashes(dataHome);
    if (const char* home = AbsolutePathFromEnvironment("HOME"))
        return AppendPathName(WithoutTrailingSlashes(home), ".local/share");
    return QorvaStr();
}

QorvaStr GetTempPathUTF8()
{
    QorvaStr path = WithoutTrailingSlashes(AbsolutePathFromEnvironment("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    // "/var/tmp//" was cut to "/var/tmp" and gains one slash back; the root still ends in its own
    // and must not become "//".
    if (path.back() != '/')
        path += '/';
    return path;
}

QorvaStr GetApplicationPath()
{
    char buffer[PATH_MAX];
    // readlink writes no terminator, so its returned length has to go to the string constructor.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return QorvaStr();
    return QorvaStr(buffer, static_cast<size_t>(length));
}

QorvaStr GetApplicationFolder()
{
    return DeleteLastPathNameComponent(GetApplicationPath());
}
