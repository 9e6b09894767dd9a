// The motion-vector pass's decisions: which opaque objects are drawn into the texture, which size and
// depth buffer the texture gets, and when the pass is supported at all.

#include "GfxDevice/GraphicsCaps.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/RenderLoops/MotionVectorPass.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MotionVectors, ObjectsThatMovedOrDrawTheirOwnMotion)
{
    struct Case
    {
        const char* name;
        bool motionVectors, lastPositions, ownPass;
        float moved;
        bool drawn;
    };
    const Case cases[] = {
        {"static", true, false, false, 0.0f, false},
        {"moved within 1e-5", true, false, false, 5e-6f, false},
        {"moved", true, false, false, 2e-5f, true},
        {"own motion pass", true, false, true, 0.0f, true},
        {"last-frame positions", true, true, false, 0.0f, true},
        {"motion vectors off", false, true, true, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.m_TransformInfo.worldMatrix.SetTranslate(Vector3f(1, 2, 3));
        node.rendererData.m_TransformInfo.prevWorldMatrix.SetTranslate(Vector3f(1, 2 + c.moved, 3));
        node.rendererData.m_Flags = (c.motionVectors ? (uint32_t)BaseRenderer::kMotionVectorsBit : 0u) |
                                    (c.lastPositions ? (uint32_t)BaseRenderer::kLastFrameVertexPositionsBit : 0u);
        EXPECT_EQ(ObjectNeedsMotionVectors(node, c.ownPass), c.drawn);
    }
}

TEST(MotionVectors, AnAntiAliasedTargetGetsItsOwnDepth)
{
    struct Case
    {
        bool target;
        int antiAliasing;
        bool sharedDepth;
        int width, height;
    };
    const Case cases[] = {
        {true, 1, true, 256, 128},   // the target's size, sharing its depth
        {true, 4, false, 200, 100},  // anti-aliased: the viewport's size with a depth buffer of its own
        {false, 1, false, 200, 100}, // on the screen
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " anti-aliasing " << c.antiAliasing);
        const MotionVectorTarget t = ChooseMotionVectorTarget(c.target, c.antiAliasing, 256, 128, RectInt(10, 20, 200, 100));
        EXPECT_EQ(t.sharedDepth, c.sharedDepth);
        EXPECT_EQ(t.width, c.width);
        EXPECT_EQ(t.height, c.height);
    }
}

// Supported: the graphics settings' motion-vector shader runs its own programs (its compiled form is
// not the error shader's, also after a failed compilation switched it there) and the device renders
// two-channel half-float textures.
TEST(MotionVectors, SupportedNeedsAShaderOfItsOwnAndTheFormat)
{
    GraphicsSettings* settings = NewObject<GraphicsSettings>();
    settings->Reset();
    Object* previous = GetManagerFromContext(kGraphicsSettings);
    SetManagerInContext(kGraphicsSettings, settings);
    const char* const runsText = "Shader \"Test/Motion\" { SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } "
                                 "Program \"fp\" { SubProgram \"glcore \" { \"fragment\" } } } } }";
    Shader* runs = NewObject<Shader>();
    ASSERT_TRUE(runs->SetScript(QorvaStr(runsText)));
    // The error shader whose compiled form failed shaders fall back to (one of this test's own when
    // none is installed).
    Shader* installedError = nullptr;
    if (GetDefaultRuntimeShader() == nullptr)
    {
        installedError = NewObject<Shader>();
        ASSERT_TRUE(installedError->SetScript(QorvaStr(runsText)));
        UseAsInternalErrorShader(installedError);
    }
    Shader* failed = NewObject<Shader>();
    ASSERT_TRUE(failed->SetScript(QorvaStr(runsText)));
    // As a failed compilation on the device does: the shader falls back to the error shader's form.
    QueueShaderForErrorShader(failed->GetInstanceID());
    ProcessPendingShaderFailures();
    ASSERT_FALSE(failed->HasOwnTinctorShader());
    ASSERT_NE(nullptr, failed->GetRuntimeShader()) << "the fallback keeps a compiled form";
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const GraphicsCapabilities saved = caps;
    caps.hasRenderToTexture = true;
    const struct
    {
        const char* name;
        Shader* shader;
        bool halfRG, renderTextures;
        bool supported;
    } cases[] = {
        {"own programs", runs, true, true, true},
        {"no two-channel half floats", runs, false, true, false},
        {"no render textures", runs, true, false, false},
        {"fell back to the error shader", failed, true, true, false},
        {"no shader", nullptr, true, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        settings->SetCustomShader(kBuiltinShaderMotionVectors, c.shader);
        caps.supportsRenderTextureFormat[kRTFormatRGHalf] = c.halfRG;
        caps.hasRenderToTexture = c.renderTextures;
        EXPECT_EQ(c.supported, MotionVectorsSupported());
    }
    caps = saved;
    SetManagerInContext(kGraphicsSettings, previous);
    DestroySingleObject(settings);
    DestroySingleObject(failed);
    DestroySingleObject(runs);
    if (installedError != nullptr)
    {
        CleanupDefaultRuntimeShader();
        UseAsInternalErrorShader(nullptr);
        DestroySingleObject(installedError);
    }
}
