// The player's start-up entry of the renderers: once the core services start, their classes join
// the engine's class registration, render nodes take their materials from Material, the renderer
// queue is processed before culling, skinned renderers are skinned once a frame, the render
// surface owner registry and the LOD group manager (which cameras ask for their LOD masks) exist, and the shell reads the quality levels (the screen selector's list, the frame pacing's vSync count,
// the presentation's anti-aliasing), the render loops read the current level from QualitySettings and
// new sprite renderers take the default sprite material of GraphicsSettings; the shell's splash phase
// and every display's watermark draw here. At shutdown the connections go back.
#include "Foundation/Startup/StartupTable.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "GameManagers/PrimitiveObjects.h"
#include "Meshes/Mesh.h"
#include "Renderers/MeshFilter.h"
#include "Shaders/Materials/Material.h"
#include "Rendering/Culling/RendererUpdates.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Rendering/RenderQuality.h"
#include "Renderers/DrawUtil.h"
#include "Renderers/LODGroupManager.h"
#include "Renderers/QualitySettings.h"
#include "Renderers/RenderSurfaceOwnerRegistry.h"
#include "Renderers/RenderNodeMaterials.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Renderers/Renderer.h"
#include "Renderers/SplashScreen.h"
#include "Renderers/SpriteRenderer.h"
#include "Textures/AsyncUploadManager.h"
#include "WindowsPlayer/PlayerQualitySettings.h"
#include "WindowsPlayer/PlayerSplashScreen.h"
#include "WindowsPlayer/StandIns/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithRenderers()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterQualitySettingsClass();
    RegisterRendererClasses();
}

int LevelCount()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetQualitySettingsCount() : 0;
}

QorvaStr LevelName(int index)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || index < 0 || index >= quality->GetQualitySettingsCount())
        return QorvaStr();
    return quality->GetQualityForIndex(index).name;
}

int CurrentLevel()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrentIndex() : 0;
}

int VSyncCount()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetVSyncCount() : 0;
}

int AntiAliasing()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetAntiAliasing() : 0;
}

// After the screen selector the quality level is applied once more, as on load.
void ReapplyQualitySettings()
{
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->AwakeFromLoad(kDefaultAwakeFromLoad);
}

// The current level's values rendering reads (lights, shadows, the render loops).
RenderQualityValues RenderQuality()
{
    RenderQualityValues values;
    if (const QualitySettings* quality = GetQualitySettingsPtr())
    {
        values.pixelLightCount = quality->GetPixelLightCount();
        values.shadows = quality->GetShadows();
        values.shadowProjection = quality->GetShadowProjection();
        values.shadowDistance = quality->GetShadowDistance();
        values.shadowResolution = quality->GetShadowResolution();
        values.shadowCascades = quality->GetShadowCascades();
        values.shadowCascade2Split = quality->GetShadowCascade2Split();
        const Vector3f split4 = quality->GetShadowCascade4Split();
        values.shadowCascade4Split[0] = split4.x;
        values.shadowCascade4Split[1] = split4.y;
        values.shadowCascade4Split[2] = split4.z;
        values.shadowNearPlaneOffset = quality->GetShadowNearPlaneOffset();
        values.softVegetation = quality->GetSoftVegetation();
    }
    return values;
}

int AsyncUploadTimeSlice()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetAsyncUploadTimeSlice() : 2;
}

int AsyncUploadBufferSize()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetAsyncUploadBufferSize() : 4;
}

// The texture uploads of the preload integration and of a texture's own wait read the same level.
void AsyncUploadQuality(int& timeSliceMs, int& bufferSizeMB)
{
    timeSliceMs = AsyncUploadTimeSlice();
    bufferSizeMB = AsyncUploadBufferSize();
}

const PlayerQualityFunctions kPlayerQuality = {LevelCount,   LevelName, CurrentLevel, VSyncCount, AntiAliasing,
                                               AsyncUploadTimeSlice, AsyncUploadBufferSize};

bool RealtimeReflectionProbes()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetRealtimeReflectionProbes();
}

// Reflection probe captures render with the probe's shadow distance in place of the quality level's.
float QualityShadowDistance()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetShadowDistance() : 0.0f;
}
void SetQualityShadowDistance(float distance)
{
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->SetShadowDistance(distance);
}

// The player loop's step after the late update: renderers queued for an update (moved, bounds
// changed, enabled) bring their world bounds into the scene for this frame.
void UpdateRendererBounds()
{
    Renderer::UpdateAllRenderersInternal(false);
}

// The player loop's step after the renderer bounds: every skinned renderer a camera saw is skinned
// once for this frame's drawing.
void UpdateSkinnedMeshes()
{
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth);
}

// What the ready-made primitives need of meshes, renderers and materials: the built-in mesh in the
// filter and the default material in the renderer's first slot. No physics: capsule heights stay.
Object* PrimitiveBuiltinResource(int classID, const char* name)
{
    return GetBuiltinResourceManager().GetResource(classID, name);
}

void PrimitiveSetSharedMesh(Qorva::Component& filter, int meshInstanceID)
{
    static_cast<MeshFilter&>(filter).SetSharedMesh(PPtr<Mesh>::FromInstanceID(meshInstanceID));
}

int PrimitiveDefaultMaterial()
{
    const Material* material = Material::GetDefaultDiffuseMaterial();
    return material != nullptr ? material->GetInstanceID() : 0;
}

void PrimitiveSetMaterial(Qorva::Component& component, int slot, int materialInstanceID)
{
    Renderer& renderer = static_cast<Renderer&>(component);
    if (slot >= renderer.GetMaterialCount())
        renderer.SetMaterialCount(slot + 1);
    renderer.SetMaterial(PPtr<Material>::FromInstanceID(materialInstanceID), slot);
}

// New sprite renderers get the graphics settings' default sprite material (none when the game has
// no settings or they name none).
PPtr<Material> DefaultSpriteMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? settings->GetSpritesDefaultMaterial(false) : PPtr<Material>();
}

// The shell's splash phase and the watermark of every display draw here.
const PlayerSplashScreenFunctions kSplashScreen = {ShouldShowSplashScreen, BeginSplashScreen, DrawSplashScreen,
                                                   IsSplashScreenFinished, DrawWatermarks};

const PrimitiveServices kPrimitiveServices = {PrimitiveBuiltinResource, PrimitiveSetSharedMesh, nullptr,
                                              PrimitiveDefaultMaterial, PrimitiveSetMaterial};

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithRenderers)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithRenderers;
    }
    SetPlayerQualitySettings(&kPlayerQuality);
    SetPlayerSplashScreen(&kSplashScreen);
    SetAsyncUploadQualityFunction(AsyncUploadQuality);
    DrawUtil::ConnectToCommandBuffers();
    ConnectMaterialsToRenderNodes();
    SetReflectionProbeQualityRead(RealtimeReflectionProbes);
    SetReflectionProbeShadowDistanceAccess(QualityShadowDistance, SetQualityShadowDistance);
    SetRenderQualityFunction(RenderQuality);
    SetUpdateAllRenderersFunction(&Renderer::UpdateAllRenderersInternal);
    CreateRenderSurfaceOwnerRegistry();
    CreateLODGroupManager();
    if (const QualitySettings* quality = GetQualitySettingsPtr())
    {
        GetLODGroupManager().SetLODBias(quality->GetLODBias());
        GetLODGroupManager().SetMaximumLODLevel(quality->GetMaximumLODLevel());
    }
    ConnectLODGroupsToCameras();
    services.reapplyQualitySettings = ReapplyQualitySettings;
    services.updateRendererBounds = UpdateRendererBounds;
    services.updateSkinnedMeshes = UpdateSkinnedMeshes;
    SetPrimitiveServices(&kPrimitiveServices);
    SpriteRenderer::SetDefaultMaterialFunction(DefaultSpriteMaterial);
}

void Stop(void*)
{
    SpriteRenderer::SetDefaultMaterialFunction(nullptr);
    SetPrimitiveServices(nullptr);
    DisconnectLODGroupsFromCameras();
    DestroyLODGroupManager();
    DestroyRenderSurfaceOwnerRegistry();
    SetUpdateAllRenderersFunction(nullptr);
    DisconnectMaterialsFromRenderNodes();
    SetReflectionProbeQualityRead(nullptr);
    SetReflectionProbeShadowDistanceAccess(nullptr, nullptr);
    SetPlayerQualitySettings(nullptr);
    SetPlayerSplashScreen(nullptr);
    ResetSplashScreenState();
    SetAsyncUploadQualityFunction(nullptr);
    DrawUtil::DisconnectFromCommandBuffers();
    SetRenderQualityFunction(nullptr);
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
