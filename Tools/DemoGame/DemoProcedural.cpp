/*
 * Builds a procedural material with its package, inputs and two output textures, and writes them
 * with the script as five linked objects of the managers' assets file. AddProceduralScript creates
 * these objects and keeps them in file-level pointers, so it must run before the runtime-script,
 * resources and level steps that use them. The level puts the script on the camera's object and
 * the spinner on a second one.
 */
#include "DemoProcedural.h"
#include "DemoKit.h"
#include "DemoCanvas.h"

#include "GameManagers/Loading/PreloadData.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Procedural/ProceduralClasses.h"
#include "Procedural/ProceduralMaterial.h"
#include "Procedural/ProceduralTexture.h"
#include "Procedural/SubstanceArchive.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"

namespace demoprocedural
{
namespace
{
bool gProceduralGame = false;
// Read while AddProceduralScript builds the material, so setting it afterwards changes nothing in
// the assets.
bool gCacheVariant = false;
MonoScript* gScript = nullptr;
SubstanceArchive* gArchive = nullptr;
ProceduralMaterial* gMaterial = nullptr;
ProceduralTexture* gDiffuse = nullptr;
ProceduralTexture* gNormal = nullptr;
const char* const kProceduralManagerAssets = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 980;
const int64_t kArchiveLocalID = 981;
const int64_t kMaterialLocalID = 982;
const int64_t kDiffuseLocalID = 983;
const int64_t kNormalLocalID = 984;

// Builds one graph input. `altered` holds the identifiers of the outputs that the input affects,
// and `value` must hold at least `components` floats.
SubstanceInput Input(const char* name, int internalType, uint32_t identifier, std::set<uint32_t> altered, const float* value,
                     int components)
{
    SubstanceInput input;
    input.name = name;
    input.label = name;
    input.internalType = internalType;
    // Derives the public type from the internal one: 3 gives 6, 4 and anything from 8 up give 2,
    // the rest give 1. So "tint" (3) becomes 6, "$outputsize" (8) and "$randomseed" (4) become 2,
    // and "scale" (0) becomes 1.
    input.type = internalType == 3 ? 6 : (internalType == 4 || internalType >= 8 ? 2 : 1);
    input.internalIdentifier = identifier;
    input.alteredTexturesUID = altered;
    for (int c = 0; c < components; ++c)
        input.value.scalar[c] = value[c];
    return input;
}

ProceduralTexture* Output(const char* name, uint32_t identifier, int format, int usageMode, int type)
{
    ProceduralTexture* texture = NewObject<ProceduralTexture>();
    texture->SetName(name);
    ProceduralTextureOutputRecord& record = texture->GetRecord();
    // The identifier fills the upper 32 bits and the lower half stays zero: 10 becomes
    // 0xA00000000. The cast comes first because shifting a 32-bit value by 32 is undefined.
    record.substanceTextureUID = uint64_t(identifier) << 32;
    record.type = type;
    record.format = format;
    record.mipmaps = 1;
    record.alphaSourceIsGrayscale = false;
    texture->SetUsageModeNoDirtyNoApply(usageMode);
    texture->GetSettings().m_FilterMode = 0;
    return texture;
}

using demokit::MakeNode;
using demokit::Node;
using demokit::SpinnerFields;
}  // namespace

void RegisterClasses() { RegisterProceduralClasses(); }

void SetProceduralGame(bool proceduralGame) { gProceduralGame = proceduralGame; }
void SetCacheVariant(bool cacheVariant) { gCacheVariant = cacheVariant; }
bool IsProceduralGame() { return gProceduralGame; }

void AddProceduralScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gScript = demokit::NewScript("DemoProcedural");

    gArchive = NewObject<SubstanceArchive>();
    gArchive->SetName("Bricks");
    const std::vector<uint8_t> package = MakePackage();
    gArchive->GetContent()->GetPackageData().assign(package.begin(), package.end());
    // The diffuse output is RAW (and the material readable, so scripts read its pixels); the
    // normal map is DXT5 with the normal-map usage.
    gDiffuse = Output("diffuse", kDiffuseID, 1, 0, 1);
    gNormal = Output("normal", kNormalID, 0, 3, 2);
    gMaterial = NewObject<ProceduralMaterial>();
    gMaterial->SetName("ProceduralBricks");
    gMaterial->SetSubstancePackage(gArchive);
    gMaterial->SetPrototypeName("Bricks");
    gMaterial->SetLoadingBehavior(kProceduralLoadGenerate);
    gMaterial->SetFlags(kProceduralReadable);
    // The output size is given as powers of two, so 6 and 6 mean 64 x 64.
    const float size[2] = {6, 6}, seed[1] = {float(kSeed)}, scale[1] = {kNoiseScale};
    // The order matters: the cache variant below reaches "scale" as element 3. "tint" lists only
    // the diffuse output, while the other three inputs list both outputs.
    gMaterial->GetInputs() = {Input("$outputsize", 8, 1, {kDiffuseID, kNormalID}, size, 2),
                              Input("$randomseed", 4, 2, {kDiffuseID, kNormalID}, seed, 1),
                              Input("tint", 3, 3, {kDiffuseID}, kStoredTint, 4),
                              Input("scale", 0, 4, {kDiffuseID, kNormalID}, scale, 1)};
    gMaterial->GetTextures() = {PPtr<ProceduralTexture>(gDiffuse), PPtr<ProceduralTexture>(gNormal)};
    if (gCacheVariant)
    {
        // Replaces the loading behaviour set above; the rest of the material stays as built.
        gMaterial->SetLoadingBehavior(kProceduralLoadNothingCached);
        gMaterial->GetInputs()[3].visibleIf = kScaleVisibleIf;
        // Gives a fixed hash of sixteen different bytes: 1, 18, 35 and so on up to 239, then 0,
        // because 15 * 17 + 1 = 256 wraps in a byte.
        for (int i = 0; i < 16; ++i)
            gMaterial->GetGenerationData().m_Hash.hashData.bytes[i] = uint8_t(i * 17 + 1);
    }
    gMaterial->GetSavedProperties().m_TexEnvs[Tinctor::FastPropertyName("_MainTex")].m_Texture = PPtr<Texture>(gDiffuse);
    gMaterial->GetSavedProperties().m_TexEnvs[Tinctor::FastPropertyName("_BumpMap")].m_Texture = PPtr<Texture>(gNormal);
    // The link back goes by instance id, so the material must already exist here.
    gDiffuse->SetSubstanceMaterialID(gMaterial->GetInstanceID());
    gNormal->SetSubstanceMaterialID(gMaterial->GetInstanceID());

    const struct
    {
        Object* object;
        int64_t localID;
    } objects[] = {{gScript, kScriptLocalID}, {gArchive, kArchiveLocalID}, {gMaterial, kMaterialLocalID},
                   {gDiffuse, kDiffuseLocalID}, {gNormal, kNormalLocalID}};
    // The material points to its textures and they name the material, so no writing order would
    // put every target first. Declaring all five ids before the first Add lets each reference
    // resolve.
    for (const auto& entry : objects)
    {
        preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(entry.object->GetInstanceID()));
        managerAssets.DeclareLocalObject(entry.object->GetInstanceID(), entry.localID);
    }
    managerAssets.Add(*gScript, kScriptLocalID);
    managerAssets.Add(*gArchive, kArchiveLocalID);
    managerAssets.Add(*gMaterial, kMaterialLocalID);
    managerAssets.Add(*gDiffuse, kDiffuseLocalID);
    managerAssets.Add(*gNormal, kNormalLocalID);
}

void AddProceduralRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gScript, kProceduralManagerAssets, kScriptLocalID);
    // The resource container points to the material, which lives in the other file, so the
    // managers need its file name and local id too.
    managers.DeclareExternalObject(gMaterial->GetInstanceID(), kProceduralManagerAssets, kMaterialLocalID);
}

void AddProceduralResources(ResourceManager& resources)
{
    // The key is the material's name, "ProceduralBricks", in lower case.
    resources.m_Container.insert(std::make_pair(QorvaStr("proceduralbricks"), PPtr<Object>(gMaterial)));
}

bool WriteProceduralLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID)
{
    Node view{};
    // Fills in `view`, whose game object the next line needs.
    Camera* camera = democanvas::MakeBlackPictureCamera(view, kPictureWidth, kPictureHeight);
    MonoBehaviour* script = demokit::AddBehaviour(*view.gameObject, *gScript);

    Node shooter = MakeNode<Transform>("Shooter", Vector3f(0, 0, 0));
    MonoBehaviour* spinner = demokit::AddBehaviour(*shooter.gameObject, spinnerScript);

    DemoFileWriter file;
    // Both script assets live outside the level, so they are declared before the behaviours that
    // refer to them are written.
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(gScript->GetInstanceID(), kProceduralManagerAssets, kScriptLocalID);
    // Id 4 for the camera's script is passed here and again when the script is written below; the
    // two must stay equal.
    if (!demokit::AddCameraScene(file, {view, shooter}, *camera, *script, 4, *spinner, 13, spinnerScript, kCaptureFramerate))
        return false;
    if (!demokit::AddScriptBehaviour(file, *script, 4, *gScript, "DemoProcedural"))
        return false;
    // Reached only when both steps above succeed; after a failure level0 is not written here.
    return file.WriteFile(folder + "/level0");
}
}  // namespace demoprocedural
