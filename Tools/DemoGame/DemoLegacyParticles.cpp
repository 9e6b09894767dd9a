/*
 * Builds the legacy particle game's assets and its one level. AddScript makes the script, shader,
 * sheet texture and material, keeps them in file-wide pointers and writes them into the managers'
 * assets file. AddRuntimeScript and WriteLegacyParticleLevel0 then refer to those same objects
 * from other files by their fixed local ids, so AddScript has to run before both. The level is
 * built as live objects first, then declared, then streamed at ids that must agree with the
 * declaration.
 */
#include "DemoLegacyParticles.h"
#include "DemoKit.h"
#include "DemoFileWriter.h"
#include "DemoLegacyParticleSettings.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Particles/Legacy/MeshParticleEmitter.h"
#include "Particles/Legacy/ParticleAnimator.h"
#include "Particles/Legacy/ParticleRenderer.h"
#include "Particles/Legacy/WorldParticleCollider.h"
#include "Physics/BoxCollider.h"
#include "Renderers/MeshFilter.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/Texture2D.h"

#include <string>

namespace demolegacyparticles
{
namespace
{
// Only stored and handed back here: the functions that write assets and the level do not consult
// it, so the caller decides whether to call them.
bool gGame = false;
MonoScript* gScript = nullptr;
const char* const kScriptAssets = "globalgamemanagers.assets";
// These ids are used twice, when an asset is written and when another file declares it as an
// external object. Both sides must use the same constant, and no two assets of the file may share
// one.
const int64_t kScriptLocalID = 980;
const int64_t kShaderLocalID = 981;
const int64_t kSheetLocalID = 982;
const int64_t kMaterialLocalID = 983;
Shader* gShader = nullptr;
Texture2D* gSheet = nullptr;
Material* gMaterial = nullptr;

using demokit::MakeNode;
using demokit::Node;
using demokit::SpinnerFields;

Vector3f Vec(const float v[3]) { return Vector3f(v[0], v[1], v[2]); }

// The script's field: 0 on the emitter, 1 on the floor, 2 on the spray.
struct ScriptFields
{
    static const char* GetTypeString() { return "DemoLegacyParticles"; }
    // One script class serves three objects, and this number alone tells it which part to play.
    int32_t role = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(role);
    }
};

// The additive sheet shader: world-space quad corners (the renderer's world matrix is the
// identity), the vertex colour, the sheet's texel; no depth writes, no culling, transparent queue.
std::string SheetShaderText()
{
    // Blend One One adds the fragment's colour to the picture and ignores its alpha, which is why
    // the fragment multiplies by tint.a itself: a texel of 1.0 under a white tint of alpha 0.5
    // adds 0.5. Black texels add nothing, so the tiles' outer rings stay invisible.
    return demokit::TintedQuadShaderText("Legacy Particles/Additive Sheet", R"(Properties { _MainTex ("Sheet", 2D) = "white" {} })",
                                         "ZWrite Off Cull Off\nBlend One One", kSheetFragmentGLSL);
}
Texture2D* MakeSheet()
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    texture->SetName("Legacy Particle Sheet");
    if (!texture->InitTexture(kSheetSize, kSheetSize, kTexFormatRGBA32, 0, 1, -1, 0))
        return nullptr;
    uint8_t* texels = texture->GetImageData();
    // Rows run from the bottom up, four bytes a texel. Texel (5, 2) lands at byte (2 * 8 + 5) * 4
    // = 84; it is inside the bottom-right tile's ring, so it gets 255, 230, 60.
    for (int y = 0; y < kSheetSize; ++y)
        for (int x = 0; x < kSheetSize; ++x)
            SheetTexel(x, y, texels + (size_t(y) * kSheetSize + x) * 4);
    texture->GetSettings().m_FilterMode = 0;
    texture->GetSettings().m_WrapMode = 1;
    return texture;
}
}  // namespace

void SetLegacyParticleGame(bool on) { gGame = on; }
bool IsLegacyParticleGame() { return gGame; }

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gScript = demokit::AddManagerScript("DemoLegacyParticles", kScriptLocalID, preload, managerAssets);
    // The material, its shader and its sheet live beside the script.
    gShader = NewObject<Shader>();
    // The same name that the shader's text declares; change the two together.
    gShader->SetName("Legacy Particles/Additive Sheet");
    gShader->SetScriptDirect(SheetShaderText().c_str());
    gSheet = MakeSheet();
    gMaterial = NewObject<Material>();
    gMaterial->SetName("Legacy Particle Material");
    gMaterial->SetShader(gShader);
    QorvaTexEnv sheetEnv;
    sheetEnv.m_Texture = PPtr<Texture>(gSheet);
    // The key must match the sampler in kSheetFragmentGLSL and the entry in the shader's
    // properties block, or the sheet does not reach the fragment.
    gMaterial->GetSavedProperties().m_TexEnvs[Tinctor::FastPropertyName("_MainTex")] = sheetEnv;
    // All three are declared before the first is written, because the material refers to the
    // shader and the sheet and those references need ids to point at.
    const std::pair<Object*, int64_t> assets[] = {{gShader, kShaderLocalID}, {gSheet, kSheetLocalID}, {gMaterial, kMaterialLocalID}};
    for (const auto& [object, id] : assets)
    {
        preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(object->GetInstanceID()));
        managerAssets.DeclareLocalObject(object->GetInstanceID(), id);
    }
    managerAssets.Add(*gShader, kShaderLocalID);
    managerAssets.Add(*gSheet, kSheetLocalID);
    managerAssets.Add(*gMaterial, kMaterialLocalID);
}

void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    // Dereferences the script and, below, the material without a check, so AddScript must have
    // run.
    demokit::ListRuntimeScript(mono, managers, *gScript, kScriptAssets, kScriptLocalID);
    managers.DeclareExternalObject(gMaterial->GetInstanceID(), kScriptAssets, kMaterialLocalID);
}

bool WriteLegacyParticleLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID)
{
    // Refuses to write a level before AddScript has made the assets it refers to.
    if (gScript == nullptr || gSheet == nullptr)
        return false;
    Node view = MakeNode<Transform>("Main Camera", Vec(kCameraPosition));
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetFov(kCameraFieldOfView);
    camera->SetNear(kCameraNear);
    camera->SetFar(kCameraFar);
    GameObject::AddComponentInternal(*view.gameObject, camera);

    Node sparkles = MakeNode<Transform>("Legacy Sparkles", Vec(kEmitterPosition));
    EllipsoidParticleEmitter* emitter = NewObject<EllipsoidParticleEmitter>();
    emitter->SetMinSize(kSize[0]);
    emitter->SetMaxSize(kSize[1]);
    // Energy is a particle's life in seconds. At 30 frames a second, frame 24 is about 0.8 s in,
    // less than the shortest life of 1.2 s, so the shot is taken before the first of the emitter's
    // particles runs out.
    emitter->SetMinEnergy(kEnergy[0]);
    emitter->SetMaxEnergy(kEnergy[1]);
    emitter->SetMinEmission(kEmission[0]);
    emitter->SetMaxEmission(kEmission[1]);
    emitter->SetWorldVelocity(Vec(kWorldVelocity));
    emitter->SetRndVelocity(Vec(kRndVelocity));
    emitter->SetEllipsoid(Vec(kEllipsoid));
    emitter->SetAngularVelocity(kAngularVelocity);
    emitter->SetRndAngularVelocity(kRndAngularVelocity);
    emitter->SetRndRotation(true);
    GameObject::AddComponentInternal(*sparkles.gameObject, emitter);
    ParticleAnimator* animator = NewObject<ParticleAnimator>();
    animator->SetDamping(kDamping);
    animator->SetForce(Vec(kForce));
    animator->SetRndForce(Vec(kRndForce));
    animator->SetSizeGrow(kSizeGrow);
    for (int i = 0; i < 5; ++i)
        animator->SetColorKey(i, ColorRGBA32(kColorKeys[i]));
    GameObject::AddComponentInternal(*sparkles.gameObject, animator);
    ParticleRenderer* renderer = NewObject<ParticleRenderer>();
    renderer->Reset();
    // The slot has to exist before material 0 can be set.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(gMaterial), 0);
    // Two by two tiles at one cycle per life give each tile a quarter of the life: 0.3 s for a
    // particle of energy 1.2.
    renderer->SetUVAnimationXTile(kTiles);
    renderer->SetUVAnimationYTile(kTiles);
    renderer->SetUVAnimationCycles(kCycles);
    renderer->SetMaxParticleSize(kMaxParticleSize);
    GameObject::AddComponentInternal(*sparkles.gameObject, renderer);
    WorldParticleCollider* collider = NewObject<WorldParticleCollider>();
    collider->Reset();
    collider->SetBounceFactor(kBounce);
    // Without the messages the floor's script would have no collisions to log.
    collider->SetSendCollisionMessage(true);
    GameObject::AddComponentInternal(*sparkles.gameObject, collider);
    MonoBehaviour* script = demokit::AddBehaviour(*sparkles.gameObject, *gScript);

    // The floor: a static box whose top face is y = kFloorY, with the script listening.
    Node floor = MakeNode<Transform>("Floor", Vector3f(0.0f, kFloorY - 0.5f, 0.0f));
    // The height of 1 puts the top half a unit above the centre: -1.65 + 0.5 = -1.15, which is
    // kFloorY. A different height needs a different offset in the position above.
    floor.transform->SetLocalScale(Vector3f(20.0f, 1.0f, 20.0f));
    BoxCollider* floorBox = NewObject<BoxCollider>();
    floorBox->Reset();
    GameObject::AddComponentInternal(*floor.gameObject, floorBox);
    MonoBehaviour* floorScript = demokit::AddBehaviour(*floor.gameObject, *gScript);

    // The spray: a still mesh emitter whose filter's mesh the script gives.
    Node spray = MakeNode<Transform>("Spray", Vec(kSprayPosition));
    MeshFilter* sprayFilter = NewObject<MeshFilter>();
    GameObject::AddComponentInternal(*spray.gameObject, sprayFilter);
    MeshParticleEmitter* sprayEmitter = NewObject<MeshParticleEmitter>();
    sprayEmitter->SetEmit(false);
    sprayEmitter->SetSystematic(true);
    // Equal limits leave no randomness in the energy, and the zero random velocity below does the
    // same for motion, so the particles the script reads back are predictable.
    sprayEmitter->SetMinEnergy(kSprayEnergy);
    sprayEmitter->SetMaxEnergy(kSprayEnergy);
    sprayEmitter->SetRndVelocity(Vector3f(0, 0, 0));
    GameObject::AddComponentInternal(*spray.gameObject, sprayEmitter);
    MonoBehaviour* sprayScript = demokit::AddBehaviour(*spray.gameObject, *gScript);

    Node shooter = MakeNode<Transform>("Shooter", Vector3f(0, 0, 0));
    MonoBehaviour* spinner = demokit::AddBehaviour(*shooter.gameObject, spinnerScript);
    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    DemoFileWriter file;
    // The scripts must be declared before AddScriptTypes below, which expects scripts the file
    // already knows.
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(gScript->GetInstanceID(), kScriptAssets, kScriptLocalID);
    file.DeclareExternalObject(gMaterial->GetInstanceID(), kScriptAssets, kMaterialLocalID);
    // An object's place here decides its id, index plus one: script, at index 9, gets 10 and
    // sprayScript, at index 23, gets 24. The literal ids in the calls below repeat this order, so
    // an object inserted in the middle shifts every later one; the spray sits at the end, after
    // the scene settings.
    Object* const objects[] = {view.gameObject, view.transform, camera, sparkles.gameObject, sparkles.transform,
                               emitter, animator, renderer, collider, script, floor.gameObject, floor.transform, floorBox, floorScript,
                               shooter.gameObject, shooter.transform, spinner, renderSettings,
                               lightmapSettings, spray.gameObject, spray.transform, sprayFilter, sprayEmitter, sprayScript};
    demokit::DeclareObjects(file, objects, 1);
    MonoScript* const scripts[2] = {&spinnerScript, gScript};
    const char* const classes[2] = {"DemoSpinner", "DemoLegacyParticles"};
    int16_t types[2];
    if (!demokit::AddScriptTypes(file, scripts, classes, 2, types))
        return false;
    // The types come back in the order of the scripts array, spinner first.
    const int16_t spinnerType = types[0], scriptType = types[1];
    // Each object written as its own class, in the declared order.
    file.Add(*view.gameObject, 1);
    file.Add(*view.transform, 2);
    file.Add(*camera, 3);
    file.Add(*sparkles.gameObject, 4);
    file.Add(*sparkles.transform, 5);
    file.Add(*emitter, 6);
    file.Add(*animator, 7);
    file.Add(*renderer, 8);
    file.Add(*collider, 9);
    // Left at the default role, 0, which marks the emitter.
    ScriptFields emitterFields;
    file.AddScriptComponent(*script, 10, scriptType, &emitterFields);
    file.Add(*floor.gameObject, 11);
    file.Add(*floor.transform, 12);
    file.Add(*floorBox, 13);
    ScriptFields floorFields;
    floorFields.role = 1;
    file.AddScriptComponent(*floorScript, 14, scriptType, &floorFields);
    file.Add(*shooter.gameObject, 15);
    file.Add(*shooter.transform, 16);
    SpinnerFields spinnerFields;
    // Only the frame rate is set; degreesPerSecond stays 0, so the shooter does not turn.
    spinnerFields.captureFramerate = kCaptureFramerate;
    file.AddScriptComponent(*spinner, 17, spinnerType, &spinnerFields);
    file.Add(*renderSettings, 18);
    file.Add(*lightmapSettings, 19);
    file.Add(*spray.gameObject, 20);
    file.Add(*spray.transform, 21);
    file.Add(*sprayFilter, 22);
    file.Add(*sprayEmitter, 23);
    ScriptFields sprayFields;
    sprayFields.role = 2;
    file.AddScriptComponent(*sprayScript, 24, scriptType, &sprayFields);
    return file.WriteFile(folder + "/level0");
}
}  // namespace demolegacyparticles
