#pragma once
// The player's local-disk handler: the POSIX handler plus the folders the player derives from the
// executable's location and the user's profile, all UTF-8 with "/" as the only separator.

#include "Files/FileSystem/LocalFileSystemHandler.h"

class WindowsLocalFileSystem : public PosixLocalFileSystem
{
public:
    // The executable's full path with "." and ".." steps removed; cached once known.
    QorvaStr GetApplicationPath() override;
    // The path without its last component.
    QorvaStr GetApplicationFolder() override;
    // GetDataFolder + "/Managed".
    QorvaStr GetManagedFolder();
    // GetApplicationFolder + "/Data" (the player's real data folder is <executable>_Data).
    QorvaStr GetDataFolder();
    // The user's roaming data folder + "/Qorva" ($XDG_CONFIG_HOME, else $HOME/.config), created on
    // the first call; empty when there is none.
    QorvaStr GetUserDataFolder();
    // GetUserDataFolder + "/Caches", created on each call; empty when the user data folder is.
    QorvaStr GetCachesFolder();
    // The unnamed folder query: always empty.
    QorvaStr GetUnnamedFolder() { return QorvaStr(); }
    static QorvaStr ToForwardSlashes(const QorvaStr& path);

private:
    QorvaStr m_CanonicalApplicationPath;
    QorvaStr m_UserDataFolder;
};
