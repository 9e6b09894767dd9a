/*
 * Turns render nodes into small sortable records and draws them in key order, along two parallel
 * paths: one uses shadow caster passes, the other every pass of a replacement shader's chosen
 * sub-shader. Each path can start from the whole queue or from a ready list of objects, and both
 * starts share one record filter and one drawing function. Records hold indices and borrowed
 * pointers, so the queue and the shaders must stay unchanged until drawing ends. Drawing changes a
 * copy of the caller's pass context, but the view matrix it sets on the device is not put back.
 */
#include "Rendering/RenderLoops/DepthTexturePass.h"

#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Rendering/RenderLoops/RenderLoop.h"
#include "Rendering/RenderLoops/RenderNodeBatcher.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Rendering/Shadows/ShadowMapRendering.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"

#include <algorithm>
#include <cstring>

namespace
{
// The limit is inclusive: a material at queue 2500 still gets a depth record, one at 2501 does
// not.
const int kDepthPassOpaqueQueueLimit = 2500;
const int kDepthPassDefaultQueue = 2000;

// One draw of one node material. The node field indexes the queue, while materialIndex indexes
// both that node's materials and, where present, its subsets. The shader is the one that draws,
// which is the replacement when there is one.
struct DepthRecord
{
    uint64_t key;
    uint32_t node;
    int32_t subShader;
    Shader* shader;
    int32_t materialIndex;
    float lodFade;
};

// A custom queue of zero or more wins over the shader. Otherwise the active sub-shader's queue
// counts, and a shader without sub-shaders falls back to 2000, which still passes as opaque.
int DepthPassMaterialQueue(const RenderNodeMaterial& material, Shader* shader)
{
    if (material.customRenderQueue >= 0)
        return material.customRenderQueue;
    const Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->subShaders.empty())
        return kDepthPassDefaultQueue;
    return runtime->GetSubShaderQueue(runtime->activeSubShader);
}
}  // namespace

// Packs the fields from the top bit down: sub-shader (5 bits), extra stream (8), depth (10),
// material ID (5), mesh ID (16) and material index (4), with the lowest 16 bits left zero. Fields
// are cut to these widths, so different materials or meshes can get equal bits. The key therefore
// only sets the order; the shadow caster path compares the real pointers before it batches.
uint64_t DepthPassSortKey(uint32_t extraStreamID, int materialInstanceID, int subShader, uint32_t meshID, float depth, int materialIndex)
{
    uint32_t d;
    std::memcpy(&d, &depth, sizeof(d));
    // The mask keeps bits 1 to 5 of the ID, so IDs 6 and 7 sort alike.
    uint64_t k = ((uint64_t)(extraStreamID & 0xFFu) << 16) | (uint64_t)((uint32_t)materialInstanceID & 0x3Eu);
    k <<= 3;
    k |= (uint64_t)(((uint32_t)subShader << 27) & 0xF8000000u);
    k = (k << 12) | (uint64_t)(meshID & 0xFFFFu);
    k <<= 1;
    // Keeps the float's sign, exponent and top mantissa bit, which gives coarse depth steps: 8 and
    // 10 share a step, 12 starts the next. Within a step material and mesh decide, so nodes that
    // can batch stay close together. The bits compare as unsigned, so negative depths sort after
    // positive ones and, among themselves, by growing magnitude.
    k |= (uint64_t)(d & 0xFFC00000u);
    k = (k << 3) | (uint64_t)((uint32_t)materialIndex & 0xFu);
    return k << 16;
}

namespace
{
// The depth record of one material of a node, when it is opaque and its chosen sub-shader of the
// drawing shader (the replacement, else the material's) has a shadow caster pass, its own or the
// shader's fallback one.
void AddDepthRecord(dynamic_array<DepthRecord>& records, const RenderNode& node, uint32_t n, int i, float depth, Shader* replacement,
                    int replacementTag)
{
    const RenderMaterialFunctions& materials = GetRenderMaterialFunctions();
    const SharedMaterialData* material = node.materials[i].sharedMaterialData;
    Shader* materialShader = material != nullptr ? materials.getShader(*material) : nullptr;
    // The queue is read from the material's own shader even when a replacement draws, so a
    // replacement cannot bring a transparent material into the depth texture. A null material ends
    // here too, through its null shader.
    if (materialShader == nullptr || DepthPassMaterialQueue(node.materials[i], materialShader) > kDepthPassOpaqueQueueLimit)
        return;
    Shader* shader = replacement != nullptr ? replacement : materialShader;
    // Stays -1 when the material's shader has no runtime shader, which the test below rejects.
    int subShader = -1;
    if (replacement != nullptr)
        subShader = ChooseReplacementSubShader(*replacement, replacementTag, *material, materialShader);
    else if (const Tinctor::RuntimeShader* runtime = materialShader->GetRuntimeShader())
        subShader = runtime->activeSubShader;
    int passIndex = 0;
    if (subShader < 0 || shader->GetShadowCasterPass(subShader, &passIndex) == nullptr)
        return;
    const uint64_t key = DepthPassSortKey(node.extraStreamID, materials.getInstanceID(*material), subShader, node.meshID, depth, i);
    records.push_back(DepthRecord{key, n, subShader, shader, i, node.lodFade});
}

// Transforms the centre of the world bounds by the matrix's third row only, since the sort key
// needs nothing but the view-space z. With m[10] = 1, m[14] = -5 and zeros in m[2] and m[6], a
// centre at z = 8 gives 3.
float NodeViewDepth(const RenderNode& node, const float* m)
{
    const Vector3f c = node.rendererData.m_TransformInfo.worldAABB.GetCenter();
    return c.x * m[2] + c.y * m[6] + c.z * m[10] + m[14];
}

// Declared ahead of its definition because both entry points below end in it. They have already
// checked that a device exists.
void DrawDepthRecords(const RenderNodeQueue& queue, dynamic_array<DepthRecord>& records, const Matrix4x4f& worldToCamera, int shadowProjection,
                      bool dynamicBatching, ShaderPassContext& context);
}  // namespace

void RenderDepthTextureObjects(const RenderNodeQueue& queue, const Matrix4x4f& worldToCamera, int shadowProjection, bool dynamicBatching,
                               ShaderPassContext& context, Shader* replacement, int replacementTag)
{
    const uint32_t count = queue.GetRendererNodeCount();
    if (GetGfxDevice() == nullptr || count == 0)
        return;
    const float* m = worldToCamera.GetPtr();
    dynamic_array<DepthRecord> records(kMemTempJobAlloc);
    for (uint32_t n = 0; n < count; ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        // Such a node casts a shadow but is not itself visible, so its depth must not reach the
        // texture.
        if (node.GetShadowCastingMode() == kShadowCastingShadowsOnly)
            continue;
        const float depth = NodeViewDepth(node, m);
        for (int i = 0; i < node.materialCount; ++i)
            AddDepthRecord(records, node, n, i, depth, replacement, replacementTag);
    }
    DrawDepthRecords(queue, records, worldToCamera, shadowProjection, dynamicBatching, context);
}

void RenderDepthTextureObjectsFromList(const RenderNodeQueue& queue, const RenderObjectList& objects, const Matrix4x4f& worldToCamera,
                                       int shadowProjection, bool dynamicBatching, ShaderPassContext& context)
{
    if (GetGfxDevice() == nullptr || objects.empty())
        return;
    dynamic_array<DepthRecord> records(kMemTempJobAlloc);
    // An entry names a single material, so this adds at most one record per entry instead of
    // walking the node's materials. The entry's own sort distance takes the place of the computed
    // view depth.
    for (const RenderObjectEntry& o : objects)
        AddDepthRecord(records, queue.GetNode(o.nodeIndex), o.nodeIndex, o.materialIndex, o.sortDistance, nullptr, -1);
    DrawDepthRecords(queue, records, worldToCamera, shadowProjection, dynamicBatching, context);
}

namespace
{
void DrawDepthRecords(const RenderNodeQueue& queue, dynamic_array<DepthRecord>& records, const Matrix4x4f& worldToCamera, int shadowProjection,
                      bool dynamicBatching, ShaderPassContext& context)
{
    GfxDevice* device = GetGfxDevice();
    if (records.empty())
        return;
    // Brings records with the same sub-shader, material and mesh together, which lengthens the
    // batches below. Records with equal keys may come out in any order.
    std::sort(records.begin(), records.end(), [](const DepthRecord& a, const DepthRecord& b) { return a.key < b.key; });

    // Depth as a hard directional shadow writes it, without bias.
    ShaderPassContext passContext(kMemTempJobAlloc);
    // The keyword changes below go into this copy, so the caller's context keeps its own keywords.
    passContext.CopyFrom(context);
    static const int biasIndex = BuiltinVectorIndex("qorva_LightShadowBias");
    if (biasIndex >= 0)
        device->GetBuiltinParamValues().SetVectorParam(biasIndex, 0.0f, 0.0f, 0.0f, 0.0f);
    passContext.keywords.Enable(kKeywordShadowsDepth);
    passContext.keywords.Disable(kKeywordShadowsSoft);
    // Both cases set the keyword explicitly, because the copied context may already carry either
    // state.
    if (shadowProjection == 1)
        passContext.keywords.Enable(kKeywordShadowsSplitSpheres);
    else
        passContext.keywords.Disable(kKeywordShadowsSplitSpheres);
    device->SetViewMatrix(worldToCamera);

    RenderNodeBatcher batcher(&passContext, queue, dynamicBatching, true);
    BuiltinValueWriter writer(*device, batcher);
    LODFadeState lodState(writer);
    const SharedMaterialData* lastMaterial = nullptr;
    const Shader* lastShader = nullptr;
    // No real state is negative, so the first record always applies its pass.
    int lastState = -1;
    for (const DepthRecord& record : records)
    {
        const RenderNode& node = queue.GetNode(record.node);
        const SharedMaterialData& material = *node.materials[record.materialIndex].sharedMaterialData;
        int passIndex = 0;
        // Not null here: AddDepthRecord kept only records whose shader and sub-shader gave a pass
        // in this same lookup.
        Tinctor::Pass* casterPass = record.shader->GetShadowCasterPass(record.subShader, &passIndex);
        const int fadeSign = record.lodFade < 0.0f ? -1 : (record.lodFade > 0.0f ? 1 : 0);
        const bool mirrored = (node.rendererData.m_TransformInfo.transformType & 4u) != 0;
        // Joins what must match for two nodes to share an applied pass, apart from material and
        // shader. Sub-shader 2, mirrored, with a fade of -0.5 gives 2 | 0x8000 | 0x30000 =
        // 0x38002, as -1 & 3 is 3.
        const int state = (record.subShader & 0x7FFF) | (mirrored ? 1 << 15 : 0) | ((fadeSign & 3) << 16);
        const uint32_t subMesh = (uint32_t)(node.subsets != nullptr ? node.subsets[record.materialIndex] : record.materialIndex);
        // The fade value itself reaches the dither (the keyword follows its sign); a change of value
        // draws the nodes before it first.
        lodState.Update(record.lodFade);
        if (&material == lastMaterial && record.shader == lastShader && state == lastState && batcher.CanBatchWith(node))
        {
            // A shader that disables batching ("True", or "LodFading" for a fading node) draws the
            // node alone.
            if (record.shader->IsBatchingDisabled(node.lodFade))
                batcher.Flush();
            batcher.Add(record.node, subMesh);
            continue;
        }
        // The waiting nodes belong to the previous pass and must be drawn before the keyword, the
        // mirroring and the pass change.
        batcher.Flush();
        SetLODFadeKeyword(passContext, fadeSign);
        SetWorldTransformMirror(*device, mirrored);
        batcher.ApplyPass(passContext, material, record.shader, casterPass, passIndex, node.batchFlags, false, nullptr);
        batcher.Add(record.node, subMesh);
        lastMaterial = &material;
        lastShader = record.shader;
        lastState = state;
    }
    // Draws the last batch, which no later record would push out, and does so before the mirroring
    // is reset.
    batcher.Flush();
    SetWorldTransformMirror(*device, false);
}
}  // namespace

namespace
{
// Holds no shader, unlike DepthRecord, because one replacement shader draws the whole list.
struct DepthNormalsRecord
{
    uint64_t key;
    uint32_t node;
    int32_t subShader;
    int32_t materialIndex;
    float lodFade;
    uint16_t secondaryOrder;
};
}  // namespace

namespace
{
// The depth-normals record of one material of a node, when the replacement shader has a sub-shader for it.
void AddDepthNormalsRecord(dynamic_array<DepthNormalsRecord>& records, const RenderNode& node, uint32_t n, int i, float depth, Shader& shader,
                           int tagID, size_t subShaderCount)
{
    const RenderMaterialFunctions& materials = GetRenderMaterialFunctions();
    const SharedMaterialData* material = node.materials[i].sharedMaterialData;
    if (material == nullptr)
        return;
    const int subShader = ChooseReplacementSubShader(shader, tagID, *material, materials.getShader(*material));
    // Rejects materials the replacement has no sub-shader for. The upper bound also lets the
    // drawing function index subShaders without a check of its own. The render queue is not tested
    // on this path.
    if (subShader < 0 || subShader >= (int)subShaderCount)
        return;
    const uint64_t key = DepthPassSortKey(node.extraStreamID, materials.getInstanceID(*material), subShader, node.meshID, depth, i);
    records.push_back(DepthNormalsRecord{key, n, subShader, i, node.lodFade, node.secondaryOrder});
}

void DrawDepthNormalsRecords(const RenderNodeQueue& queue, dynamic_array<DepthNormalsRecord>& records, const Matrix4x4f& worldToCamera,
                             Shader& shader, bool dynamicBatching, ShaderPassContext& context)
{
    GfxDevice* device = GetGfxDevice();
    if (records.empty())
        return;
    std::sort(records.begin(), records.end(), [](const DepthNormalsRecord& a, const DepthNormalsRecord& b) {
        // Between equal keys the larger secondaryOrder is drawn first, so 5 comes before 2.
        return a.key != b.key ? a.key < b.key : a.secondaryOrder > b.secondaryOrder;
    });

    // Used below without a null check, so callers must have made sure that the runtime shader
    // exists.
    const Tinctor::RuntimeShader* replacement = shader.GetRuntimeShader();
    ShaderPassContext passContext(kMemTempJobAlloc);
    passContext.CopyFrom(context);
    device->SetViewMatrix(worldToCamera);
    RenderNodeBatcher batcher(&passContext, queue, dynamicBatching, true);
    for (const DepthNormalsRecord& record : records)
    {
        const RenderNode& node = queue.GetNode(record.node);
        const SharedMaterialData& material = *node.materials[record.materialIndex].sharedMaterialData;
        const Tinctor::SubShader& sub = *replacement->subShaders[(size_t)record.subShader];
        SetLODFade(*device, passContext, record.lodFade);
        SetWorldTransformMirror(*device, (node.rendererData.m_TransformInfo.transformType & 4u) != 0);
        // Without a subset table the material index is itself the sub-mesh index.
        const uint32_t subMesh = (uint32_t)(node.subsets != nullptr ? node.subsets[record.materialIndex] : record.materialIndex);
        // Runs all passes of the sub-shader for one node before moving on, in contrast to the
        // single caster pass of the depth path.
        for (size_t p = 0; p < sub.passes.size(); ++p)
            batcher.DrawNodeWithPass(passContext, material, &shader, sub.passes[p], (int)p, nullptr, record.node, subMesh, false);
    }
    SetWorldTransformMirror(*device, false);
}
}  // namespace

void RenderDepthNormalsObjects(const RenderNodeQueue& queue, const Matrix4x4f& worldToCamera, Shader& shader, int tagID,
                               bool dynamicBatching, ShaderPassContext& context)
{
    const uint32_t count = queue.GetRendererNodeCount();
    const Tinctor::RuntimeShader* replacement = shader.GetRuntimeShader();
    if (GetGfxDevice() == nullptr || count == 0 || replacement == nullptr)
        return;
    const float* m = worldToCamera.GetPtr();
    dynamic_array<DepthNormalsRecord> records(kMemTempJobAlloc);
    for (uint32_t n = 0; n < count; ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        // Only feeds the sort key; the drawn depth comes from the shader.
        const float depth = NodeViewDepth(node, m);
        for (int i = 0; i < node.materialCount; ++i)
            AddDepthNormalsRecord(records, node, n, i, depth, shader, tagID, replacement->subShaders.size());
    }
    DrawDepthNormalsRecords(queue, records, worldToCamera, shader, dynamicBatching, context);
}

void RenderDepthNormalsObjectsFromList(const RenderNodeQueue& queue, const RenderObjectList& objects, const Matrix4x4f& worldToCamera, Shader& shader,
                                       int tagID, bool dynamicBatching, ShaderPassContext& context)
{
    const Tinctor::RuntimeShader* replacement = shader.GetRuntimeShader();
    if (GetGfxDevice() == nullptr || objects.empty() || replacement == nullptr)
        return;
    dynamic_array<DepthNormalsRecord> records(kMemTempJobAlloc);
    // A replacement without sub-shaders passes a count of zero, so no record is added and the
    // drawing function returns early.
    for (const RenderObjectEntry& o : objects)
        AddDepthNormalsRecord(records, queue.GetNode(o.nodeIndex), o.nodeIndex, o.materialIndex, o.sortDistance, shader, tagID,
                              replacement->subShaders.size());
    DrawDepthNormalsRecords(queue, records, worldToCamera, shader, dynamicBatching, context);
}
