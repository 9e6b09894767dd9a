#include "WindowsPlayer/VideoMemory.h"

#include "WindowsPlayer/RegistryUtility.h"
#include "WindowsPlayer/TextConversion.h"
#include "WindowsPlayer/VersionInfo.h"

#include "Platform/Windows/RendererQuery.h"

#include "Foundation/Strings/StringFormat.h"

namespace
{
constexpr HRESULT kFailure = static_cast<HRESULT>(0x80004005u); // E_FAIL
const char kVideoMap[] = "HARDWARE\\DEVICEMAP\\VIDEO";

HRESULT QueryCurrentRenderer(HMONITOR, uint64_t* dedicatedVideo, uint64_t* dedicatedSystem, uint64_t* sharedSystem)
{
    PlatformRendererMemory memory;
    if (!PlatformQueryCurrentRendererMemory(memory))
        return kFailure;
    // A unified-memory renderer (integrated or software) shares the system's memory.
    *dedicatedVideo = memory.unified ? 0 : memory.videoMemoryBytes;
    *dedicatedSystem = 0;
    *sharedSystem = memory.unified ? memory.videoMemoryBytes : 0;
    return 0;
}

AdapterMemoryQuery gAdapterMemoryQuery = QueryCurrentRenderer;

// The device key named by "\\Device\\Video<index>": "SYSTEM\\" + the text from "CurrentControlSet".
QorvaStr DeviceKey(int index)
{
    QorvaStr text = ReadRegistryStringUTF8(kVideoMap, Format("\\Device\\Video%d", index).c_str(), "", false);
    size_t at = text.find("CurrentControlSet");
    if (text.size() < 17 || at == QorvaStr::npos)
        return QorvaStr();
    return "SYSTEM\\" + text.substr(at);
}
} // namespace

void SetAdapterMemoryQuery(AdapterMemoryQuery query)
{
    gAdapterMemoryQuery = query != nullptr ? query : QueryCurrentRenderer;
}

HRESULT QueryDxgiAdapterMemory(HMONITOR monitor, uint64_t* dedicatedVideo, uint64_t* dedicatedSystem, uint64_t* sharedSystem)
{
    *dedicatedVideo = *dedicatedSystem = *sharedSystem = 0;
    HRESULT result = gAdapterMemoryQuery(monitor, dedicatedVideo, dedicatedSystem, sharedSystem);
    if (result != 0)
        *dedicatedVideo = *dedicatedSystem = *sharedSystem = 0;
    return result;
}

int VideoMemoryFromAdapterSizes(uint64_t dedicatedVideo, uint64_t dedicatedSystem, uint64_t sharedSystem)
{
    const uint64_t video = dedicatedVideo >> 20;
    if (video != 0)
        return static_cast<int>(video < 512 ? video + (sharedSystem >> 21) : video);
    if ((dedicatedSystem >> 20) != 0)
        return static_cast<int>(dedicatedSystem >> 20);
    return static_cast<int>(sharedSystem >> 20);
}

int GetRegistryVideoMemoryMB()
{
    for (int i = 0; i < 8; i++)
    {
        QorvaStr key = DeviceKey(i);
        if (key.empty())
            continue;
        DWORD size = ReadRegistryDwordUTF8(key.c_str(), "HardwareInformation.MemorySize", 0, false);
        if (size == 0)
            continue;
        if (ReadRegistryStringUTF8(key.c_str(), "InstalledDisplayDrivers", "", false) != "vga")
            return static_cast<int>(size >> 20);
    }
    return 0;
}

int GetVideoMemoryMB(HMONITOR monitor, const char** source)
{
    uint64_t dedicatedVideo, dedicatedSystem, shared;
    if (QueryDxgiAdapterMemory(monitor, &dedicatedVideo, &dedicatedSystem, &shared) == 0)
    {
        int mb = VideoMemoryFromAdapterSizes(dedicatedVideo, dedicatedSystem, shared);
        if (mb != 0)
        {
            if (source != nullptr)
                *source = "DXGI";
            return mb;
        }
    }
    int mb = GetRegistryVideoMemoryMB();
    if (mb != 0)
    {
        if (source != nullptr)
            *source = "registry";
        return mb;
    }
    if (source != nullptr)
        *source = "fallback";
    return 64;
}

bool GetDisplayDriverInfo(QorvaStr* registryKey, QorvaStr* driverName, uint64_t* version)
{
    QorvaStr key = DeviceKey(0);
    if (key.empty())
        return false;
    if (registryKey != nullptr)
        *registryKey = key;
    QorvaStr driver = ReadRegistryStringUTF8(key.c_str(), "InstalledDisplayDrivers", "", false);
    if (driver.empty())
        return false;
    if (driverName != nullptr)
        *driverName = driver;
    WCHAR file[VersionInfo::kFieldSize];
    if (ConvertUTF8ToWideBuffer((driver + ".dll").c_str(), file, VersionInfo::kFieldSize) == 0)
        return false;
    VersionInfo info(file);
    info.ReleaseBlock();
    uint16_t parts[4];
    info.GetFileVersion(parts);
    if (parts[0] == 0 || parts[1] == 0)
        return false;
    if (version != nullptr)
        *version = (uint64_t(parts[0]) << 16 | parts[1]) | ((uint64_t(parts[2]) << 16 | parts[3]) << 32);
    return true;
}
