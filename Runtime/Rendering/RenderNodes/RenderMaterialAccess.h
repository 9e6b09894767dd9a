#pragma once
// What render nodes, the render-object lists and the batcher need of materials, as one table of
// functions the material system installs. A node holds a reference on its materials' shared data
// (the block that lives while render jobs read it); everything here works on that block.
// Without a material system every material is missing and the default material is none, so
// renderers add nodes with no drawable material (said once in the log).

#include <cstdint>

class SharedMaterialData;
class Shader;
class ShaderPropertySheet;
struct ChannelAssigns;
struct ShaderPassContext;
struct GrabPassCache;
namespace Tinctor { class Pass; }

// The instancing layout a pass application reports (zero when the pass is not instanced).
struct InstancingLayout
{
    uint64_t words[6];
};

enum MaterialAcquireResult
{
    kMaterialAcquired = 0,
    kMaterialMissing = 1,   // the reference names no material: use the default
    kMaterialNotReady = 2   // a job cannot acquire it: defer the renderer to the main thread
};

struct RenderMaterialFunctions
{
    // Resolves the material of an instance id (no loading on a job) and takes a reference on its
    // shared data; customQueue is the material's own queue, -1 for the shader's.
    MaterialAcquireResult (*acquire)(int materialInstanceID, bool fromJob, SharedMaterialData** out, int* customQueue);
    // The default material's shared data with a reference taken, null when there is none.
    SharedMaterialData* (*acquireDefault)();
    void (*release)(SharedMaterialData* data);
    Shader* (*getShader)(const SharedMaterialData& data);
    int (*getInstanceID)(const SharedMaterialData& data);
    // The material's override of a tag (sorted table by tag-name id); false when it has none.
    bool (*getTagOverride)(const SharedMaterialData& data, int tagNameID, int* valueID);
    const ShaderPropertySheet* (*getProperties)(const SharedMaterialData& data);
    // Applies the pass with the material's keywords or-ed into the context for the call; null when
    // the pass cannot be used. Reports whether it allows batching and its instancing layout, each
    // where the caller asks for it (not null).
    const ChannelAssigns* (*applyPass)(const SharedMaterialData& data, ShaderPassContext& context, Shader* shader, Tinctor::Pass* pass,
                                       int passIndex, GrabPassCache* grabCache, bool* allowsBatching, InstancingLayout* layout);
    // The hash of the material's shadow caster state (equal for materials that cast alike); null:
    // the shadow code hashes the material's identity instead.
    uint32_t (*getShadowCasterHash)(const SharedMaterialData& data);
};

void SetRenderMaterialFunctions(const RenderMaterialFunctions& functions);
void ResetRenderMaterialFunctions();
const RenderMaterialFunctions& GetRenderMaterialFunctions();
