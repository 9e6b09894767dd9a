// Mesh combining, render-texture buffers and property-block buffers called from C# in the hosted
// runtime (the environment of BindingHostedTests.cpp loads the assemblies and registers the
// bindings).

#include "RenderingBindingChecks.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
bool CombineLogged(LogEntryRecorder& log, const std::string& text)
{
    const auto entries = log.Entries();
    return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == text; });
}

// Merged into one sub-mesh or kept apart, moved by the matrices or not; a null entry is skipped
// and a mesh cannot take itself.
TEST(CombineAndBufferBindings, MeshesCombineWithTheirMatrices)
{
    LogEntryRecorder log;
    const std::vector<std::string> expected = {"merged 8 1 12 1.5,0.5,0 1.5,0.5,0",
                                               "apart 8 2 12 1.5,0.5,0 1.5,0.5,0",
                                               "unmoved 8 1 12 0.5,0.5,0 0.5,0.5,0",
                                               "into itself returned 4",
                                               "destroyed NullReferenceException: "};
    EXPECT_EQ(RenderingLines(RenderingCheck("MeshCombine")), expected);
    EXPECT_TRUE(CombineLogged(log, "Combine mesh instance 2 is null."));
    EXPECT_TRUE(CombineLogged(log, "Cannot combine into a mesh that is also in the CombineInstances input: quad"));
}

// A device that renders to textures of every format.
class RenderTextureBufferBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCapabilities();
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.hasRenderToTexture = true;
        caps.npotRenderTextureSupport = 1;
        caps.maxRenderTextureSize = 16384;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.hasDepthRenderTextures = true;
        caps.hasStencil = true;
    }
    void TearDown() override { GetGraphicsCapabilities() = m_SavedCaps; }

    GraphicsCapabilities m_SavedCaps;
};

// The buffers make the surfaces first; a texture that cannot make them still names itself, one
// that is gone gives an empty buffer.
TEST_F(RenderTextureBufferBindings, TheBuffersMakeTheSurfaces)
{
    const std::vector<std::string> expected = {"before False", "buffers True True True True True True", "invalid True True",
                                               "destroyed 0 True"};
    EXPECT_EQ(RenderingLines(RenderingCheck("RenderTextureBuffers")), expected);
}

// Vertices placed relative to the root at (10, 0, 0); the renderers keep their world bounds.
TEST(CombineAndBufferBindings, StaticBatchesDrawSubMeshesOfOneCombinedMesh)
{
    const std::vector<std::string> expected = {"combined [Combined Mesh (root: Batch root)] 12 3 False",
                                               "renderer 0 True True 10.5,1.5,0 0.5,0.5,0",
                                               "renderer 1 True True 12.5,1.5,0 0.5,0.5,0",
                                               "renderer 2 True True 14.5,1.5,0 0.5,0.5,0",
                                               "outside False True",
                                               "null mesh ArgumentException: The combined mesh is null or destroyed."};
    EXPECT_EQ(RenderingLines(RenderingCheck("StaticBatches")), expected);
}

TEST(CombineAndBufferBindings, APropertyBlockTakesABuffer)
{
    EXPECT_EQ(RenderingLines(RenderingCheck("PropertyBlockBuffers")), (std::vector<std::string>{"set False", "null False"}));
}
}  // namespace
