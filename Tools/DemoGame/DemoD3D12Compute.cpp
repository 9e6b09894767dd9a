// The Direct3D 12 game's compute probe: a script on an object of its own ("DemoD3D12Compute") that
// fills a structured buffer with a kernel and logs what GetData reads back, and reads a cleared
// render texture back with Texture2D.ReadPixels. The kernel "CSMain" is Shader Model 5 text from the
// shader assembler, with the slots the shader compiler would have given it ("$Globals" at
// constant-buffer slot 0, "Input" at shader-resource slot 0, "Result" at unordered-access slot 0).
#include "DemoD3D11.h"
#include "DemoD3D12.h"
#include "DemoProbeObject.h"

#include "GameManagers/Loading/PreloadData.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Shaders/Services/ComputeShader.h"

namespace demod3d12
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 995;
const int64_t kKernelLocalID = 996;
const int64_t kFirstSceneLocalID = 17600;

MonoScript* gScript = nullptr;
ComputeShader* gKernel = nullptr;

// Result[i] = Input[i] + i * i + _Offset.
const char* const kKernelText = R"(cs_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer cb0[1], immediateIndexed
dcl_resource_structured t0, 4
dcl_uav_structured u0, 4
dcl_input vThreadID.x
dcl_temps 2
dcl_thread_group 8, 1, 1
ld_structured r0.x, vThreadID.x, l(0), t0.xxxx
imul null, r1.x, vThreadID.x, vThreadID.x
iadd r0.x, r0.x, r1.x
iadd r0.x, r0.x, cb0[0].x
store_structured u0.x, vThreadID.x, l(0), r0.x
ret
)";

ComputeShaderResource Slot(const char* name, int bindPoint)
{
    ComputeShaderResource resource;
    resource.name = Tinctor::FastPropertyName(name);
    resource.generatedName = resource.name;
    resource.bindPoint = bindPoint;
    return resource;
}

ComputeShader* MakeKernel()
{
    ComputeShader* shader = NewObject<ComputeShader>();
    shader->SetName("DemoD3D12Kernel");
    shader->GetVariants().push_back(BufferKernelVariant(kKernelText));
    return shader;
}

}  // namespace

ComputeShaderVariant BufferKernelVariant(const char* text)
{
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererD3D12;
    variant.targetLevel = 0;
    variant.resourcesResolved = true;
    ComputeShaderCB globals;
    globals.name = Tinctor::FastPropertyName("$Globals");
    globals.byteSize = 16;
    ComputeShaderParam offset;
    offset.name = Tinctor::FastPropertyName("_Offset");
    offset.type = 1;  // int
    offset.offset = 0;
    offset.rowCount = 1;
    offset.colCount = 1;
    globals.params.push_back(offset);
    variant.constantBuffers.buffers.push_back(globals);
    ComputeShaderKernel kernel;
    kernel.name = Tinctor::FastPropertyName("CSMain");
    kernel.cbs = {Slot("$Globals", 0)};
    kernel.inBuffers = {Slot("Input", 0)};
    kernel.outBuffers = {Slot("Result", 0)};
    kernel.code = demod3d11::AssembleOrAbort(text);
    kernel.threadGroupSize[0] = 8;
    kernel.threadGroupSize[1] = 1;
    kernel.threadGroupSize[2] = 1;
    variant.kernels.push_back(kernel);
    return variant;
}

void AddComputeGameVariant(std::vector<ComputeShaderVariant>& variants)
{
    // The Direct3D 11 variant's Shader Model 5 kernel and slots, for renderer 18.
    for (const ComputeShaderVariant& variant : variants)
        if (variant.targetRenderer == kGfxRendererD3D11)
        {
            ComputeShaderVariant copy = variant;
            copy.targetRenderer = kGfxRendererD3D12;
            copy.targetLevel = 0;
            variants.push_back(copy);
            return;
        }
}

namespace
{
// The script's serialized field: the kernel asset.
struct ProbeFields
{
    static const char* GetTypeString() { return "DemoD3D12Compute"; }
    PPtr<ComputeShader> kernel;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(kernel);
    }
};
}  // namespace

void AddComputeProbeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gScript = demoprobe::AddProbeScript(preload, managerAssets, "DemoD3D12Compute", kScriptLocalID);
    gKernel = MakeKernel();
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gKernel->GetInstanceID()));
    managerAssets.DeclareLocalObject(gKernel->GetInstanceID(), kKernelLocalID);
    managerAssets.Add(*gKernel, kKernelLocalID);
}

void AddComputeProbeRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gScript->GetInstanceID());
    managers.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    managers.DeclareExternalObject(gKernel->GetInstanceID(), kManagerAssetsFile, kKernelLocalID);
}

bool AddComputeProbeObject(DemoFileWriter& scene)
{
    GameObject* node = NewObject<GameObject>();
    node->SetName("D3D12 Compute Probe");
    node->SetActiveBitInternal(true);
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*node, transform);
    MonoBehaviour* probe = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*node, probe);
    probe->SetScript(PPtr<MonoScript>::FromInstanceID(gScript->GetInstanceID()));
    scene.DeclareLocalObject(node->GetInstanceID(), kFirstSceneLocalID);
    scene.DeclareLocalObject(transform->GetInstanceID(), kFirstSceneLocalID + 1);
    scene.DeclareLocalObject(probe->GetInstanceID(), kFirstSceneLocalID + 2);
    scene.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    scene.DeclareExternalObject(gKernel->GetInstanceID(), kManagerAssetsFile, kKernelLocalID);
    scene.Add(*node, kFirstSceneLocalID);
    scene.Add(*transform, kFirstSceneLocalID + 1);
    const int16_t scriptType = scene.NextScriptTypeIndex();
    if (!scene.AddScriptType(gScript->GetInstanceID(), "DemoD3D12Compute"))
        return false;
    ProbeFields fields;
    fields.kernel = PPtr<ComputeShader>(gKernel);
    scene.AddScriptComponent(*probe, kFirstSceneLocalID + 2, scriptType, &fields);
    return true;
}
}  // namespace demod3d12
