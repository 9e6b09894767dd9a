#include "Foundation/Folders/LocalDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Foundation/Log/Log.h"

namespace LocalDisk
{
bool Exists(const char* path)
{
    struct stat info;
    return path[0] != 0 && stat(path, &info) == 0;
}

bool IsDirectory(const char* path)
{
    struct stat info;
    return path[0] != 0 && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const char* path)
{
    struct stat info;
    return path[0] != 0 && stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

bool CreateDirectory(const char* path)
{
    if (Exists(path))
        return IsDirectory(path);
    if (mkdir(path, 0755) == 0)
        return true;
    const int error = errno;
    if (error == EEXIST && IsDirectory(path)) // made by someone else meanwhile
        return true;
    printf_console("CreateDirectory '%s' failed: %s\n", path, strerror(error));
    return false;
}

bool CreateFile(const char* path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool Delete(const char* path, bool recursive)
{
    std::error_code error;
    if (recursive)
        return std::filesystem::remove_all(path, error) > 0 && !error;
    return std::filesystem::remove(path, error) && !error;
}
} // namespace LocalDisk
