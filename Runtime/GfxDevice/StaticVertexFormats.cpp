/*
 * Packs the channels of a mask into one stream and asks the main device for the declaration of
 * that layout. A file-scope object installs the lookup during static initialisation, so requests
 * can reach it without naming this code.
 */
#include "GfxDevice/StaticVertexFormats.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Objects/Startup/DeferredStaticRequests.h"

#include <cstring>

namespace
{
const ChannelInfo kDefaultChannelFormats[kShaderChannelCount] = {
    {0, 0, 0, 3}, {0, 0, 0, 3}, {0, 0, 2, 4}, {0, 0, 0, 2}, {0, 0, 0, 2}, {0, 0, 0, 2}, {0, 0, 0, 2}, {0, 0, 0, 4}};
const uint32_t kFormatSizes[5] = {4, 2, 1, 1, 4};

// Static requests are completed through the main device once graphics are initialised.
struct InstallResolver
{
    InstallResolver() { SetVertexFormatResolver(ResolveStaticVertexFormat); }
} gInstallResolver;
}  // namespace

uint32_t CalculateDefaultVertexChannelLayout(uint32_t channelMask, VertexChannelsLayout& layout)
{
    std::memset(&layout, 0, sizeof(layout));
    uint32_t offset = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((channelMask & (1u << i)) == 0)
            continue;
        ChannelInfo info = kDefaultChannelFormats[i];
        // All eight channels together take 76 bytes, so the narrowing cast loses nothing.
        info.offset = (uint8_t)offset;
        layout.channels[i] = info;
        // Position, normal and colour get offsets 0, 12 and 24; colour adds 1 * 4 bytes, giving a
        // stride of 28.
        offset += kFormatSizes[info.format] * info.dimension;
    }
    return offset;
}

const void* ResolveStaticVertexFormat(uint32_t channelMask)
{
    GfxDevice* device = GetMainGfxDevice();
    if (device == nullptr)
        return nullptr;
    VertexChannelsLayout layout;
    CalculateDefaultVertexChannelLayout(channelMask, layout);
    return device->GetVertexDeclaration(layout);
}
