/*
 * Sends a form-encoded description of the hardware and the game to the services once, remembered
 * by a player registry flag, and builds a shorter update form. At start-up StartReport puts
 * SendReportCallback on the graphics-initialised list, since the report reads the graphics
 * capabilities; SendReport then checks the conditions, builds the form and leaves the download in
 * the holder, which StopReport releases. SendUpdate takes a path of its own, in which the caller
 * keeps the download between calls.
 */
#include "Web/Connect/HardwareStats.h"

#include "Files/Archive/ArchiveFormat.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Hashes/MD5.h"
#include "Foundation/Jobs/ProcessorCount.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Utilities/GUID.h"
#include "Foundation/Utilities/PlayerRegistry.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/Downloads/WWW.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Input/ScreenManager.h"
#include "Input/WindowsTouch.h"
#include "PlayerBindingServices.h"
#include "Web/Connect/ConnectRemoteConfig.h"
#include "Web/Connect/DeviceInfo.h"
#include "Web/Connect/QorvaConnectSettings.h"

#include <cstdlib>
#include <cstring>

namespace
{
const char* const kDefaultReportKey = "qorva-hardware-stats-key-28c";
// The literal is repeated because sizeof on the pointer would give the pointer's size; the 1 taken
// off is the terminator.
static_assert(sizeof("qorva-hardware-stats-key-28c") - 1 == 28, "the report key has 28 characters");
const char* const kReservedCharacters = "@&;:<=>?\"'/\\!#%+";

QorvaStr Text(const char* text) { return text != nullptr ? QorvaStr(text) : QorvaStr(); }

QorvaStr AppId()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? Format("%s.%s", settings->companyName.c_str(), settings->productName.c_str()) : QorvaStr(".");
}

void SendReportCallback(const void* holder) { hwstats::SendReport(static_cast<WWW**>(const_cast<void*>(holder))); }

// The report waits for the graphics: the player announces their end on the graphics-initialised list.
void StartReport(void* holder) { GlobalCallbacks::Get().gfxInitializedCallbacks.Register(&SendReportCallback, holder); }

void StopReport(void* holder)
{
    // Unhooked first, so that no report can fill the cell after it has been emptied.
    GlobalCallbacks::Get().gfxInitializedCallbacks.Unregister(&SendReportCallback);
    WWW** cell = static_cast<WWW**>(holder);
    if (*cell != nullptr)
        (*cell)->Release();
    *cell = nullptr;
}

// The report holder: its download object, from the start-up table's start to its stop.
WWW* gReportHolder = nullptr;
// Both functions get the address of gReportHolder, which is how the stop finds the download that
// the report left there.
StartupTableRegistration gReportStartup(&StartReport, &StopReport, 0, &gReportHolder);
}  // namespace

QorvaStr FormUrlEncode(const QorvaStr& text)
{
    static const char kHex[] = "0123456789abcdef";
    // Example: "A/B (x)" becomes "A%2fB+(x)"; parentheses are printable and not in the reserved
    // list, so they stay.
    QorvaStr out;
    out.reserve(text.size());
    // unsigned char keeps bytes above 0x7F positive, which both the range test and the index c >>
    // 4 need: the two UTF-8 bytes of "é" become "%c3%a9".
    for (unsigned char c : text)
    {
        if (c == ' ')
            out += '+';
        else if (c >= 0x21 && c <= 0x7E && std::strchr(kReservedCharacters, c) == nullptr)
            out += char(c);
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

namespace hwstats
{
QorvaStr ReportKey()
{
    // The command line wins over the environment, and an empty value in either place falls through
    // to the next choice.
    QorvaStr key = GetFirstValueForARGV("hwstats-key");
    if (key.empty())
        if (const char* environment = getenv("QORVA_HWSTATS_KEY"))
            key = environment;
    return key.empty() ? QorvaStr(kDefaultReportKey) : key;
}

QorvaStr ReportHash(const QorvaStr& key, const QorvaStr& os, const QorvaStr& cpu, const QorvaStr& gfxName, const QorvaStr& gfxVendor,
                    const QorvaStr& gfxVersion)
{
    // The values go in raw, not form-encoded, and in this fixed order; a receiver can only get the
    // same hash by joining the decoded fields the same way after the same key.
    const QorvaStr text = key + os + cpu + gfxName + gfxVendor + gfxVersion;
    uint8_t digest[16];
    ComputeMD5(text.data(), int32_t(text.size()), digest);
    QorvaStr out;
    // Two digits per byte keep leading zeros, 10 becoming "0a", so the result is 32 characters
    // long.
    for (uint8_t byte : digest)
        out += Format("%02x", unsigned(byte));
    return out;
}

QorvaStr BuildReport()
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // Kept in variables because the same texts go into the form and into the hash; reading them
    // twice could let the two disagree.
    const QorvaStr os = playerservices::GetOperatingSystem(), cpu = playerservices::GetProcessorType();
    const QorvaStr name = Text(caps.rendererString), vendor = Text(caps.vendorString), version = Text(caps.fixedVersionString);
    ScreenManager* screen = GetScreenManager();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const BuildSettings* build = GetBuildSettingsPtr();
    QorvaStr out = "os=" + FormUrlEncode(os);
    out += "&cpu=" + FormUrlEncode(cpu);
    out += "&gfxname=" + FormUrlEncode(name);
    out += "&gfxvendor=" + FormUrlEncode(vendor);
    out += "&gfxversion=" + FormUrlEncode(version);
    out += "&gfxdriver=" + FormUrlEncode(Text(caps.driverVersionString));
    out += Format("&gfxshader=%i", caps.shaderCaps);
    // The field is left out without a device, where the device description writes 0.
    if (HasGfxDevice() && GetMainGfxDevice() != nullptr)
        out += Format("&gfxapi=%i", int(GetMainGfxDevice()->GetRenderer()));
    out += Format("&gfxtex=%u", deviceinfo::TextureFormatFlags(caps));
    out += Format("&gfxrt=%u", deviceinfo::RenderTextureFormatFlags(caps));
    out += Format("&gfxflags=%u", deviceinfo::CapabilityFlags(caps, GetGfxThreadingMode() == 1));
    out += Format("&cpucount=%i", systeminfo::GetProcessorCount());
    out += Format("&cpufreq=%i", playerservices::GetProcessorFrequencyMHz());
    out += Format("&ram=%i", playerservices::GetPhysicalMemoryMB());
    out += Format("&vram=%i", int(caps.videoMemoryMB));
    out += "&screen=" + FormUrlEncode(deviceinfo::ScreenResolutionText());
    out += Format("&dpi=%i", screen != nullptr ? int(screen->GetDPI()) : 0);
    out += Format("&platform=%i", int(deviceinfo::kRuntimePlatform));
    out += "&lang=" + FormUrlEncode(deviceinfo::LanguageCode());
    out += Format("&sensors=%u", deviceinfo::SensorFlags(IsPlatformMultiTouchEnabled()));
    out += Format("&flags=%u", deviceinfo::BuildFlags(deviceinfo::EditionCode(), deviceinfo::ProbeProcessorFeatures(),
                                                       caps.hasDepthRenderTextures, caps.hasNativeShadowMap));
    out += "&hash=" + ReportHash(ReportKey(), os, cpu, name, vendor, version);
    out += "&appId=" + FormUrlEncode(AppId());
    out += Format("&debug=%i", build != nullptr && build->isDebugBuild ? 1 : 0);
    out += "&qorva=" + deviceinfo::EngineVersion();
    out += "&build=" + (build != nullptr ? build->m_Version : QorvaStr());
    if (settings != nullptr && !settings->cloudProjectId.empty())
        out += "&projectId=" + settings->cloudProjectId;
    out += "&localProjectId=" + (settings != nullptr ? GUIDToString(settings->productGUID) : GUIDToString(QorvaGUID()));
    if (QorvaConnectSettings* connect = GetConnectSettings())
        out += Format("&qorvaId=%s", connect->GetCloudUserId().c_str());
    // No VR device on this player: items 30 never appear.
    return out;
}

QorvaStr BuildUpdate(const QorvaStr& advertisingId, bool trackingEnabled)
{
    QorvaStr out;
    if (QorvaConnectSettings* connect = GetConnectSettings())
        out += "&qorvaId=" + FormUrlEncode(connect->GetCloudUserId());
    out += "&qorva=" + deviceinfo::EngineVersion();
    out += "&os=" + FormUrlEncode(playerservices::GetOperatingSystem());
    // Besides the user id, at most one identifier is sent: the advertising one with its flag, else
    // the device one, else none. The flag is the reverse of trackingEnabled, so enabled tracking
    // is written as limitAdTracking=0.
    if (!advertisingId.empty())
        out += "&idfa=" + FormUrlEncode(advertisingId) + Format("&limitAdTracking=%d", trackingEnabled ? 0 : 1);
    else
    {
        const QorvaStr device = playerservices::GetDeviceUniqueIdentifier();
        if (!device.empty())
            out += "&uuid=" + FormUrlEncode(device);
    }
    out += Format("&platform=%i", int(deviceinfo::kRuntimePlatform));
    out += "&lang=" + FormUrlEncode(deviceinfo::LanguageCode());
    out += "&appId=" + FormUrlEncode(AppId());
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings != nullptr && !settings->cloudProjectId.empty())
        out += "&projectId=" + settings->cloudProjectId;
    return out;
}

WWW* Post(const char* path, const QorvaStr& form)
{
    const QorvaStr base = GetServicesBaseUrl();
    if (base.empty())
        return nullptr;
    WWW::HeaderMap headers;
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    return WWW::Create((base + path).c_str(), form.data(), int(form.size()), headers, false, false, Hash128(), 0);
}

void SendReport(WWW** holder)
{
    if (!IsInteractiveSession())
        return;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Missing player settings do not block the report; only settings that refuse submission or a
    // flag already stored do.
    if ((settings != nullptr && !settings->GetSubmitAnalytics()) || GetPlayerRegistryBool(kDoneFlag, false))
        return;
    // Without a services address nothing is sent and the flag stays as it is.
    if (GetServicesBaseUrl().empty())
        return;
    // The flag is set before the post and not taken back, so a post that fails is not repeated
    // while the flag stands.
    SetPlayerRegistryBool(kDoneFlag, true);
    WWW* www = Post(kReportPath, BuildReport());
    // The holder owns one download at most: the old one is released before the new one, which may
    // be null, takes its place.
    if (*holder != nullptr)
        (*holder)->Release();
    *holder = www;
}

WWW* SendUpdate(WWW* previous, const QorvaStr& advertisingId, bool trackingEnabled)
{
    // The caller's reference ends here, so it must drop the old pointer and keep the result, which
    // is null without a services address.
    if (previous != nullptr)
        previous->Release();
    return Post(kUpdatePath, BuildUpdate(advertisingId, trackingEnabled));
}
}  // namespace hwstats
