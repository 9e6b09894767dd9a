// The render surface owner registry: latest owner wins, unknown and unregistered surfaces are not
// found, the bucket array grows and shrinks with the live entries, and readers on other threads
// see every stable entry while a writer churns others.
#include "Renderers/RenderSurfaceOwnerRegistry.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Objects/BaseClasses/Object.h"
#include "Textures/RenderTexture.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
RenderTexture* Owner(uintptr_t n) { return reinterpret_cast<RenderTexture*>(0x1000 * n); }

class SurfaceOwnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateRenderSurfaceOwnerRegistry();
        surfaces.resize(600);
    }
    void TearDown() override { DestroyRenderSurfaceOwnerRegistry(); }
    std::vector<RenderSurfaceBase> surfaces;
};
}  // namespace

TEST_F(SurfaceOwnerTest, RegisterReplaceUnregisterAndFind)
{
    RenderSurfaceBase* a = &surfaces[0];
    RenderSurfaceBase* b = &surfaces[1];
    EXPECT_EQ(nullptr, FindRenderSurfaceOwner(a));  // never registered
    RegisterRenderSurfaceOwner(a, Owner(1));
    RegisterRenderSurfaceOwner(a, Owner(2));  // the same surface: one entry, the latest owner
    RegisterRenderSurfaceOwner(b, Owner(3));
    RegisterRenderSurfaceOwner(nullptr, Owner(4));  // ignored
    EXPECT_EQ(Owner(2), FindRenderSurfaceOwner(a));
    EXPECT_EQ(Owner(3), FindRenderSurfaceOwner(b));
    EXPECT_EQ(nullptr, FindRenderSurfaceOwner(nullptr));
    UnregisterRenderSurfaceOwner(a);
    UnregisterRenderSurfaceOwner(a);  // twice: nothing more
    EXPECT_EQ(nullptr, FindRenderSurfaceOwner(a));
    EXPECT_EQ(Owner(3), FindRenderSurfaceOwner(b));
    // Re-registered after removal.
    RegisterRenderSurfaceOwner(a, Owner(5));
    EXPECT_EQ(Owner(5), FindRenderSurfaceOwner(a));
}

TEST_F(SurfaceOwnerTest, BucketsFollowTheLiveEntries)
{
    EXPECT_EQ(32u, GetRenderSurfaceOwnerBucketCount());
    // Few live at a time, many over time: the table stays at its minimum.
    for (int round = 0; round < 200; ++round)
    {
        RenderSurfaceBase* s = &surfaces[static_cast<size_t>(round)];
        RegisterRenderSurfaceOwner(s, Owner(static_cast<uintptr_t>(round) + 1));
        RegisterRenderSurfaceOwner(s + 1, Owner(7));
        UnregisterRenderSurfaceOwner(s);
        UnregisterRenderSurfaceOwner(s + 1);
    }
    EXPECT_EQ(32u, GetRenderSurfaceOwnerBucketCount());

    // 100 live entries need 256 buckets (below half of 128 is 63).
    for (uintptr_t i = 0; i < 100; ++i)
        RegisterRenderSurfaceOwner(&surfaces[i], Owner(i + 1));
    EXPECT_EQ(256u, GetRenderSurfaceOwnerBucketCount());
    for (uintptr_t i = 0; i < 100; ++i)
        ASSERT_EQ(Owner(i + 1), FindRenderSurfaceOwner(&surfaces[i])) << i;
    // Removing most of them only marks buckets; the next insertion shrinks.
    for (uintptr_t i = 0; i < 98; ++i)
        UnregisterRenderSurfaceOwner(&surfaces[i]);
    EXPECT_EQ(256u, GetRenderSurfaceOwnerBucketCount());
    RegisterRenderSurfaceOwner(&surfaces[500], Owner(9));
    EXPECT_EQ(32u, GetRenderSurfaceOwnerBucketCount());
    EXPECT_EQ(Owner(99), FindRenderSurfaceOwner(&surfaces[98]));
    EXPECT_EQ(Owner(100), FindRenderSurfaceOwner(&surfaces[99]));
    EXPECT_EQ(Owner(9), FindRenderSurfaceOwner(&surfaces[500]));
    EXPECT_EQ(nullptr, FindRenderSurfaceOwner(&surfaces[0]));
}

TEST_F(SurfaceOwnerTest, ReadersSeeStableEntriesWhileAWriterChurns)
{
    for (uintptr_t i = 0; i < 16; ++i)
        RegisterRenderSurfaceOwner(&surfaces[i], Owner(i + 1));
    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!done.load())
                for (uintptr_t i = 0; i < 16; ++i)
                    if (FindRenderSurfaceOwner(&surfaces[i]) != Owner(i + 1))
                        ++wrong;
        });
    // The writer's churn grows and shrinks the table many times under the readers.
    for (int round = 0; round < 200; ++round)
    {
        for (uintptr_t i = 100; i < 300; ++i)
            RegisterRenderSurfaceOwner(&surfaces[i], Owner(i));
        for (uintptr_t i = 100; i < 300; ++i)
            UnregisterRenderSurfaceOwner(&surfaces[i]);
    }
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, wrong.load());
}

// Render textures register their surfaces in the registry once it is connected (those made before
// move into it), and RenderTexture::GetActive answers through it.
TEST(RenderSurfaceOwnerConnection, RenderTexturesRegisterInTheRegistryAndGetActiveReadsIt)
{
    NullGfxDevice device;
    SetGfxDeviceForCurrentThread(&device);
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const GraphicsCapabilities savedCaps = caps;
    caps.hasRenderToTexture = true;
    caps.supportsRenderTextureFormat[0] = true;
    caps.maxRenderTextureSize = std::max(caps.maxRenderTextureSize, 4096);
    // Start as before the renderers' start-up: the texture layer's own map.
    const bool hadRegistry = GetRenderSurfaceOwnerBucketCount() > 0;
    DisconnectRenderSurfaceOwnerRegistry();
    DestroyRenderSurfaceOwnerRegistry();
    RenderTexture* early = NewObject<RenderTexture>();
    early->SetWidth(16);
    early->SetHeight(16);
    ASSERT_TRUE(early->Create());
    CreateRenderSurfaceOwnerRegistry();
    ConnectRenderSurfaceOwnerRegistry();
    RenderTexture* late = NewObject<RenderTexture>();
    late->SetWidth(32);
    late->SetHeight(32);
    ASSERT_TRUE(late->Create());
    for (RenderTexture* texture : {early, late})
    {
        EXPECT_EQ(texture, FindRenderSurfaceOwner(texture->GetColorSurfaceHandle().object)) << texture->GetWidth();
        RenderTexture::SetActive(texture);
        EXPECT_EQ(texture, RenderTexture::GetActive()) << texture->GetWidth();
    }
    RenderSurfaceBase* lateSurface = late->GetColorSurfaceHandle().object;
    late->Release();
    EXPECT_EQ(nullptr, FindRenderSurfaceOwner(lateSurface)) << "released surfaces leave the registry";
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(late);
    DestroySingleObject(early);
    DisconnectRenderSurfaceOwnerRegistry();
    DestroyRenderSurfaceOwnerRegistry();
    if (hadRegistry)
    {
        CreateRenderSurfaceOwnerRegistry();
        ConnectRenderSurfaceOwnerRegistry();
    }
    caps = savedCaps;
    SetGfxDeviceForCurrentThread(nullptr);
}
