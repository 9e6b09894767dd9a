// The Direct3D 12 game's compute probe: a script on an object of its own ("DemoD3D12Compute") that
// fills a structured buffer with a kernel and logs what GetData reads back, has a draw write a
// compute buffer and a render texture bound as random-write targets 1 and 2, and reads a cleared render texture back with
// Texture2D.ReadPixels. The kernel "CSMain" is Shader Model 5 text from the shader assembler, with the
// slots the shader compiler would have given it ("$Globals" at constant-buffer slot 0, "Input" at
// shader-resource slot 0, "Result" at unordered-access slot 0); the draw's shader
// "Demo/D3D12RandomWrite" has "d3d11 " programs of its own.
#include "DemoD3D11.h"
#include "DemoKit.h"
#include "DemoD3D12.h"
#include "DemoProbeObject.h"

#include "GameManagers/Loading/PreloadData.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/d3d12/Tests/D3D12TestPrograms.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Shaders/Services/ComputeShader.h"
#include "Shaders/Tinctor/ParsedShader.h"
#include "Shaders/Tinctor/Shader.h"


namespace demod3d12
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 995;
const int64_t kKernelLocalID = 996;
const int64_t kDrawShaderLocalID = 997;
const int64_t kFirstSceneLocalID = 17600;

MonoScript* gScript = nullptr;
ComputeShader* gKernel = nullptr;
Shader* gDrawShader = nullptr;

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
    // Result[i] = Input[i] + i * i + _Offset.
    shader->GetVariants().push_back(BufferKernelVariant(kD3D12StructuredKernel.c_str()));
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

namespace
{
// The draw: a triangle covering the target from the vertex id alone, and a pixel program that writes
// word y * 8 + x of the buffer at unordered-access slot 1 with 1000 y + 3 x + 7 for its pixel (x, y)
// of an 8 x 8 target, and texel (x, y) of the render texture at slot 2 with (x / 7, y / 7, 0.25, 1)
// (its colour black).
const std::string kWritingPixelText = D3D12RandomWritePixel(8, 0.25f);

// A sub-program record of the type (15 vertex, 17 pixel) with no keywords: the assembled text behind
// its header (version 1; no shader-resource, constant-buffer or sampler slots, `uavs` unordered
// views), no input channels, only the empty section of values outside constant buffers, no bindings.
std::vector<uint8_t> PlainRecord(uint32_t type, uint8_t uavs, const char* text)
{
    std::vector<uint8_t> bytes;
    auto word = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    std::vector<uint8_t> code = {1, 0, 0, 0, uavs, 0};
    const std::vector<uint8_t> container = demod3d11::AssembleOrAbort(text);
    code.insert(code.end(), container.begin(), container.end());
    for (uint32_t v : {uint32_t(Tinctor::kSubProgramBlobVersion), type, 0u, 0u, 0u, 0u})
        word(v);
    word(static_cast<uint32_t>(code.size()));
    bytes.insert(bytes.end(), code.begin(), code.end());
    while (bytes.size() % 4)
        bytes.push_back(0);
    for (uint32_t v : {0u, 0u, 1u, 0u, 0u, 0u, 0u})  // channels, pairs; one section: "", size 0, no values; bindings
        word(v);
    return bytes;
}

const char* const kDrawShaderText = R"(Shader "Demo/D3D12RandomWrite" {
SubShader {
  Pass {
    Cull Off
    ZTest Always
    ZWrite Off
    Program "vp" {
      SubProgram "d3d11 " { GpuProgramIndex 0 }
    }
    Program "fp" {
      SubProgram "d3d11 " { GpuProgramIndex 1 }
    }
  }
}
Fallback Off
}
)";
// The shader's text and its own program blob (given again when the shader is written: the writer's
// other back ends add sub-programs of theirs with a blob of their own).
void SetDrawPrograms(Shader& shader)
{
    static const std::vector<std::vector<uint8_t>> records = {PlainRecord(15, 0, kD3D12CoveringVertex), PlainRecord(17, 3, kWritingPixelText.c_str())};
    demod3d11::SetProgramBlob(shader, kDrawShaderText, records);
}

Shader* MakeDrawShader()
{
    Shader* shader = NewObject<Shader>();
    shader->SetName("Demo/D3D12RandomWrite");
    SetDrawPrograms(*shader);
    return shader;
}

}  // namespace

bool KeepOwnPrograms(Shader& shader)
{
    if (gDrawShader == nullptr || &shader != gDrawShader)
        return false;
    SetDrawPrograms(shader);
    return true;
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
// The script's serialized fields: the kernel asset and the draw's shader.
struct ProbeFields
{
    static const char* GetTypeString() { return "DemoD3D12Compute"; }
    PPtr<ComputeShader> kernel;
    PPtr<Shader> drawShader;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(kernel);
        TRANSFER(drawShader);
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
    gDrawShader = MakeDrawShader();
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gDrawShader->GetInstanceID()));
    managerAssets.DeclareLocalObject(gDrawShader->GetInstanceID(), kDrawShaderLocalID);
    managerAssets.Add(*gDrawShader, kDrawShaderLocalID);
}

void AddComputeProbeRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gScript, kManagerAssetsFile, kScriptLocalID);
    managers.DeclareExternalObject(gKernel->GetInstanceID(), kManagerAssetsFile, kKernelLocalID);
    managers.DeclareExternalObject(gDrawShader->GetInstanceID(), kManagerAssetsFile, kDrawShaderLocalID);
}

bool AddComputeProbeObject(DemoFileWriter& scene)
{
    Transform* transform = nullptr;
    GameObject* node = demokit::MakeObject("D3D12 Compute Probe", transform);
    MonoBehaviour* probe = demokit::AddBehaviour(*node, *gScript);
    scene.DeclareLocalObject(node->GetInstanceID(), kFirstSceneLocalID);
    scene.DeclareLocalObject(transform->GetInstanceID(), kFirstSceneLocalID + 1);
    scene.DeclareLocalObject(probe->GetInstanceID(), kFirstSceneLocalID + 2);
    scene.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    scene.DeclareExternalObject(gKernel->GetInstanceID(), kManagerAssetsFile, kKernelLocalID);
    scene.DeclareExternalObject(gDrawShader->GetInstanceID(), kManagerAssetsFile, kDrawShaderLocalID);
    scene.Add(*node, kFirstSceneLocalID);
    scene.Add(*transform, kFirstSceneLocalID + 1);
    ProbeFields fields;
    fields.kernel = PPtr<ComputeShader>(gKernel);
    fields.drawShader = PPtr<Shader>(gDrawShader);
    return demokit::AddScriptBehaviour(scene, *probe, kFirstSceneLocalID + 2, *gScript, "DemoD3D12Compute", &fields);
}
}  // namespace demod3d12
