/*
 * Derives the player's folders from two roots: the running executable's path, read from /proc, and
 * the user's configuration folder, taken from the environment. Both results are cached in members
 * once found, while an empty result is looked up again at the next call. The other folders are
 * built from these on each call.
 */
#include "WindowsPlayer/WindowsLocalFileSystem.h"

#include "Files/FileSystem/File.h"

#include "Foundation/Paths/PathNameUtility.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace
{
// Removes "." and ".." steps and repeated separators from an absolute path, as a canonicalizing
// function does without looking at the disk.
QorvaStr RemoveDotSteps(const QorvaStr& path)
{
    // Stays empty or starts with "/" and has no trailing one. "/opt/game/../bin/./player" grows to
    // "/opt/game", drops back to "/opt" and ends as "/opt/bin/player".
    QorvaStr out;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == QorvaStr::npos)
            end = path.size();
        QorvaStr part = path.substr(start, end - start);
        if (part == "..")
        {
            size_t slash = out.rfind('/');
            // A ".." at the root finds no slash and leaves the text empty, so the path cannot
            // climb above "/".
            out.erase(slash == QorvaStr::npos ? 0 : slash);
        }
        else if (!part.empty() && part != ".")
            out += "/" + part;
        start = end + 1;
    }
    return out.empty() ? QorvaStr("/") : out;
}

QorvaStr RoamingDataFolder()
{
    const char* config = getenv("XDG_CONFIG_HOME");
    // A relative value is passed over like a missing one, and HOME is tried next.
    if (config != nullptr && config[0] == '/')
        return WindowsLocalFileSystem::ToForwardSlashes(config);
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return AppendPathName(home, ".config");
    return QorvaStr();
}
} // namespace

QorvaStr WindowsLocalFileSystem::ToForwardSlashes(const QorvaStr& path)
{
    QorvaStr out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

QorvaStr WindowsLocalFileSystem::GetApplicationPath()
{
    if (m_CanonicalApplicationPath.empty())
    {
        char buffer[PATH_MAX];
        // readlink writes no terminator, so the string is built from the returned length.
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (length > 0)
            m_CanonicalApplicationPath = RemoveDotSteps(ToForwardSlashes(QorvaStr(buffer, static_cast<size_t>(length))));
    }
    return m_CanonicalApplicationPath;
}

QorvaStr WindowsLocalFileSystem::GetApplicationFolder()
{
    return DeleteLastPathNameComponent(GetApplicationPath());
}

QorvaStr WindowsLocalFileSystem::GetManagedFolder()
{
    return AppendPathName(GetDataFolder(), "Managed");
}

QorvaStr WindowsLocalFileSystem::GetDataFolder()
{
    return AppendPathName(GetApplicationFolder(), "Data");
}

QorvaStr WindowsLocalFileSystem::GetUserDataFolder()
{
    if (m_UserDataFolder.empty())
    {
        QorvaStr roaming = RoamingDataFolder();
        if (!roaming.empty())
        {
            m_UserDataFolder = AppendPathName(roaming, "Qorva");
            // Runs only when the folder is first found; later calls return the cached path without
            // touching the disk.
            CreateDirectoryAtPath(m_UserDataFolder.c_str());
        }
    }
    return m_UserDataFolder;
}

QorvaStr WindowsLocalFileSystem::GetCachesFolder()
{
    // Asked first because its first successful call also creates the parent of the caches folder.
    QorvaStr user = GetUserDataFolder();
    if (user.empty())
        return user;
    QorvaStr caches = AppendPathName(user, "Caches");
    CreateDirectoryAtPath(caches.c_str());
    return caches;
}
