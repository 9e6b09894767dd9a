#include "WindowsPlayer/SystemInfo.h"

#include "WindowsPlayer/RegistryUtility.h"
#include "WindowsPlayer/TextConversion.h"

#include "GameManagers/AssetCache.h"
#include "Platform/Windows/Crypt.h"
#include "Platform/Windows/Registry.h"
#include "Platform/Windows/SystemInformation.h"
#include "Platform/Windows/WinKernel.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const char kProcessorKey[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
const char16_t kDeviceIdKey[] = u"Software\\Qorva";
const char kZeroGuid[] = "{00000000-0000-0000-0000-000000000000}";

// The caches live until the process ends (never destroyed, so no exit-time order matters).
struct SystemInfoCache
{
    QorvaStr deviceName;
    QorvaStr deviceIdentifier;
    QorvaStr deviceModel;
};

SystemInfoCache& Cache()
{
    static SystemInfoCache* cache = QORVA_NEW(SystemInfoCache, kMemString)();
    return *cache;
}

bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

QorvaStr TidyWhiteSpace(const QorvaStr& text)
{
    QorvaStr out;
    size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i]))
        i++;
    size_t end = text.size();
    while (end > i && IsWhiteSpace(text[end - 1]))
        end--;
    for (; i < end; i++)
        if (!(IsWhiteSpace(text[i]) && IsWhiteSpace(text[i + 1])))
            out += text[i];
    return out;
}

const char* WindowsVersionName(int platformId, int major, int minor)
{
    if (platformId == 1 && major == 4)
        return "Windows 9x";
    if (platformId == 3)
        return "Windows CE";
    if (platformId != 2)
        return "unknown Windows version";
    if (major <= 4)
        return "Windows NT";
    struct Entry { int major, minor; const char* name; };
    static const Entry kNames[] = {{5, 0, "Windows 2000"}, {5, 1, "Windows XP"}, {5, 2, "Windows 2003 Server"},
                                   {6, 0, "Windows Vista"}, {6, 1, "Windows 7"}, {6, 2, "Windows 8"},
                                   {6, 3, "Windows 8.1"}, {10, 0, "Windows 10"}};
    for (const Entry& e : kNames)
        if (e.major == major && e.minor == minor)
            return e.name;
    return "unknown Windows version";
}

QorvaStr FormatOperatingSystem(const char* name, const char* releaseText, unsigned major, unsigned minor, unsigned build)
{
    return Format("%s %s (%u.%u.%u) 64bit", name, releaseText, major, minor, build & 0xFFFFu);
}

int SystemLanguageFromPrimaryLanguage(int primaryLanguage)
{
    static const int kCodes[][2] = {{54, 0}, {1, 1}, {45, 2}, {35, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {6, 8}, {19, 9},
                                    {9, 10}, {37, 11}, {56, 12}, {11, 13}, {12, 14}, {7, 15}, {8, 16}, {13, 17}, {14, 18},
                                    {15, 19}, {33, 20}, {16, 21}, {17, 22}, {18, 23}, {38, 24}, {39, 25}, {20, 26},
                                    {21, 27}, {22, 28}, {24, 29}, {25, 30}, {26, 31}, {27, 32}, {36, 33}, {10, 34},
                                    {29, 35}, {30, 36}, {31, 37}, {34, 38}, {42, 39}};
    for (const auto& c : kCodes)
        if (c[0] == primaryLanguage)
            return c[1];
    return 42;
}

int GetOSVersionNumber()
{
    static int cached = -2;
    if (cached == -2)
    {
        PlatformOsRelease release;
        cached = PlatformGetOsRelease(release) ? release.major * 100 + release.minor * 10 : -1;
    }
    return cached;
}

bool ComputeDigest(const void* data, size_t length, uint8_t* out, bool useMD5)
{
    const DWORD digestSize = useMD5 ? 16 : 20;
    std::memset(out, 0, digestSize);
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    uint8_t digest[20];
    DWORD size = digestSize;
    bool ok = CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
              CryptCreateHash(provider, useMD5 ? CALG_MD5 : CALG_SHA1, 0, 0, &hash) &&
              CryptHashData(hash, static_cast<const BYTE*>(data), static_cast<DWORD>(length), 0) &&
              CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) && size == digestSize;
    if (ok)
        std::memcpy(out, digest, digestSize);
    if (hash != 0)
        CryptDestroyHash(hash);
    if (provider != 0)
        CryptReleaseContext(provider, 0);
    return ok;
}

QorvaStr GetDeviceUniqueIdentifier()
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDeviceIdKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return kZeroGuid;
    WCHAR text[64] = {};
    DWORD size = sizeof(text) - sizeof(WCHAR); // the buffer keeps a terminator whatever is stored
    DWORD type = 0;
    if (RegQueryValueExW(key, u"DeviceId", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
    {
        RegCloseKey(key);
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kDeviceIdKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return kZeroGuid;
        GUID guid;
        std::memset(text, 0, sizeof(text));
        if (CoCreateGuid(&guid) != 0 || StringFromGUID2(guid, text, 64) == 0 ||
            RegSetValueExW(key, u"DeviceId", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 39 * sizeof(WCHAR)) != ERROR_SUCCESS)
        {
            RegCloseKey(key);
            return kZeroGuid;
        }
    }
    RegCloseKey(key);
    QorvaStr result;
    ConvertWidePathToUTF8(text, result);
    return result.empty() ? QorvaStr(kZeroGuid) : result;
}

QorvaStr ReadHardwareSerialText()
{
    // The machine's DMI serial numbers stand in for the board, BIOS, processor and disk serials.
    QorvaStr text = PlatformReadHardwareText("board_serial") + PlatformReadHardwareText("product_serial") +
                    PlatformReadHardwareText("product_uuid");
    if (!text.empty())
        text += PlatformReadHardwareText("chassis_serial");
    return text;
}

QorvaStr DeviceUniqueIdentifierFor(const QorvaStr& hardwareText)
{
    QorvaStr text = hardwareText.empty() ? GetDeviceUniqueIdentifier() : hardwareText;
    return GenerateHash(text.data(), text.size());
}

namespace systeminfo
{
int GetPhysicalMemoryMB()
{
    MEMORYSTATUSEX status;
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return static_cast<int>((status.ullTotalPhys + 0xFFFFF) >> 20);
}

int GetProcessorFrequencyMHz()
{
    return static_cast<int>(ReadRegistryDwordUTF8(kProcessorKey, "~MHz", 0, false));
}

QorvaStr GetProcessorType()
{
    return TidyWhiteSpace(ReadRegistryStringUTF8(kProcessorKey, "ProcessorNameString", "Unknown", false));
}

QorvaStr GetOperatingSystem()
{
    PlatformOsRelease release;
    if (!PlatformGetOsRelease(release))
        return "Unknown Windows version";
    return FormatOperatingSystem(release.kernelName.c_str(), release.distribution.c_str(), static_cast<unsigned>(release.major),
                                 static_cast<unsigned>(release.minor), static_cast<unsigned>(release.patch));
}

int GetSystemLanguage()
{
    return SystemLanguageFromPrimaryLanguage(PRIMARYLANGID(GetUserDefaultLangID()));
}

QorvaStr GetDeviceName()
{
    if (Cache().deviceName.empty())
    {
        WCHAR buffer[1024];
        DWORD size = 1024;
        if (GetComputerNameW(buffer, &size) && size > 0)
            ConvertWideToMultiByte(buffer, static_cast<int>(size), Cache().deviceName, 65001);
    }
    return Cache().deviceName.empty() ? QorvaStr(".") : Cache().deviceName;
}

QorvaStr GetDeviceModel()
{
    if (!Cache().deviceModel.empty())
        return Cache().deviceModel;
    QorvaStr manufacturer = PlatformReadHardwareText("sys_vendor");
    QorvaStr model = PlatformReadHardwareText("product_name");
    QorvaStr text = !model.empty() ? model : (!manufacturer.empty() ? QorvaStr("Unknown") : QorvaStr());
    if (!manufacturer.empty())
        text += " (" + manufacturer + ")";
    if (text.empty())
        text = Format("%s (%d MB)", GetProcessorType().c_str(), GetPhysicalMemoryMB());
    Cache().deviceModel = text;
    return text;
}

QorvaStr GetDeviceUniqueIdentifier()
{
    if (Cache().deviceIdentifier.empty())
        Cache().deviceIdentifier = DeviceUniqueIdentifierFor(ReadHardwareSerialText());
    return Cache().deviceIdentifier;
}
} // namespace systeminfo
