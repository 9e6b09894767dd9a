#include "Renderers/RenderNodeMaterials.h"

#include "Foundation/Threads/Thread.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/RuntimeShader.h"

namespace
{
SharedMaterialData* Writable(const SharedMaterialData* block) { return const_cast<SharedMaterialData*>(block); }

MaterialAcquireResult Acquire(int materialInstanceID, bool fromJob, SharedMaterialData** out, int* customQueue)
{
    *out = nullptr;
    *customQueue = -1;
    if (materialInstanceID == 0)
        return kMaterialMissing;
    if (fromJob)
    {
        // A job neither loads nor builds: anything not ready is left to the main thread.
        Object* object = Object::IDToPointerThreadSafe(materialInstanceID);
        if (object == nullptr)
            return kMaterialNotReady;
        Material* material = dynamic_cast<Material*>(object);
        if (material == nullptr)
            return kMaterialMissing;
        const SharedMaterialData* block = material->AcquireSharedMaterialDataFromJob();
        if (block == nullptr)
            return kMaterialNotReady;
        *out = Writable(block);
        *customQueue = material->GetCustomRenderQueue();
        return kMaterialAcquired;
    }
    Material* material = PPtr<Material>::FromInstanceID(materialInstanceID);
    if (material == nullptr)
        return kMaterialMissing;
    *out = Writable(material->AcquireSharedMaterialData());
    *customQueue = material->GetCustomRenderQueue();
    return kMaterialAcquired;
}

SharedMaterialData* AcquireDefault()
{
    Material* material = Material::GetDefault();
    if (material == nullptr)
        return nullptr;
    const SharedMaterialData* block =
        Thread::CurrentThreadIsMainThread() ? material->AcquireSharedMaterialData() : material->AcquireSharedMaterialDataFromJob();
    return Writable(block);
}

void Release(SharedMaterialData* data) { data->Release(); }
Shader* GetShader(const SharedMaterialData& data) { return data.shader; }
int GetInstanceID(const SharedMaterialData& data) { return data.ownerInstanceID; }

bool GetTagOverride(const SharedMaterialData& data, int tagNameID, int* valueID)
{
    const int value = data.GetOverrideTag(tagNameID);
    if (value < 0)
        return false;
    *valueID = value;
    return true;
}

const ShaderPropertySheet* GetProperties(const SharedMaterialData& data) { return &data.properties; }

const ChannelAssigns* ApplyPass(const SharedMaterialData& data, ShaderPassContext& context, Shader* shader, Tinctor::Pass* pass,
                                int passIndex, const void*, bool* allowsBatching, InstancingLayout* layout)
{
    *layout = InstancingLayout{};
    const ChannelAssigns* channels = pass != nullptr ? data.SetPass(context, shader, pass, passIndex, true) : nullptr;
    // A sub-shader tagged "DisableBatching" = "True" keeps its objects apart.
    const Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    *allowsBatching = channels != nullptr && (runtime == nullptr || runtime->disableBatching != 1);
    return channels;
}

const RenderMaterialFunctions kMaterialFunctions = {Acquire, AcquireDefault, Release, GetShader, GetInstanceID, GetTagOverride, GetProperties,
                                                    ApplyPass};
}  // namespace

void ConnectMaterialsToRenderNodes() { SetRenderMaterialFunctions(kMaterialFunctions); }

void DisconnectMaterialsFromRenderNodes() { ResetRenderMaterialFunctions(); }
