/*
 * Follows the registry's video device map to a display driver's key and reads the memory size or
 * the driver's name from it. For the driver version, the name leads on to the driver's library,
 * whose version resource VersionInfo reads.
 */
#include "WindowsPlayer/VideoMemory.h"

#include "WindowsPlayer/RegistryUtility.h"
#include "WindowsPlayer/TextConversion.h"
#include "WindowsPlayer/VersionInfo.h"

#include "Foundation/Strings/StringFormat.h"

namespace
{
const char kVideoMap[] = "HARDWARE\\DEVICEMAP\\VIDEO";

// The device key named by "\\Device\\Video<index>": "SYSTEM\\" + the text from "CurrentControlSet".
QorvaStr DeviceKey(int index)
{
    QorvaStr text = ReadRegistryStringUTF8(kVideoMap, Format("\\Device\\Video%d", index).c_str(), "", false);
    size_t at = text.find("CurrentControlSet");
    // Must come before substr, which throws when given npos.
    if (text.size() < 17 || at == QorvaStr::npos)
        return QorvaStr();
    return "SYSTEM\\" + text.substr(at);
}
} // namespace

int GetRegistryVideoMemoryMB()
{
    // A device without a key or a size is skipped, not taken as the end of the list; the first one
    // that qualifies wins.
    for (int i = 0; i < 8; i++)
    {
        QorvaStr key = DeviceKey(i);
        if (key.empty())
            continue;
        DWORD size = ReadRegistryDwordUTF8(key.c_str(), "HardwareInformation.MemorySize", 0, false);
        if (size == 0)
            continue;
        // The size is in bytes, so 536870912 gives 512.
        if (ReadRegistryStringUTF8(key.c_str(), "InstalledDisplayDrivers", "", false) != "vga")
            return static_cast<int>(size >> 20);
    }
    return 0;
}

// Each output may be null and is written as soon as it is known, so a false result can still leave
// the key and the name filled in.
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
    // The numbers were copied out by the constructor, so the block can go before they are read.
    info.ReleaseBlock();
    uint16_t parts[4];
    info.GetFileVersion(parts);
    // Also catches a library without a readable version, whose numbers are all zero.
    if (parts[0] == 0 || parts[1] == 0)
        return false;
    if (version != nullptr)
        *version = (uint64_t(parts[0]) << 16 | parts[1]) | ((uint64_t(parts[2]) << 16 | parts[3]) << 32);
    return true;
}
