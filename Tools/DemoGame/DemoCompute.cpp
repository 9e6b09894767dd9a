/*
 * Builds a compute shader asset with variants for several graphics devices, stores it beside its
 * script in the managers' assets, and writes a level whose script refers to it. AddComputeScript
 * creates both objects and keeps them in gComputeScript and gKernel. AddComputeRuntimeScript and
 * WriteComputeLevel0 dereference these pointers, so they must run after it. The two local ids, 970
 * and 971, tie the files together: each file that refers to the script or kernel names the same
 * id.
 */
#include "DemoCompute.h"
#include "DemoKit.h"
#include "DemoCanvas.h"
#include "DemoD3D11.h"
#include "DemoD3D12.h"

#include "GameManagers/Loading/PreloadData.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Shaders/Services/ComputeShader.h"

#include <cstring>

namespace democompute
{
namespace
{
bool gComputeGame = false;
MonoScript* gComputeScript = nullptr;
ComputeShader* gKernel = nullptr;
const char* const kComputeManagerAssets = "globalgamemanagers.assets";
const int64_t kComputeScriptLocalID = 970;
const int64_t kKernelLocalID = 971;

// The script's serialized field: the kernel asset.
struct ComputeFields
{
    static const char* GetTypeString() { return "DemoCompute"; }
    PPtr<ComputeShader> kernel;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The serialized name comes from the member's name, so renaming the member would also
        // rename the field that the script is read by.
        TRANSFER(kernel);
    }
};

// One variant for the GL core device at its 4.3 level: the kernel "CSMain" with its GLSL, resources
// found by the device's reflection when the shader loads; and one each for Direct3D 11 and 12.
ComputeShader* MakeKernel()
{
    ComputeShader* shader = NewObject<ComputeShader>();
    shader->SetName("DemoComputeKernel");
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererOpenGLCore;
    variant.targetLevel = kGfxLevelCore43;
    ComputeShaderKernel kernel;
    kernel.name = Tinctor::FastPropertyName("CSMain");
    // The extra byte keeps the terminating zero, so the stored code can still be read as a C
    // string.
    kernel.code.assign(kKernelSource, kKernelSource + std::strlen(kKernelSource) + 1);
    // push_back stores a copy, so the kernel must be complete before it enters the variant, and
    // the variant before it enters the shader; later changes to these locals would not reach the
    // asset.
    variant.kernels.push_back(kernel);
    shader->GetVariants().push_back(variant);
    demod3d11::AddComputeVariant(shader->GetVariants());
    demod3d12::AddComputeGameVariant(shader->GetVariants());
    return shader;
}

using demokit::MakeNode;
using demokit::Node;
using demokit::SpinnerFields;
}  // namespace

void RegisterClasses() { RegisterComputeShaderClass(); }

void SetComputeGame(bool computeGame) { gComputeGame = computeGame; }
bool IsComputeGame() { return gComputeGame; }

void AddComputeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gComputeScript = demokit::AddManagerScript("DemoCompute", kComputeScriptLocalID, preload, managerAssets);
    gKernel = MakeKernel();
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gKernel->GetInstanceID()));
    // The id is declared before the kernel is written, and it is the same one that the other files
    // use for their external references.
    managerAssets.DeclareLocalObject(gKernel->GetInstanceID(), kKernelLocalID);
    managerAssets.Add(*gKernel, kKernelLocalID);
}

void AddComputeRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gComputeScript, kComputeManagerAssets, kComputeScriptLocalID);
    managers.DeclareExternalObject(gKernel->GetInstanceID(), kComputeManagerAssets, kKernelLocalID);
}

bool WriteComputeLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID)
{
    Node view{};
    Camera* camera = democanvas::MakeBlackPictureCamera(view, kPictureWidth, kPictureHeight);
    MonoBehaviour* script = demokit::AddBehaviour(*view.gameObject, *gComputeScript);

    Node shooter = MakeNode<Transform>("Shooter", Vector3f(0, 0, 0));
    MonoBehaviour* spinner = demokit::AddBehaviour(*shooter.gameObject, spinnerScript);

    DemoFileWriter file;
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(gComputeScript->GetInstanceID(), kComputeManagerAssets, kComputeScriptLocalID);
    file.DeclareExternalObject(gKernel->GetInstanceID(), kComputeManagerAssets, kKernelLocalID);
    // Id 4 is given here for the compute script and again to AddScriptBehaviour below, which
    // writes the script with its fields; the two must agree.
    if (!demokit::AddCameraScene(file, {view, shooter}, *camera, *script, 4, *spinner, 13, spinnerScript, kCaptureFramerate))
        return false;
    ComputeFields fields;
    // This reference can be written because the kernel was declared above as an external object of
    // the managers' assets.
    fields.kernel = PPtr<ComputeShader>(gKernel);
    if (!demokit::AddScriptBehaviour(file, *script, 4, *gComputeScript, "DemoCompute", &fields))
        return false;
    return file.WriteFile(folder + "/level0");
}
}  // namespace democompute
