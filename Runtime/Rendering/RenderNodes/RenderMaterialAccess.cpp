/*
 * Holds the one process-wide table through which rendering code reaches materials, and the
 * fallback it starts with and returns to on reset. The fallback answers each call without a
 * material system: acquiring reports a missing material, and the default material is null.
 */
#include "Rendering/RenderNodes/RenderMaterialAccess.h"

#include "Foundation/Log/Log.h"

namespace
{
MaterialAcquireResult NoMaterialAcquire(int materialInstanceID, bool, SharedMaterialData** out, int* customQueue)
{
    // Id 0 is a slot that names no material, so only a real reference brings up the warning.
    if (materialInstanceID != 0)
        LogStringOnce("Rendering: no material system is connected; renderers draw without their materials.", kLogModeWarning);
    *out = nullptr;
    *customQueue = -1;
    return kMaterialMissing;
}
SharedMaterialData* NoDefaultMaterial() { return nullptr; }
void NoRelease(SharedMaterialData*) {}
Shader* NoShader(const SharedMaterialData&) { return nullptr; }
int NoInstanceID(const SharedMaterialData&) { return 0; }
bool NoTagOverride(const SharedMaterialData&, int, int*) { return false; }
const ShaderPropertySheet* NoProperties(const SharedMaterialData&) { return nullptr; }
const ChannelAssigns* NoApplyPass(const SharedMaterialData&, ShaderPassContext&, Shader*, Tinctor::Pass*, int, GrabPassCache*, bool* batching,
                                  InstancingLayout* layout)
{
    *batching = false;
    *layout = InstancingLayout{};
    return nullptr;
}

const RenderMaterialFunctions kNoMaterials = {NoMaterialAcquire, NoDefaultMaterial, NoRelease,  NoShader,
                                              NoInstanceID,      NoTagOverride,     NoProperties, NoApplyPass, nullptr};
RenderMaterialFunctions s_Functions = kNoMaterials;
}  // namespace

// Install the table before nodes take material references: ReleaseRenderNode gives them back
// through whichever table is in force at that time.
void SetRenderMaterialFunctions(const RenderMaterialFunctions& functions) { s_Functions = functions; }
void ResetRenderMaterialFunctions() { s_Functions = kNoMaterials; }
const RenderMaterialFunctions& GetRenderMaterialFunctions() { return s_Functions; }
