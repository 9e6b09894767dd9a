// Runtime shaders: the active sub-shader and render path slots, level of detail, queue and tag flags,
// and the removal of passes and sub-shaders the device cannot run.

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "GfxDevice/Tests/TestLog.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ShaderTags.h"

#include <gtest/gtest.h>

using namespace Tinctor;

namespace
{
// A pass with a light mode tag; runnable when it has both programs.
Pass* MakeTaggedPass(const char* lightMode, bool runnable)
{
    // The caller receives the pass with its creation reference. MakeSubShader hands it straight to
    // AddPass.
    Pass* pass = QORVA_NEW(Pass, kMemShader)(kPassNormal);
    // A null light mode leaves the tag unset, which is different from an empty tag value.
    if (lightMode)
        pass->tags[kShaderTagLightMode] = GetShaderTagID(lightMode);
    if (runnable)
        for (int stage : {kShaderVertex, kShaderFragment})
        {
            ShaderProgram* program = QORVA_NEW(ShaderProgram, kMemShader)(1, stage);
            const uint8_t code[1] = {1};
            program->AddVariant(QORVA_NEW(GpuProgramVariant, kMemShader)(1, code, 1, &pass->programProperties, ShaderKeywordSet()));
            pass->SetStageProgram(stage, program);
            // The pass keeps the program once SetStageProgram has taken it, so the reference from
            // creation is given up here.
            program->Release();
        }
    // The light mode is derived from the tag set above, so this has to come after it.
    pass->ResolveLightMode();
    return pass;
}

// Each listed mode becomes one runnable pass, in list order, so pass indices in the tests follow
// the list. An empty list gives a sub-shader without passes.
SubShader* MakeSubShader(std::initializer_list<const char*> lightModes, int lod = 0)
{
    SubShader* sub = QORVA_NEW(SubShader, kMemShader)();
    for (const char* mode : lightModes)
        sub->AddPass(MakeTaggedPass(mode, true));
    sub->lod = lod;
    return sub;
}

// Installs a null device as the main one for the life of a test. The constructor body runs after
// the device member exists and the destructor body before it is destroyed, so the main pointer
// never refers to a dead device. Declare it before any shader, so that the shaders are destroyed
// while the device is still installed.
struct NullDeviceScope
{
    NullDeviceScope() { SetMainGfxDevice(&device); }
    ~NullDeviceScope() { SetMainGfxDevice(nullptr); }
    NullGfxDevice device;
};
}  // namespace

TEST(RuntimeShader, ActiveSubShaderAndRenderPathSlots)
{
    NullDeviceScope scope;
    {
        RuntimeShader shader;
        // Sub-shaders without passes can still be active, but they serve no render path, so each
        // slot holds -1. Without a Queue tag the queue is 2000.
        shader.subShaders.push_back(MakeSubShader({}));
        shader.subShaders.push_back(MakeSubShader({}));
        shader.UpdateActiveSubShader();
        EXPECT_EQ(shader.activeSubShader, 0);
        for (int slot : shader.pathSubShader)
            EXPECT_EQ(slot, -1);
        EXPECT_EQ(shader.queue, 2000);
    }
    {
        RuntimeShader shader;
        shader.subShaders.push_back(MakeSubShader({"ForwardBase", "ForwardAdd"}));
        shader.subShaders.push_back(MakeSubShader({"Deferred"}));
        shader.UpdateActiveSubShader();
        // Slot 2 is the forward path, which the first sub-shader serves with its ForwardBase and
        // ForwardAdd passes.
        EXPECT_EQ(shader.pathSubShader[2], 0);
        EXPECT_EQ(shader.pathSubShader[4], -1) << "a less preferred sub-shader does not serve a later path";
        EXPECT_TRUE(shader.subShaders[0]->hasForwardAddPass);
        EXPECT_TRUE(shader.hasLitPathPasses);
    }
    {
        RuntimeShader shader;
        shader.subShaders.push_back(MakeSubShader({"Always"}, 600));
        shader.subShaders.push_back(MakeSubShader({"Always"}, 200));
        // Tag values are written in unusual case on purpose: they must match whatever their case.
        // The queue is the named base plus the offset, here 3000 + 1 = 3001.
        shader.subShaders[1]->tags[kShaderTagQueue] = GetShaderTagID("transparent+1");
        shader.subShaders[1]->tags[kShaderTagIgnoreProjector] = GetShaderTagID("TRUE");
        shader.subShaders[1]->tags[GetShaderTagID("DisableBatching")] = GetShaderTagID("LodFading");
        shader.SetMaximumLOD(300);
        EXPECT_EQ(shader.activeSubShader, 1) << "the sub-shader above the maximum LOD is skipped";
        // 5 is binary 101, that is bits 0 and 2.
        EXPECT_EQ(shader.subShaders[1]->renderPathMask, 5) << "only always passes: groups 0 and 2";
        EXPECT_FALSE(shader.subShaders[1]->hasLitPathPasses);
        EXPECT_EQ(shader.queue, 3001);
        EXPECT_EQ(shader.GetSubShaderQueue(1), 3001);
        EXPECT_EQ(shader.GetSubShaderQueue(0), 3001) << "no own queue: the shader's";
        EXPECT_TRUE(shader.ignoreProjector);
        EXPECT_EQ(shader.disableBatching, 2);
        // A wrong index is planted by hand. Had the second call selected again, it would be back
        // at 1.
        shader.activeSubShader = 0;
        shader.SetMaximumLOD(300);  // unchanged: nothing is recomputed
        EXPECT_EQ(shader.activeSubShader, 0);
        // Sub-shader 0 is active now and has no Queue tag. With false the tag is still found on
        // sub-shader 1; with true only the active one is asked, which gives -1.
        EXPECT_EQ(shader.GetTag(kShaderTagQueue, false), GetShaderTagID("Transparent+1"));
        EXPECT_EQ(shader.GetTag(kShaderTagQueue, true), -1);
    }
    {
        RuntimeShader shader;
        shader.subShaders.push_back(MakeSubShader({"Always"}));
        // Opaque is not a known queue name, so the queue stays at 2000 and each of the two queue
        // lookups logs it.
        shader.subShaders[0]->tags[kShaderTagQueue] = GetShaderTagID("Opaque");
        testlog::Start();
        shader.UpdateActiveSubShader();
        EXPECT_EQ(shader.queue, 2000);
        EXPECT_EQ(testlog::CountContaining("Undefined Queue: 'Opaque'"), 2) << "the sub-shader's and the shader's";
    }
}

TEST(RuntimeShader, UnsupportedPassesAndSubShadersAreRemoved)
{
    NullDeviceScope scope;
    RuntimeShader shader;
    // Sub-shader 0: an unsupported forward-add pass takes the forward-base pass with it.
    SubShader* forward = QORVA_NEW(SubShader, kMemShader)();
    forward->AddPass(MakeTaggedPass("ForwardBase", true));
    forward->AddPass(MakeTaggedPass("ForwardAdd", false));
    forward->AddPass(MakeTaggedPass("ShadowCaster", true));
    // Sub-shader 1: an unsupported vertex-lit pass removes the whole sub-shader.
    SubShader* vertexLit = QORVA_NEW(SubShader, kMemShader)();
    vertexLit->AddPass(MakeTaggedPass("Vertex", false));
    // Sub-shader 2: every pass goes.
    SubShader* empty = QORVA_NEW(SubShader, kMemShader)();
    empty->AddPass(MakeTaggedPass("Deferred", false));
    shader.subShaders = {forward, vertexLit, empty};
    // Run once before the removal, so that the checks after FinishLoad show what it changed: the
    // shadow caster starts at index 2.
    shader.UpdateActiveSubShader();
    EXPECT_TRUE(forward->hasForwardAddPass);
    EXPECT_EQ(forward->shadowCasterPass, 2);

    testing::internal::CaptureStdout();
    shader.FinishLoad();
    const std::string printed = testing::internal::GetCapturedStdout();
    // From here on only forward may be used; the other two sub-shaders left the list in
    // FinishLoad.
    ASSERT_EQ(shader.subShaders.size(), 1u);
    EXPECT_EQ(shader.subShaders[0], forward);
    EXPECT_EQ(forward->passCount, 1);
    EXPECT_EQ(forward->passes[0]->lightMode, kLightModeShadowCaster);
    // Two passes in front of the shadow caster went, so its stored index has to move from 2 to 0.
    EXPECT_EQ(forward->shadowCasterPass, 0);
    EXPECT_NE(printed.find("All passes removed"), std::string::npos) << printed;
    EXPECT_NE(printed.find("has no vertex shader"), std::string::npos) << printed;
    shader.UpdateActiveSubShader();
    EXPECT_EQ(forward->renderPathMask & (1 << 2), 0) << "the forward passes are gone";
    EXPECT_TRUE(forward->hasForwardAddPass) << "once set it stays set";
}

TEST(RuntimeShader, UsePassFindsPassesByExactName)
{
    NullDeviceScope scope;
    // The first and third pass share a name below, since one UsePass may match several passes,
    // which are returned in pass order.
    SubShader* sub = MakeSubShader({"ForwardBase", "ShadowCaster", "Always"});
    sub->passes[0]->name = "FORWARD";
    sub->passes[1]->name = "SHADOWCASTER";
    sub->passes[2]->name = "FORWARD";
    dynamic_array<Pass*> found;
    sub->AddUsePassMatches("FORWARD", found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], sub->passes[0]);
    EXPECT_EQ(found[1], sub->passes[2]);
    // Matches are appended to the list, so a lookup that finds nothing leaves the two earlier
    // entries.
    sub->AddUsePassMatches("forward", found);
    sub->AddUsePassMatches("FORWARDX", found);
    EXPECT_EQ(found.size(), 2u) << "case and length matter";
    // The copy has the passes but not the computed values: the path mask and queue start unset
    // until they are worked out for the shader that receives it.
    SubShader* copy = SubShader::CopyForFallback(*sub);
    EXPECT_EQ(copy->passCount, 3);
    EXPECT_EQ(copy->renderPathMask, 0);
    EXPECT_EQ(copy->queue, -1);
    QORVA_DELETE(sub, kMemShader);
    QORVA_DELETE(copy, kMemShader);
    // Each entry in the list holds its own reference, so the passes outlive both sub-shaders and
    // must be released here.
    for (Pass* pass : found)
        pass->Release();
}
