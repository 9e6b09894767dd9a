/*
 * Collects the facts about the machine, the graphics device and the game that describe a player's
 * device, and packs many of them into bit fields. CurrentSnapshot reads the five values that
 * DescriptionHash condenses and WriteFirstGroup writes; WriteSecondGroup reads the rest itself
 * from the managers and the graphics capabilities. The flag functions work from their arguments
 * alone, so other reports can reuse them and get the same numbers. Nothing is cached here, and a
 * missing manager yields zero or empty text.
 */
#include "Web/Connect/DeviceInfo.h"

#include "Files/Archive/ArchiveFormat.h"
#include "Foundation/Hashes/SpookyHash.h"
#include "Foundation/Jobs/ProcessorCount.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Input/ScreenManager.h"
#include "Input/WindowsTouch.h"
#include "PlayerBindingServices.h"
#include "Web/Cloud/CloudEventEnvelope.h"

#include <cctype>
#include <cstdlib>

namespace deviceinfo
{
namespace
{
const uint64_t kHashSeed = 0x12345678;
// Texture format numbers of bits 1 to 9, render-texture format numbers of bits 1 to 7.
const int kTextureFormatBits[] = {12, 33, 34, 36, 47, 57, 20, 17, 18};
const int kRenderTextureFormatBits[] = {1, 3, 2, 11, 8, 14, 13};

QorvaStr Text(const char* text) { return text != nullptr ? QorvaStr(text) : QorvaStr(); }
}  // namespace

uint32_t DescriptionHash(const DeviceInfoSnapshot& v, const QorvaStr& vrName, const QorvaStr& vrModel)
{
    // For system "A", game "1.0", engine "5", not rooted, a debug build and no VR names the hashed
    // text is "A1.0501". Any nonzero flag counts as 1.
    const QorvaStr text = Format("%s%s%s%d%d%s%s", v.osVer.c_str(), v.appVer.c_str(), v.engineVer.c_str(), v.rooted ? 1 : 0, v.debug ? 1 : 0,
                                 vrName.c_str(), vrModel.c_str());
    // Hash128 takes these two words as its seeds and overwrites them with the result.
    uint64_t first = kHashSeed, second = kHashSeed;
    SpookyHash::Hash128(text.data(), text.size(), &first, &second);
    return uint32_t(first);
}

DeviceInfoSnapshot CurrentSnapshot()
{
    DeviceInfoSnapshot values;
    values.osVer = playerservices::GetOperatingSystem();
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
        values.appVer = settings->bundleVersion;
    values.engineVer = EngineVersion();
    // This platform has no sandbox to break (sandbox type 0).
    values.rooted = 0;
    const BuildSettings* build = GetBuildSettingsPtr();
    // && binds tighter than ?:, so missing build settings give 0 without being dereferenced.
    values.debug = build != nullptr && build->isDebugBuild ? 1 : 0;
    return values;
}

QorvaStr EngineVersion() { return kEngineVersionString; }

QorvaStr LicenseType() { return GetBuildSettingsPtr() != nullptr ? "standard" : ""; }

uint32_t EditionCode() { return GetBuildSettingsPtr() != nullptr ? 1u : 0u; }

QorvaStr LanguageCode()
{
    // The user's language as the locale names it ("de_DE.UTF-8" → "de"); none for the C locale.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = getenv(name);
        // An empty variable counts as unset and the next one is tried, in the order of precedence
        // POSIX gives the locale variables.
        if (value == nullptr || value[0] == '\0')
            continue;
        // value[1] may be read because value[0] is known not to be the terminator; for "C" it is
        // the terminator itself and fails the letter test. The casts matter because isalpha is
        // undefined for negative char values.
        if (std::isalpha((unsigned char)value[0]) && std::isalpha((unsigned char)value[1]) && !(value[0] == 'C' && value[1] == '\0'))
        {
            QorvaStr code;
            code += char(std::tolower((unsigned char)value[0]));
            code += char(std::tolower((unsigned char)value[1]));
            return code == "po" ? QorvaStr() : code;  // "POSIX"
        }
        // The first non-empty variable decides even when it names no language: LC_ALL "C" gives an
        // empty code although LANG may be "de_DE".
        return QorvaStr();
    }
    return QorvaStr();
}

QorvaStr ScreenResolutionText()
{
    ScreenManager* screen = GetScreenManager();
    const Resolution resolution = screen != nullptr ? screen->GetCurrentResolution() : Resolution{0, 0, 0};
    return Format("%i x %i", resolution.width, resolution.height);
}

QorvaStr GraphicsVersionWithoutDriver(const QorvaStr& version, const QorvaStr& driver)
{
    if (driver.empty())
        return version;
    const size_t at = version.find(driver);
    if (at == QorvaStr::npos || at <= 1)
        return version;
    QorvaStr out = version;
    // Example: in "4.6 build 27.1" the driver "27.1" starts at 10, so five characters from 9 go
    // and "4.6 build" is left. Text after the driver would stay.
    out.erase(at - 1, driver.size() + 1);
    return out;
}

const char* InstallModeName(int mode)
{
    // The empty first entry lets the mode index the table directly; the range test keeps 0 and
    // unknown modes from reaching it.
    static const char* const kNames[] = {"", "store", "dev_release", "adhoc", "enterprise", "editor"};
    return mode >= 1 && mode <= 5 ? kNames[mode] : "";
}

uint32_t TextureFormatFlags(const GraphicsCapabilities& caps)
{
    // Bit 0 is set for every device. A format's bit is its place in the table plus one: with only
    // formats 12 and 34 supported the result is 1 + 2 + 8 = 11. Reordering the table would change
    // what each bit means.
    uint32_t flags = 1;
    for (int bit = 0; bit < int(sizeof(kTextureFormatBits) / sizeof(kTextureFormatBits[0])); ++bit)
    {
        const int format = kTextureFormatBits[bit];
        if (format < kTextureFormatCount && caps.supportsTextureFormat[format])
            flags |= 1u << (bit + 1);
    }
    return flags;
}

uint32_t RenderTextureFormatFlags(const GraphicsCapabilities& caps)
{
    // Same scheme over its own table, whose order is not numeric: format 2 is third and so owns
    // bit 3, while format 3 owns bit 2.
    uint32_t flags = 1;
    for (int bit = 0; bit < int(sizeof(kRenderTextureFormatBits) / sizeof(kRenderTextureFormatBits[0])); ++bit)
    {
        const int format = kRenderTextureFormatBits[bit];
        if (format < kRenderTextureFormatCount && caps.supportsRenderTextureFormat[format])
            flags |= 1u << (bit + 1);
    }
    return flags;
}

uint32_t CapabilityFlags(const GraphicsCapabilities& caps, bool threadedDevice)
{
    // Bits 5, 8, 10 and 11 report volume render targets, multisampling, texture arrays and
    // min/max blending.
    const bool bits[16] = {true,
                           caps.npotTextureSupport == 2,
                           caps.hasComputeShaders,
                           caps.hasInstancing,
                           caps.hasRenderToCubemap,
                           caps.hasRenderTo3D,
                           caps.sparseTextureTier > 0,
                           false,  // 16-bit float vertex formats: no back end reports them
                           caps.hasMultiSample,
                           caps.hasSRGBReadWrite,
                           caps.has2DArrayTextures,
                           caps.hasBlendMinMax,
                           caps.hasTimerQuery,
                           caps.has3DTextures,
                           true,
                           threadedDevice};
    // The position in the table is the bit number, so a new entry in the middle would shift all
    // later ones. Bits 0 and 14 are set for every device and bit 7 for none, which makes 1 + 16384
    // = 16385 the smallest result.
    uint32_t flags = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (bits[bit])
            flags |= 1u << bit;
    return flags;
}

uint32_t SensorFlags(bool multiTouch) { return multiTouch ? 1u << 4 : 0u; }

ProcessorFeatures ProbeProcessorFeatures()
{
    ProcessorFeatures cpu;
#if defined(__x86_64__) || defined(__i386__)
    // Fills the processor data that the checks below read; it is needed when they may run before
    // the static constructors.
    __builtin_cpu_init();
    cpu.sse3 = __builtin_cpu_supports("sse3");
    cpu.ssse3 = __builtin_cpu_supports("ssse3");
    cpu.sse41 = __builtin_cpu_supports("sse4.1");
    cpu.sse42 = __builtin_cpu_supports("sse4.2");
    cpu.avx = __builtin_cpu_supports("avx");
    cpu.avx2 = __builtin_cpu_supports("avx2");
    cpu.avx512f = __builtin_cpu_supports("avx512f");
    cpu.fma = __builtin_cpu_supports("fma");
#if defined(__GNUC__) && __GNUC__ >= 12
    // Elsewhere F16C keeps its false default. Clang normally presents itself as GNU 4, so it takes
    // that path as well.
    cpu.f16c = __builtin_cpu_supports("f16c");
#endif
#endif
    return cpu;
}

uint32_t BuildFlags(uint32_t editionCode, const ProcessorFeatures& cpu, bool nativeDepthTextures, bool nativeShadowMaps)
{
    // The mask keeps the edition within bits 0 to 3 so that it cannot spill into the fixed bits 6,
    // 7 and 31. Edition 1 with SSE4.1 as the only feature gives 1 + 64 + 128 + 256 plus the top
    // bit, 0x800001C1.
    uint32_t flags = (editionCode & 0xF) | (1u << 6) | (1u << 7) | (1u << 31);
    const struct
    {
        bool set;
        int bit;
    } table[] = {{cpu.sse41, 8}, {cpu.sse42, 9}, {cpu.avx, 10}, {cpu.sse3, 12}, {cpu.ssse3, 13}, {cpu.avx2, 14},
                 {cpu.avx512f, 15}, {cpu.f16c, 16}, {cpu.fma, 17}, {nativeDepthTextures, 24}, {nativeShadowMaps, 25}};
    for (const auto& entry : table)
        if (entry.set)
            flags |= 1u << entry.bit;
    return flags;
}

void WriteFirstGroup(JsonObjectWriter& out, const DeviceInfoSnapshot& values)
{
    out.SetString("os_ver", values.osVer.c_str());
    out.SetString("app_ver", values.appVer.c_str());
    out.SetString("engine_ver", values.engineVer.c_str());
    out.SetBool("rooted_jailbroken", values.rooted != 0);
    out.SetBool("debug_build", values.debug != 0);
    // No VR device on this player.
    out.SetString("vr_device_name", "");
    out.SetString("vr_device_model", "");
}

void WriteSecondGroup(JsonObjectWriter& out)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const BuildSettings* build = GetBuildSettingsPtr();
    ScreenManager* screen = GetScreenManager();
    // HasGfxDevice is asked first, and a null device is written as gfx_api 0 below.
    GfxDevice* device = HasGfxDevice() ? GetMainGfxDevice() : nullptr;
    const QorvaStr version = Text(caps.fixedVersionString), driver = Text(caps.driverVersionString);
    out.SetString("make", kPlatformName);
    out.SetString("model", playerservices::GetDeviceModel().c_str());
    out.SetString("cpu", playerservices::GetProcessorType().c_str());
    out.SetInt("cpu_count", systeminfo::GetProcessorCount());
    out.SetInt("cpu_freq", playerservices::GetProcessorFrequencyMHz());
    out.SetInt("ram", playerservices::GetPhysicalMemoryMB());
    out.SetInt("vram", int32_t(caps.videoMemoryMB));
    out.SetString("screen", ScreenResolutionText().c_str());
    out.SetInt("dpi", screen != nullptr ? int32_t(screen->GetDPI()) : 0);
    out.SetUInt("platformid", kRuntimePlatform);
    out.SetString("lang", LanguageCode().c_str());
    out.SetUInt("sensors", SensorFlags(IsPlatformMultiTouchEnabled()));
    out.SetUInt("flags", BuildFlags(EditionCode(), ProbeProcessorFeatures(), caps.hasDepthRenderTextures, caps.hasNativeShadowMap));
    out.SetString("deviceid", playerservices::GetDeviceUniqueIdentifier().c_str());
    out.SetString("app_name", settings != nullptr ? settings->bundleIdentifier.c_str() : "");
    out.SetString("app_install_mode", InstallModeName(0));
    out.SetString("app_install_store", "");
    out.SetString("app_build_ver", build != nullptr ? build->m_Version.c_str() : "");
    out.SetString("license_type", LicenseType().c_str());
    out.SetString("gfx_name", Text(caps.rendererString).c_str());
    out.SetString("gfx_vendor", Text(caps.vendorString).c_str());
    out.SetString("gfx_ver", GraphicsVersionWithoutDriver(version, driver).c_str());
    out.SetString("gfx_driver", driver.c_str());
    out.SetUInt("gfx_shader", uint32_t(caps.shaderCaps));
    out.SetUInt("gfx_api", device != nullptr ? uint32_t(device->GetRenderer()) : 0u);
    out.SetUInt("gfx_tex", TextureFormatFlags(caps));
    out.SetUInt("gf_xrt", RenderTextureFormatFlags(caps));
    // Only threading mode 1 sets bit 15; other modes count as not threaded.
    out.SetUInt("gfx_flags", CapabilityFlags(caps, GetGfxThreadingMode() == 1));
}
}  // namespace deviceinfo
