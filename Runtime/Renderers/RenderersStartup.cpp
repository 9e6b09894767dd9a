// The renderers' start-up entry: render nodes take their materials from Material, the renderer
// queue is processed before culling, the render surface owner registry and the LOD group manager
// (which cameras ask for their LOD masks) exist, the render loops and texture uploads read the
// current level from QualitySettings, and new sprite renderers take the default sprite material of
// GraphicsSettings. At shutdown the connections go back.
#include "Foundation/Startup/StartupTable.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "GameManagers/PrimitiveObjects.h"
#include "Meshes/Mesh.h"
#include "Objects/Modules/ModuleInterfaces.h"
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
#include "Renderers/Renderer.h"
#include "Renderers/SpriteRenderer.h"
#include "Textures/AsyncUploadManager.h"

namespace
{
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
        values.softParticles = quality->GetSoftParticles();
        values.antiAliasing = quality->GetAntiAliasing();
        values.billboardsFaceCameraPosition = quality->GetBillboardsFaceCameraPosition();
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

// What the ready-made primitives need of meshes, renderers, materials and physics: the built-in
// mesh in the filter, the default material in the renderer's first slot, and a capsule collider's
// height through the physics module (when the player has one).
Object* PrimitiveBuiltinResource(int classID, const char* name)
{
    return GetBuiltinResourceManager().GetResource(classID, name);
}

void PrimitiveSetSharedMesh(Qorva::Component& filter, int meshInstanceID)
{
    static_cast<MeshFilter&>(filter).SetSharedMesh(PPtr<Mesh>::FromInstanceID(meshInstanceID));
}

void PrimitiveSetCapsuleHeight(Qorva::Component& capsule, float height)
{
    if (IPhysics* physics = GetIPhysics())
        physics->SetCapsuleHeight(capsule, height);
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

const PrimitiveServices kPrimitiveServices = {.getBuiltinResource = PrimitiveBuiltinResource,
                                              .setSharedMesh = PrimitiveSetSharedMesh,
                                              .setCapsuleHeight = PrimitiveSetCapsuleHeight,
                                              .getDefaultMaterialInstanceID = PrimitiveDefaultMaterial,
                                              .setMaterial = PrimitiveSetMaterial};

void StartRenderers(void*)
{
    SetAsyncUploadQualityFunction(AsyncUploadQuality);
    DrawUtil::ConnectToCommandBuffers();
    ConnectMaterialsToRenderNodes();
    SetReflectionProbeQualityRead(RealtimeReflectionProbes);
    SetReflectionProbeShadowDistanceAccess(QualityShadowDistance, SetQualityShadowDistance);
    SetRenderQualityFunction(RenderQuality);
    SetUpdateAllRenderersFunction(&Renderer::UpdateAllRenderersInternal);
    CreateRenderSurfaceOwnerRegistry();
    ConnectRenderSurfaceOwnerRegistry();
    CreateLODGroupManager();
    if (const QualitySettings* quality = GetQualitySettingsPtr())
    {
        GetLODGroupManager().SetLODBias(quality->GetLODBias());
        GetLODGroupManager().SetMaximumLODLevel(quality->GetMaximumLODLevel());
    }
    ConnectLODGroupsToCameras();
    SetPrimitiveServices(&kPrimitiveServices);
    SpriteRenderer::SetDefaultMaterialFunction(DefaultSpriteMaterial);
}

void StopRenderers(void*)
{
    SpriteRenderer::SetDefaultMaterialFunction(nullptr);
    SetPrimitiveServices(nullptr);
    DisconnectLODGroupsFromCameras();
    DestroyLODGroupManager();
    DisconnectRenderSurfaceOwnerRegistry();
    DestroyRenderSurfaceOwnerRegistry();
    SetUpdateAllRenderersFunction(nullptr);
    DisconnectMaterialsFromRenderNodes();
    SetReflectionProbeQualityRead(nullptr);
    SetReflectionProbeShadowDistanceAccess(nullptr, nullptr);
    SetAsyncUploadQualityFunction(nullptr);
    DrawUtil::DisconnectFromCommandBuffers();
    SetRenderQualityFunction(nullptr);
}

StartupTableRegistration gRenderersStartup(StartRenderers, StopRenderers);
}  // namespace
