/*
 * Builds the content of one test scene: a trail, a projector shining on a quad, a lens flare and a
 * quad lit through a light probe proxy volume, watched by an orthographic camera that carries the
 * driver script. The work falls into stages that share the flag and the asset pointers at the top.
 * AddScripts creates the driver script and four shaders and puts them in the managers' assets,
 * AddManagers lists the script among the runtime scripts, and WriteEffectsLevel builds the scene's
 * objects and writes them to "level0". AddScripts has to run first with the flag on, since the
 * other two dereference what it creates.
 */
#include "DemoEffects.h"
#include "DemoKit.h"

#include "DemoEffectsSettings.h"
#include "DemoFileWriter.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/Flare.h"
#include "Rendering/Lighting/LightProbeProxyVolume.h"
#include "Rendering/Lighting/LightProbes.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/Projector.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/TrailRenderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/Texture2D.h"

#include <cmath>
#include <string>
#include <vector>

namespace demoeffects
{
namespace
{
// Read by AddScripts and AddManagers, which do nothing while it is false. WriteEffectsLevel does
// not test it, so its caller has to.
bool gEffectsGame = false;
const char* const kScriptManagerAssets = "globalgamemanagers.assets";
const char* const kDriverName = "DemoEffectsDriver";
// The script is stored under this id by AddScripts and referred to by the same id from the
// managers' file and from the level, so all three uses have to agree.
const int64_t kScriptLocalID = 2400;
// Colour, trail, projector and proxy volume shaders, in the managers' assets (the lens flare draws
// with the built-in "Hidden/Internal-Flare").
const int kShaderCount = 4;
// Shader i is stored under this id plus i, so the four take 2410 to 2413. The range must stay
// clear of kScriptLocalID.
const int64_t kFirstShaderLocalID = 2410;
MonoScript* gDriver = nullptr;
// The index is the link between shader and user: 0 colour, 1 trail, 2 projector, 3 proxy volume.
// WriteEffectsLevel picks them by literal number, so a change of order here has to be made there
// too.
Shader* gShaders[kShaderCount] = {};

// A shader of one pass on the GL core device.
std::string ShaderText(const char* name, const char* properties, const char* state, const char* glsl)
{
    // The GLSL stands whole in the "vp" program and the "fp" one is left empty, so `glsl` has to
    // carry both stages. It must bring no #version line of its own and no double quote, which
    // would end the program string early. `state` has to end in a newline or blank, as "Program"
    // follows it directly.
    return std::string("Shader \"") + name + "\" {\nProperties { " + properties + " }\nSubShader {\n  Tags { \"Queue\" = \"Geometry\" }\n  Pass {\n" +
           state + "    Program \"vp\" {\n      SubProgram \"glcore \" {\n        \"#version 330\n" + glsl +
           "\"\n      }\n    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n}\nFallback Off\n}\n";
}

// Alpha is fixed at 1. The shader must already exist, so AddScripts has to have filled gShaders
// before this is called.
Material* MakeMaterial(const char* name, Shader& shader, const float color[3])
{
    Material* material = NewObject<Material>();
    material->SetName(name);
    material->SetShader(&shader);
    material->GetSavedProperties().m_Colors[Tinctor::FastPropertyName("_Color")] = ColorRGBAf(color[0], color[1], color[2], 1.0f);
    return material;
}

// A quad of the rectangle at z, facing the camera.
Mesh* MakeQuadMesh(const char* name, float l, float b, float r, float t, float z)
{
    return demokit::NewQuadMesh(name, l, b, r, t, z, 0);
}
}  // namespace

void SetEffectsGame(bool on) { gEffectsGame = on; }
bool IsEffectsGame() { return gEffectsGame; }

void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets)
{
    if (!gEffectsGame)
        return;
    gDriver = demokit::AddManagerScript(kDriverName, kScriptLocalID, preload, managerAssets);
    const char* const colorProperty = "_Color (\"Color\", Color) = (1,1,1,1)";
    // Parallel to `names` and to the indices of gShaders. The projector's state suits a surface
    // drawn a second time: LEqual lets a fragment at the depth already stored pass, and ZWrite Off
    // leaves that depth as it was.
    const std::string texts[kShaderCount] = {
        ShaderText("Demo/EffectsColor", colorProperty, "    Cull Off\n", demoglsl::kFlatColorGLSL),
        ShaderText("Demo/EffectsTrail", "", "    Cull Off\n", demoglsl::kVertexColorGLSL),
        ShaderText("Demo/EffectsProjector", "", "    Cull Off\n    ZWrite Off\n    ZTest LEqual\n", kEffectsProjectorGLSL),
        ShaderText("Demo/EffectsVolume", "_Grid (\"Grid\", Vector) = (1,1,1,0)", "    Cull Off\n", kEffectsVolumeGLSL)};
    const char* const names[kShaderCount] = {"DemoEffectsColor", "DemoEffectsTrail", "DemoEffectsProjector", "DemoEffectsVolume"};
    for (int i = 0; i < kShaderCount; ++i)
        gShaders[i] = demokit::AddManagerShader(names[i], texts[i].c_str(), kFirstShaderLocalID + i, preload, managerAssets);
}

void AddManagers(MonoManager& mono, DemoFileWriter& managers)
{
    if (!gEffectsGame)
        return;
    // The set holds instance ids, which mean something only in this process; the declaration below
    // gives the managers' file the lasting form, a file name and a local id.
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gDriver->GetInstanceID());
    managers.DeclareExternalObject(gDriver->GetInstanceID(), kScriptManagerAssets, kScriptLocalID);
}

// Returns false when the flare texture cannot be set up, when an object fails to be written or
// when the file cannot be saved. The objects are all built in memory first, and the file is made
// only at the end.
bool WriteEffectsLevel(const std::string& folder)
{
    demokit::LevelObjects objects;
    using demokit::MakeObject;

    Transform* viewTransform = nullptr;
    GameObject* view = MakeObject("Main Camera", viewTransform);
    viewTransform->SetLocalPosition(Vector3f(0.0f, 0.0f, kCameraZ));
    Camera* camera = demokit::AddOrthographicCamera(*view, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), kOrthographicSize, kNear, kFar);
    MonoBehaviour* driver = demokit::AddBehaviour(*view, *gDriver);
    objects.Add(view, viewTransform, camera);
    // The driver is added apart from the other components because its data is written by the
    // callback given to objects.Write below.
    objects.AddBehaviour(driver);

    // The trail: opaque in its colour over all five keys, constant width, a point every frame it
    // moves; its time and width are the script's to set (the stored ones are never drawn).
    Transform* trailTransform = nullptr;
    GameObject* trailObject = MakeObject("Trail", trailTransform);
    trailTransform->SetLocalPosition(Vector3f(kTrailStart[0], kTrailStart[1], kTrailStart[2]));
    TrailRenderer* trail = NewObject<TrailRenderer>();
    // Reset comes before the setters here and for the other components, so that it cannot undo
    // what they set.
    trail->Reset();
    GameObject::AddComponentInternal(*trailObject, trail);
    trail->SetTime(kTrailStoredTime);
    trail->SetStartWidth(kTrailStoredWidth);
    trail->SetEndWidth(kTrailStoredWidth);
    trail->SetMinVertexDistance(0.0f);
    // These are 8-bit channels, unlike the 0 to 1 floats MakeMaterial takes. Setting every key to
    // the same colour keeps the gradient constant along the trail.
    for (int key = 0; key < kLineGradientKeys; ++key)
        trail->SetColor(key, ColorRGBA32(kTrailColor[0], kTrailColor[1], kTrailColor[2], 255));
    // Passed for the trail, projector and volume materials, whose shaders declare no "_Color"
    // property.
    const float white[3] = {1, 1, 1};
    Material* trailMaterial = MakeMaterial("EffectsGameTrail", *gShaders[1], white);
    trail->SetMaterialCount(1);
    trail->SetMaterial(PPtr<Material>(trailMaterial), 0);
    objects.Add(trailObject, trailTransform, trail, trailMaterial);

    Transform* receiverTransform = nullptr;
    GameObject* receiver = MakeObject("Receiver", receiverTransform);
    // The rectangle and its depth are in the vertices themselves; the receiver's transform is
    // given no position here.
    Mesh* receiverMesh = MakeQuadMesh("EffectsGameReceiver", kReceiverRect[0], kReceiverRect[1], kReceiverRect[2], kReceiverRect[3], kReceiverZ);
    objects.AddMeshObject(receiver, receiverTransform, receiverMesh, MakeMaterial("EffectsGameReceiver", *gShaders[0], kReceiverColor));

    Transform* projectorTransform = nullptr;
    GameObject* projectorObject = MakeObject("Projector", projectorTransform);
    projectorTransform->SetLocalPosition(Vector3f(kProjectorPosition[0], kProjectorPosition[1], kProjectorPosition[2]));
    // Half the turn in radians, as a quaternion needs: degrees * pi / 180 / 2. A turn of 90 would
    // give about 0.785, and so the rotation (0, 0.707, 0, 0.707) about y.
    const float half = kProjectorTurn * 3.14159265358979f / 360.0f;
    projectorTransform->SetLocalRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
    Projector* projector = NewObject<Projector>();
    projector->Reset();
    GameObject::AddComponentInternal(*projectorObject, projector);
    projector->SetFieldOfView(kProjectorFieldOfView);
    projector->SetAspectRatio(kProjectorAspect);
    projector->SetNearClipPlane(kProjectorNear);
    projector->SetFarClipPlane(kProjectorFar);
    projector->SetOrthographic(false);
    Material* projectorMaterial = MakeMaterial("EffectsGameProjector", *gShaders[2], white);
    projector->SetMaterial(projectorMaterial);
    objects.Add(projectorObject, projectorTransform, projector, projectorMaterial);

    // The lens flare: a white texture, one blue element at each place along the line to the centre.
    Texture2D* flareTexture = NewObject<Texture2D>();
    flareTexture->Reset();
    flareTexture->SetName("EffectsGameFlareTexture");
    if (!flareTexture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0))
        return false;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            flareTexture->SetPixel(0, x, y, ColorRGBAf(1, 1, 1, 1));
    Flare* flare = NewObject<Flare>();
    flare->Reset();
    flare->SetName("EffectsGameFlare");
    flare->m_FlareTexture = PPtr<Texture>(flareTexture);
    flare->m_TextureLayout = 0;
    flare->m_UseFog = false;
    // Without this the list would hold one element more than kFlarePositions has places.
    flare->m_Elements.clear();  // the default element
    for (float position : kFlarePositions)
    {
        FlareElement element;
        element.m_Position = position;
        element.m_Size = kFlareSize;
        element.m_Color = ColorRGBAf(0, 0, 1, 1);
        flare->m_Elements.push_back(element);
    }
    Transform* flareTransform = nullptr;
    GameObject* flareObject = MakeObject("Lens Flare", flareTransform);
    flareTransform->SetLocalPosition(Vector3f(kFlareSource[0], kFlareSource[1], kFlareSource[2]));
    LensFlare* lensFlare = NewObject<LensFlare>();
    lensFlare->Reset();
    GameObject::AddComponentInternal(*flareObject, lensFlare);
    lensFlare->SetFlare(flare);
    lensFlare->SetBrightness(1.0f);
    lensFlare->SetFadeSpeed(kFlareFadeSpeed);
    FlareLayer* flareLayer = NewObject<FlareLayer>();
    // The layer goes on the camera's object, not the flare's, because it is the camera that draws
    // flares. The camera's object is already in `objects`, but nothing has been streamed yet, so
    // the late component is still part of it.
    GameObject::AddComponentInternal(*view, flareLayer);
    objects.Add(flareLayer, flareObject, flareTransform, lensFlare, flare, flareTexture);

    // The quad lit through its proxy volume, and the scene's light probes: one tetrahedron (its own
    // neighbour on every face) whose matrix turns an offset from corner 3 into the weights of
    // corners 0 to 2.
    Transform* volumeTransform = nullptr;
    GameObject* volumeObject = MakeObject("Proxy Volume Quad", volumeTransform);
    volumeTransform->SetLocalPosition(Vector3f(kVolumeQuadPosition[0], kVolumeQuadPosition[1], kVolumeQuadPosition[2]));
    // Centred on the object's origin with the x and y size of the volume's box, so the quad fills
    // the box's cross-section at its middle depth. A size of 2 would run from -1 to 1.
    Mesh* volumeMesh = MakeQuadMesh("EffectsGameVolumeQuad", -kVolumeSize[0] * 0.5f, -kVolumeSize[1] * 0.5f, kVolumeSize[0] * 0.5f,
                                    kVolumeSize[1] * 0.5f, 0.0f);
    Material* volumeMaterial = MakeMaterial("EffectsGameVolume", *gShaders[3], white);
    // A Vector property is saved among the colours, one component a channel. It has to carry the
    // same resolution as SetCustomResolution below, so that shader and volume agree on the grid.
    volumeMaterial->GetSavedProperties().m_Colors[Tinctor::FastPropertyName("_Grid")] =
        ColorRGBAf(float(kVolumeResolution[0]), float(kVolumeResolution[1]), float(kVolumeResolution[2]), 0.0f);
    MeshFilter* volumeFilter = NewObject<MeshFilter>();
    GameObject::AddComponentInternal(*volumeObject, volumeFilter);
    volumeFilter->SetSharedMesh(PPtr<Mesh>(volumeMesh));
    MeshRenderer* volumeRenderer = NewObject<MeshRenderer>();
    GameObject::AddComponentInternal(*volumeObject, volumeRenderer);
    volumeRenderer->SetMaterialCount(1);
    volumeRenderer->SetMaterial(PPtr<Material>(volumeMaterial), 0);
    volumeRenderer->SetLightProbeUsage(2);  // through a proxy volume
    LightProbeProxyVolume* volume = NewObject<LightProbeProxyVolume>();
    volume->Reset();
    GameObject::AddComponentInternal(*volumeObject, volume);
    // The custom modes make the volume use the explicit size, origin and resolution set here
    // instead of deriving them.
    volume->SetBoundingBoxMode(kLPPVCustom);
    volume->SetSizeCustom(Vector3f(kVolumeSize[0], kVolumeSize[1], kVolumeSize[2]));
    volume->SetOriginCustom(Vector3f(0, 0, 0));
    volume->SetResolutionMode(kLPPVResolutionCustom);
    volume->SetCustomResolution(kVolumeResolution[0], kVolumeResolution[1], kVolumeResolution[2]);
    volume->SetProbePositionMode(kLPPVCellCenter);
    volume->SetRefreshMode(kLPPVRefreshAutomatic);
    objects.Add(volumeObject, volumeTransform, volumeFilter, volumeRenderer, volume, volumeMesh, volumeMaterial);

    LightProbes* lightProbes = NewObject<LightProbes>();
    lightProbes->SetName("EffectsGameProbes");
    {
        LightProbeTetrahedralization& data = lightProbes->GetData();
        demokit::AddOneTetrahedron(data, kProbePositions);
        std::vector<SphericalHarmonicsL2> coefficients(4);
        // Each probe has 27 values, nine for each colour channel in turn: channel 1, coefficient 4
        // lands at 1 * 9 + 4 = 13. The probe order has to match that of kProbePositions.
        for (int probe = 0; probe < 4; ++probe)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 9; ++k)
                    coefficients[size_t(probe)].sh[c * 9 + k] = kProbeCoefficients[probe][c][k];
        lightProbes->SetBakedCoefficients(coefficients.data(), 4);
        // Runs last, once both the tetrahedron and the coefficients are in place.
        lightProbes->ValidateLoadedData();
    }
    LightmapSettings* lightmapSettings = NewObject<LightmapSettings>();
    lightmapSettings->Reset();
    lightmapSettings->SetLightmapsMode(0);
    // The scene reaches its probes through this reference, so both objects are added to the level.
    lightmapSettings->SetLightProbes(lightProbes);
    objects.Add(lightProbes, lightmapSettings);

    RenderSettings* renderSettings = NewObject<RenderSettings>();
    renderSettings->Reset();
    objects.Add(renderSettings);

    DemoFileWriter file;
    // The script and shaders live in the managers' assets, so the level only refers to them. They
    // are declared before objects.Write so that references to them can be resolved while the
    // objects are streamed.
    file.DeclareExternalObject(gDriver->GetInstanceID(), kScriptManagerAssets, kScriptLocalID);
    demokit::DeclareExternalObjects(file, gShaders, kShaderCount, kScriptManagerAssets, kFirstShaderLocalID);
    // Write hands the callback the local id chosen for the driver, which is then stored under that
    // id with its script's name.
    if (!objects.Write(file, [&](int, int64_t id) { return demokit::AddScriptBehaviour(file, *driver, id, *gDriver, kDriverName); }))
        return false;
    return file.WriteFile(folder + "/level0");
}
}  // namespace demoeffects
