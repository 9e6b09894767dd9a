// The depth texture pass on the recording device with nodes in LOD fades: each draw sees the
// "qorva_LODFade" value of its own node's fade (the value, a sixteenth step for the dither), nodes
// of different fade values never share a draw, and a shader tagged "DisableBatching" "LodFading"
// draws every fading node alone while its nodes that do not fade still batch.

#include "RenderNodeTestSupport.h"

#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "RecordingGfxDevice.h"
#include "Rendering/RenderLoops/DepthTexturePass.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> gDepthDraws;

// The fade value a draw sees, as the drawing shader reads it.
std::string FadeSeen()
{
    GfxDevice* device = GetGfxDevice();
    const int index = BuiltinVectorIndex("qorva_LODFade");
    if (device == nullptr || index < 0)
        return "?";
    const float* v = device->GetBuiltinParamValues().GetVectorParam(index);
    char text[64];
    std::snprintf(text, sizeof(text), " fade %.3f step %.4f", v[0], v[1]);
    return text;
}
void DrawOne(const RenderNodeQueue&, uint32_t node, const ChannelAssigns*, int)
{
    gDepthDraws.push_back("single " + std::to_string(node) + FadeSeen());
}
void DrawMany(const RenderNodeQueue&, const RenderMultipleData& data, const ChannelAssigns*)
{
    std::string nodes;
    for (uint32_t i = 0; i < data.count; ++i)
        nodes += (i ? "," : "") + std::to_string(data.instances[i].nodeIndex);
    gDepthDraws.push_back("multi " + nodes + FadeSeen());
}

// The step the dither reads: min(floor(16 |fade|), 15) / 16.
std::string Expected(const char* draw, float fade)
{
    const float a = std::fabs(fade);
    char text[64];
    std::snprintf(text, sizeof(text), " fade %.3f step %.4f", a, std::min(std::floor(16.0f * a), 15.0f) / 16.0f);
    return draw + std::string(text);
}

Shader* CasterShader(const char* name, const char* tags)
{
    Shader* shader = NewObject<Shader>();
    shader->SetScript(QorvaStr("Shader \"") + name + "\" { SubShader { Tags { " + tags +
                      " } Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } "
                      "Program \"fp\" { SubProgram \"glcore \" { \"fragment\" } } } } }");
    return shader;
}
}  // namespace

TEST(DepthTexturePass, EachNodeDrawsWithItsOwnFadeValueAndLodFadingShadersDrawFadingNodesAlone)
{
    RecordingGfxDevice device;
    SetGfxDeviceForCurrentThread(&device);
    FakeMaterialSystem materials;
    ChannelAssigns channels;
    materials.passChannels = &channels;
    materials.passAllowsBatching = true;
    Shader* plain = CasterShader("Test/DepthFadePlain", "");
    Shader* lodFading = CasterShader("Test/DepthFadeLodFading", "\"DisableBatching\" = \"LodFading\"");
    ASSERT_NE(nullptr, plain->GetRuntimeShader());
    ASSERT_NE(nullptr, lodFading->GetRuntimeShader());
    ASSERT_EQ(2, lodFading->GetRuntimeShader()->disableBatching);
    ASSERT_FALSE(plain->IsBatchingDisabled(0.3f));

    // One material, one mesh: the nodes sort by their distances (1, 2, 4, ... apart in exponent).
    // Nodes 0 and 1 fade by the same value, node 2 by another in the same sixteenth, node 3 by one
    // of another sixteenth, nodes 4 and 5 do not fade.
    const float fades[6] = {0.3f, 0.3f, 0.31f, 0.7f, 0.0f, 0.0f};
    const float distances[6] = {1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f};
    struct Case
    {
        Shader* shader;
        std::vector<std::string> draws;
    };
    const Case cases[] = {
        // The fade value changes the drawn value only at a new sixteenth (node 2 draws with node 0's).
        {plain,
         {Expected("multi 0,1,2", 0.3f), Expected("single 3", 0.7f), Expected("multi 4,5", 0.0f)}},
        {lodFading,
         {Expected("single 0", 0.3f), Expected("single 1", 0.3f), Expected("single 2", 0.3f), Expected("single 3", 0.7f),
          Expected("multi 4,5", 0.0f)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shader->GetName());
        FakeMaterialBlock& material = materials.Add(c.shader == plain ? 41 : 42, -1, c.shader);
        RenderNodeMaterial nodeMaterial = {AsShared(material), -1};
        RenderNodeQueue queue(kMemTempJobAlloc);
        queue.Resize(6);
        std::memset(static_cast<void*>(queue.GetNodes()), 0, sizeof(RenderNode) * 6);
        for (uint32_t i = 0; i < 6; ++i)
        {
            RenderNode& node = queue.GetNode(i);
            node.rendererData.m_TransformInfo.worldMatrix.SetIdentity();
            node.rendererData.m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, distances[i]), Vector3f(0.5f, 0.5f, 0.5f));
            node.materialCount = 1;
            node.materials = &nodeMaterial;
            node.meshID = 5;
            node.lodFade = fades[i];
            node.drawSingle = DrawOne;
            node.drawMultiple = DrawMany;
            node.batchFlags = kRenderNodeBatchable;
        }
        queue.SetNodeCounts(6, 0);
        gDepthDraws.clear();
        ShaderPassContext context;
        RenderDepthTextureObjects(queue, Matrix4x4f::identity, 0, true, context, nullptr, -1);
        EXPECT_EQ(c.draws, gDepthDraws);
    }
    DestroySingleObject(plain);
    DestroySingleObject(lodFading);
    SetGfxDeviceForCurrentThread(nullptr);
}
