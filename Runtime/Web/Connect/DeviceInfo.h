#pragma once
// The facts about the machine and the game that the analytics device description and the reports
// share, each read when asked, and the description's hash.

#include "Foundation/Strings/QorvaString.h"

#include <cstdint>

struct GraphicsCapabilities;
class JsonObjectWriter;

// The five values whose change sends a new device description.
struct DeviceInfoSnapshot
{
    QorvaStr osVer, appVer, engineVer;
    uint8_t rooted = 0, debug = 0;
    bool operator==(const DeviceInfoSnapshot& o) const
    {
        return osVer == o.osVer && appVer == o.appVer && engineVer == o.engineVer && rooted == o.rooted && debug == o.debug;
    }
};

namespace deviceinfo
{
const char* const kPlatformName = "WindowsPlayer";
const uint32_t kRuntimePlatform = 2;

// Low 32 bits of the first word of the 128-bit SpookyHash (seeds 0x12345678) of
// "%s%s%s%d%d%s%s" over the snapshot's values and the VR device's name and model.
uint32_t DescriptionHash(const DeviceInfoSnapshot& values, const QorvaStr& vrName, const QorvaStr& vrModel);
// The snapshot of this run: the system, the game's version, the engine's, the sandbox state and
// whether this is a development build.
DeviceInfoSnapshot CurrentSnapshot();

QorvaStr EngineVersion();
QorvaStr LicenseType();
QorvaStr LanguageCode();
QorvaStr ScreenResolutionText();
// The version text without the driver text and the character before it, when the driver text
// stands in it after its second character.
QorvaStr GraphicsVersionWithoutDriver(const QorvaStr& version, const QorvaStr& driver);
// 1 "store", 2 "dev_release", 3 "adhoc", 4 "enterprise", 5 "editor"; anything else empty.
const char* InstallModeName(int mode);

uint32_t TextureFormatFlags(const GraphicsCapabilities& caps);
uint32_t RenderTextureFormatFlags(const GraphicsCapabilities& caps);
uint32_t CapabilityFlags(const GraphicsCapabilities& caps, bool threadedDevice);
uint32_t SensorFlags(bool multiTouch);
// The processor's features as the build flags' bits 8 to 17 (SSE4.1, SSE4.2, AVX, -, SSE3, SSSE3,
// AVX2, AVX-512F, F16C, FMA).
struct ProcessorFeatures
{
    bool sse3 = false, ssse3 = false, sse41 = false, sse42 = false, avx = false, avx2 = false, avx512f = false, f16c = false, fma = false;
};
ProcessorFeatures ProbeProcessorFeatures();
uint32_t BuildFlags(uint32_t editionCode, const ProcessorFeatures& cpu, bool nativeDepthTextures, bool nativeShadowMaps);
uint32_t EditionCode();

// The description's members after "type": the first group, "device_info_hash" and, with
// withDetails, the second group.
void WriteFirstGroup(JsonObjectWriter& out, const DeviceInfoSnapshot& values);
void WriteSecondGroup(JsonObjectWriter& out);
}  // namespace deviceinfo
