#include "Platform/Windows/SystemInformation.h"

#include "Platform/Windows/CodePages.h"
#include "Platform/Windows/WinKernel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace
{
struct LanguageCode
{
    const char* iso;
    WORD primary;
};

// ISO 639-1 codes and the Windows primary languages they are.
const LanguageCode kLanguages[] = {
    {"af", 54}, {"ar", 1}, {"eu", 45}, {"be", 35}, {"bg", 2}, {"ca", 3}, {"zh", 4}, {"cs", 5}, {"da", 6},
    {"nl", 19}, {"en", 9}, {"et", 37}, {"fo", 56}, {"fi", 11}, {"fr", 12}, {"de", 7}, {"el", 8}, {"he", 13},
    {"iw", 13}, {"hu", 14}, {"is", 15}, {"id", 33}, {"in", 33}, {"it", 16}, {"ja", 17}, {"ko", 18}, {"lv", 38},
    {"lt", 39}, {"nb", 20}, {"nn", 20}, {"no", 20}, {"pl", 21}, {"pt", 22}, {"ro", 24}, {"ru", 25}, {"hr", 26},
    {"sr", 26}, {"bs", 26}, {"sk", 27}, {"sl", 36}, {"es", 10}, {"sv", 29}, {"th", 30}, {"tr", 31}, {"uk", 34},
    {"vi", 42}, {"sw", 65}, {"hi", 57}, {"fa", 41}, {"ga", 60}, {"ms", 62}, {"ka", 55}, {"hy", 43}, {"sq", 28},
    {"mk", 47}, {"mt", 58}, {"cy", 82}, {"ta", 73}, {"bn", 69},
};

QorvaStr ReadSmallText(const char* path)
{
    QorvaStr text;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n > 0)
        text.assign(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

QorvaStr Trimmed(const QorvaStr& text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == QorvaStr::npos)
        return QorvaStr();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}
} // namespace

BOOL GetComputerNameW(LPWSTR buffer, DWORD* size)
{
    if (size == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int units = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (units <= 0 || buffer == nullptr || static_cast<DWORD>(units) > *size)
    {
        *size = static_cast<DWORD>(units > 0 ? units : 1);
        SetLastError(111); // ERROR_BUFFER_OVERFLOW
        return FALSE;
    }
    MultiByteToWideChar(CP_UTF8, 0, name, -1, buffer, units);
    *size = static_cast<DWORD>(units - 1);
    return TRUE;
}

LANGID LanguageIdFromIsoCode(const char* code)
{
    if (code == nullptr)
        return 0;
    for (const LanguageCode& l : kLanguages)
        if (strncasecmp(code, l.iso, 2) == 0 && (code[2] == 0 || code[2] == '_' || code[2] == '-' || code[2] == '.' || code[2] == '@'))
            return MAKELANGID(l.primary, 1);
    return 0;
}

LANGID GetUserDefaultLangID()
{
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        value = getenv(name);
        if (value != nullptr && value[0] != 0)
            break;
        value = nullptr;
    }
    if (value == nullptr || std::strcmp(value, "C") == 0 || std::strcmp(value, "POSIX") == 0 || std::strncmp(value, "C.", 2) == 0)
        return MAKELANGID(9, 1);
    return LanguageIdFromIsoCode(value);
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status)
{
    if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long available = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memset(reinterpret_cast<char*>(status) + sizeof(DWORD), 0, sizeof(MEMORYSTATUSEX) - sizeof(DWORD));
    status->ullTotalPhys = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    status->ullAvailPhys = available > 0 ? static_cast<uint64_t>(available) * static_cast<uint64_t>(pageSize) : 0;
    status->dwMemoryLoad = status->ullTotalPhys > 0 ? static_cast<DWORD>(100 - status->ullAvailPhys * 100 / status->ullTotalPhys) : 0;
    status->ullTotalVirtual = status->ullAvailVirtual = 1ull << 47;
    return TRUE;
}

HRESULT CoCreateGuid(GUID* guid)
{
    if (guid == nullptr)
        return static_cast<HRESULT>(0x80070057u); // E_INVALIDARG
    uint8_t bytes[16];
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && read(fd, bytes, sizeof(bytes)) == static_cast<ssize_t>(sizeof(bytes));
    if (fd >= 0)
        close(fd);
    if (!ok)
        return static_cast<HRESULT>(0x80004005u); // E_FAIL
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    guid->Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    guid->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid->Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid->Data4, bytes + 8, 8);
    return 0;
}

int StringFromGUID2(const GUID& guid, LPWSTR buffer, int capacity)
{
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2, guid.Data3,
                  guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6],
                  guid.Data4[7]);
    if (buffer == nullptr || capacity < 39)
        return 0;
    for (int i = 0; i < 39; i++)
        buffer[i] = static_cast<WCHAR>(text[i]);
    return 39;
}

bool PlatformGetOsRelease(PlatformOsRelease& out)
{
    struct utsname u;
    if (uname(&u) != 0)
        return false;
    out.kernelName = u.sysname;
    out.major = out.minor = out.patch = 0;
    std::sscanf(u.release, "%d.%d.%d", &out.major, &out.minor, &out.patch);
    out.distribution.clear();
    QorvaStr release = ReadSmallText("/etc/os-release");
    size_t at = release.find("PRETTY_NAME=");
    if (at != QorvaStr::npos && (at == 0 || release[at - 1] == '\n'))
    {
        size_t end = release.find('\n', at);
        QorvaStr value = release.substr(at + 12, end == QorvaStr::npos ? QorvaStr::npos : end - at - 12);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        out.distribution = value;
    }
    return true;
}

QorvaStr PlatformReadHardwareText(const char* name)
{
    if (name == nullptr || std::strchr(name, '/') != nullptr)
        return QorvaStr();
    return Trimmed(ReadSmallText((QorvaStr("/sys/class/dmi/id/") + name).c_str()));
}
