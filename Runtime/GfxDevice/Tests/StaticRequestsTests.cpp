// The engine's static shader property names and vertex formats, completed when their services
// exist: names when the start-up table created the name table, formats through the main device.

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/StaticVertexFormats.h"
#include "GfxDevice/TextureStage.h"
#include "GfxDevice/Tests/TestDevices.h"
#include "GfxDevice/VertexDeclarationCache.h"
#include "Objects/Startup/DeferredStaticRequests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

// Replays the id assignment over the request table: each first appearance of a name that is not
// built-in must hold the next number, counting from 0. Requests A, B, A would give 0, 1, 0 and
// leave the counter at 2. The numbers are absolute, so a name interned ahead of the engine's own
// would shift them.
TEST(StaticPropertyNames, TheEngineNamesTookTheFirstSequentialIdsInOrderOfFirstAppearance)
{
    ASSERT_TRUE(IsShaderPropertyNameTableStarted());
    EXPECT_EQ(GetPendingPropertyNameCount(), 0u);
    std::map<std::string, int> seen;
    int nextSequential = 0;
    for (int i = 0; i < kEngineStaticPropertyNameRequestCount; ++i)
    {
        const char* text = GetEngineStaticPropertyNameText(i);
        const int index = GetEngineStaticPropertyName(i);
        // Building the name again from its text must lead to the index already stored in the
        // request.
        Tinctor::FastPropertyName property(text);
        EXPECT_EQ(index, property.index) << text;
        auto found = seen.find(text);
        if (found != seen.end())
        {
            EXPECT_EQ(index, found->second) << "a repeated request shares the index of " << text;
            continue;
        }
        // Recorded before the built-in check, so the size compared at the end counts built-in
        // names as well as sequential ones.
        seen[text] = index;
        if (property.IsBuiltin())
            continue;  // a built-in keeps its tagged index and takes no sequential one
        EXPECT_EQ(index, nextSequential) << text;
        ++nextSequential;
    }
    EXPECT_EQ(seen.size(), (size_t)kEngineStaticPropertyNameCount);
    EXPECT_STREQ(GetEngineStaticPropertyNameText(0), "_CameraDepthTexture");
    // Pins a position as well as a text: adding or removing a request before 129 moves this name.
    EXPECT_STREQ(GetEngineStaticPropertyNameText(129), "_ClipRect");
}

TEST(StaticPropertyNames, NamesAskedForAfterTheStartAreInternedAtOnce)
{
    Tinctor::FastPropertyName a("_StaticRequestsTestName"), b("_StaticRequestsTestName");
    EXPECT_NE(a.index, -1);
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(GetPendingPropertyNameCount(), 0u);
}

namespace
{
// Hands out a distinct declaration per layout and counts creations.
class DeclarationDevice : public BaseTestDevice
{
public:
    struct Cache : VertexDeclarationCache
    {
        int created = 0;
        std::vector<VertexChannelsLayout> layouts;
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override
        {
            layouts.push_back(layout);
            // The result is a made-up address that is only compared, never dereferenced: the first
            // call gives 16, the second 32. Incrementing first keeps it from being null, and with
            // no memory behind it the release has nothing to do.
            return reinterpret_cast<VertexDeclaration*>(intptr_t(++created) * 16);
        }
        void ReleaseVertexDeclaration(VertexDeclaration*) override {}
    } cache;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        VertexDeclaration* d = cache.GetVertexDeclaration(layout);
        cache.Flush();
        return d;
    }
};
}  // namespace

TEST(StaticVertexFormats, DefaultLayoutOfAMaskPacksItsChannelsInStreamZero)
{
    VertexChannelsLayout layout;
    // 0x9F sets bits 0 to 4 and 7, so the sizes are 12 + 12 + 4 + 8 + 8 + 16 = 60. Channels 5 and
    // 6 are absent: they stay zero and take no space, which puts channel 7 at offset 44.
    EXPECT_EQ(CalculateDefaultVertexChannelLayout(0x9F, layout), 60u);
    const ChannelInfo expected[8] = {{0, 0, 0, 3}, {0, 12, 0, 3}, {0, 24, 2, 4}, {0, 28, 0, 2},
                                     {0, 36, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 44, 0, 4}};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(layout.channels[i].offset, expected[i].offset) << i;
        EXPECT_EQ(layout.channels[i].format, expected[i].format) << i;
        EXPECT_EQ(layout.channels[i].dimension, expected[i].dimension) << i;
    }
    // 13 sets bits 0, 2 and 3, the channels of 12, 4 and 8 bytes.
    EXPECT_EQ(CalculateDefaultVertexChannelLayout(13, layout), 12u + 4u + 8u);
    EXPECT_EQ(CalculateDefaultVertexChannelLayout(0, layout), 0u);
}

// Needs the requests still unresolved on entry. The formats are not cleared afterwards, so they
// stay set for whatever runs later in the process.
TEST(StaticVertexFormats, RequestsGetTheirDeclarationsOnceTheDeviceExists)
{
    ASSERT_EQ(GetVertexFormatRequestCount(), (uint32_t)kEngineStaticVertexFormatCount);
    for (int i = 0; i < kEngineStaticVertexFormatCount; ++i)
        EXPECT_EQ(GetEngineStaticVertexFormat(i).format, nullptr) << "no format before graphics initialise";

    DeclarationDevice device;
    GfxDevice* saved = GetMainGfxDevice();
    // Resolving takes no device argument and goes through the main one, hence the swap. The saved
    // device is put back before the checks, because a failing ASSERT returns at once and would
    // leave the main pointer on a destroyed local.
    SetMainGfxDevice(&device);
    ResolveStaticVertexFormats();
    SetMainGfxDevice(saved);

    const uint32_t masks[] = {13, 13, 13, 13, 159, 2, 13, 15, 141, 143, 13, 143, 15, 13};
    std::map<uint32_t, const void*> byMask;
    for (int i = 0; i < kEngineStaticVertexFormatCount; ++i)
    {
        const VertexFormatRequest& r = GetEngineStaticVertexFormat(i);
        EXPECT_EQ(r.channelMask, masks[i]);
        ASSERT_NE(r.format, nullptr);
        // emplace leaves an existing entry alone and returns it, so the comparison is against the
        // first format seen for this mask.
        auto inserted = byMask.emplace(r.channelMask, r.format);
        EXPECT_EQ(inserted.first->second, r.format) << "equal masks share one format";
    }
    // 13 occurs seven times, 15 and 143 twice, and 159, 2 and 141 once: 14 requests, six
    // creations.
    EXPECT_EQ(device.cache.created, 6) << "six distinct masks";
    EXPECT_EQ(byMask.size(), 6u);
}

TEST(TextureStage, InitGivesTheParserDefaults)
{
    TextureStage stage;
    // Filling with a non-zero pattern first exposes any checked field that the initialiser leaves
    // unwritten.
    std::memset(static_cast<void*>(&stage), 0x5A, sizeof(stage));
    EXPECT_EQ(&InitTextureStage(stage), &stage);
    EXPECT_EQ(stage.texture.index, -1);
    EXPECT_EQ(stage.colorCombiner, 0x01010000u);
    EXPECT_EQ(stage.alphaCombiner, 0x01050004u);
    for (const TextureStage::ConstantChannel& c : stage.constantColor)
    {
        EXPECT_EQ(c.value, 0.0f);
        EXPECT_EQ(c.property.index, -1);
    }
    EXPECT_EQ(stage.textureMatrix.index, -1);
    EXPECT_EQ(stage.hasConstantColor, 0);
    EXPECT_EQ(stage.reservedFlag, 0);
}
