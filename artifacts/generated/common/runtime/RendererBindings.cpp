// Internal calls of the renderer family (Renderer, MeshRenderer, LineRenderer, TrailRenderer), their
// companions (MeshFilter, CombineInstance, Projector, Skybox) and MaterialPropertyBlock, the property
// sheet scripts fill and hand to renderers and draw calls. Flag bits and object references are plain
// stores; everything else goes through the owners' members.

#include "GraphicsBindingSupport.h"
#include "RenderingBindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/Color.h"
#include "Meshes/Mesh.h"
#include "Mono/EngineScriptingClasses.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/LineRenderer.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/Renderer.h"
#include "Renderers/RendererBounds.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Renderers/TrailRenderer.h"
#include "Rendering/Lighting/LightProbes.h"
#include "Rendering/Lighting/Projector.h"
#include "Rendering/Lighting/ReflectionProbeScripting.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/Lighting/Skybox.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Services/ComputeBuffer.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Textures/Texture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Carries script calls to the native renderers and their companions: this helper resolves the
// receiver, arguments become pointers or id-based references, and a native member does the work.
// Shared material getters hand out what a slot holds, while the plain ones first put the
// renderer's own copy into the slot, so reading can change the renderer. A property block instead
// holds a raw sheet pointer, which is created, filled, copied to a renderer and finally released
// by calls here. The light probe calls at the end read the probe set or blend it at a position.
// Whether argument or receiver is checked first varies, and decides which error a script sees.
template<class T>
T& RendererFamilySelf(MonoObject* self)
{
    return ReceiverOf<T>(self);
}

// Gives the id under which reference fields store an object. Id 0 stands for no object, so the
// setters built on this helper accept null and store an empty reference instead of raising.
template<class T>
int InstanceIDOfArgument(MonoObject* value)
{
    const Object* object = NativeObjectOf(value);
    return object != nullptr ? object->GetInstanceID() : 0;
}

// The instance's own copy of the material in slot i, made on first request and kept in the slot.
Material* InstantiatedMaterialOf(Renderer& renderer, int index)
{
    // A slot can be empty or its reference can lead to no object; then there is nothing to copy
    // and the slot is left as it was.
    Material* material = renderer.GetMaterial(index).Dereference();
    if (material == nullptr)
        return nullptr;
    Material& own = Material::GetInstantiatedMaterial(material, renderer, false);
    // GetInstantiatedMaterial may hand back the very material it was given, and then the slot is
    // already right and no store is made. When it does make a copy, the write-back is essential:
    // without it the script would edit a material that the renderer does not use.
    if (&own != material)
        renderer.SetMaterial(PPtr<Material>(&own), index);
    return &own;
}

// --- MaterialPropertyBlock: the managed object keeps its sheet in its first field ---
const size_t kPropertyBlockHandleOffset = 16;

// Reaches the field by raw offset. The Mono object header is two pointers, 16 bytes on a 64-bit
// build, so the managed class must keep the sheet pointer as its first instance field. The result
// is a reference so that InitBlock and DestroyBlock can write the field. The block must not be
// null; callers test that first.
ShaderPropertySheet*& PropertyBlockHandle(MonoObject* block)
{
    return *reinterpret_cast<ShaderPropertySheet**>(reinterpret_cast<char*>(block) + kPropertyBlockHandleOffset);
}

// A null block and a block whose sheet was never made, or was already destroyed, give the same
// null, so callers need only one test.
ShaderPropertySheet* PropertyBlockSheetOrNull(MonoObject* block) { return block != nullptr ? PropertyBlockHandle(block) : nullptr; }

ShaderPropertySheet& PropertyBlockSheet(MonoObject* block)
{
    ShaderPropertySheet* sheet = PropertyBlockSheetOrNull(block);
    // The raise does not come back, which is what makes the dereference below valid.
    if (sheet == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *sheet;
}

// Wraps an id that the script side has already resolved. The index is set directly, so no string
// lookup takes place and the id is not checked here.
Tinctor::FastPropertyName PropertyName(int nameID)
{
    Tinctor::FastPropertyName name;
    name.index = nameID;
    return name;
}

// The array setters: a null array names its parameter, an empty one is refused.
void CheckPropertyArray(MonoArray* values)
{
    // The null test must come before the length test, which reads from the array.
    if (values == nullptr)
        Scripting::RaiseArgumentNullException("values");
    if (scripting_array_length(values) == 0)
        Scripting::RaiseArgumentException("Zero-sized array is not allowed.");
}
}  // namespace

extern "C" {
// --- MeshFilter ---
MonoObject* MeshFilter_get_mesh(MonoObject* self) { return WrapperOf(RendererFamilySelf<MeshFilter>(self).GetInstantiatedMesh()); }
// The mesh travels as a pointer, and a null value is passed on as a null mesh. The sharedMesh
// setter goes by instance id instead.
void MeshFilter_set_mesh(MonoObject* self, MonoObject* value)
{
    RendererFamilySelf<MeshFilter>(self).SetInstantiatedMesh(NativeArgumentOf<Mesh>(value));
}
MonoObject* MeshFilter_get_sharedMesh(MonoObject* self) { return WrapperOf(RendererFamilySelf<MeshFilter>(self).GetSharedMesh().Dereference()); }
void MeshFilter_set_sharedMesh(MonoObject* self, MonoObject* value)
{
    MeshFilter& filter = RendererFamilySelf<MeshFilter>(self);
    // The filter receives a reference by instance id, so the mesh is not dereferenced here; a null
    // value becomes id 0, the empty reference.
    filter.SetSharedMesh(PPtr<Mesh>::FromInstanceID(InstanceIDOfArgument<Mesh>(value)));
}

// --- CombineInstance ---
MonoObject* CombineInstance_InternalGetMesh(int32_t instanceID)
{
    // Id 0 means that no mesh is set and is answered without a lookup. Other ids are looked up as
    // a plain Object, so the wrapper is for whatever object the id names.
    return instanceID == 0 ? nullptr : WrapperOf(PPtr<Object>::FromInstanceID(instanceID).Dereference());
}

// --- SkinnedMeshRenderer ---
MonoArray* SkinnedMeshRenderer_get_bones(MonoObject* self)
{
    const dynamic_array<PPtr<Transform> >& bones = RendererFamilySelf<SkinnedMeshRenderer>(self).GetBones();
    MonoArray* array = scripting_array_new(GetScriptingClassForClassID(kClassIDTransform), sizeof(MonoObject*), bones.size());
    // Every bone keeps its index, including one whose reference leads to no object, so positions
    // in the managed array match the stored bone order.
    for (size_t i = 0; i < bones.size(); ++i)
        SetScriptingArrayReference(array, i, WrapperOf(bones[i].Dereference()));
    return array;
}
void SkinnedMeshRenderer_set_bones(MonoObject* self, MonoArray* value)
{
    // The list is made before the receiver is checked; a null array is an empty list.
    dynamic_array<PPtr<Transform> > bones(kMemTempAlloc);
    const int count = ScriptingArrayLength(value);
    // With a count of 0 the body never runs, so a null array is not touched.
    for (int i = 0; i < count; ++i)
    {
        MonoObject* element = static_cast<MonoObject*>(scripting_array_get_pointer(value, static_cast<size_t>(i)));
        // A null element becomes an empty reference and is not skipped; dropping it would shift
        // every later bone to a wrong index.
        bones.push_back(PPtr<Transform>::FromInstanceID(InstanceIDOfArgument<Transform>(element)));
    }
    RendererFamilySelf<SkinnedMeshRenderer>(self).SetBones(bones);
}
MonoObject* SkinnedMeshRenderer_get_rootBone(MonoObject* self) { return WrapperOf(RendererFamilySelf<SkinnedMeshRenderer>(self).GetRootBone().Dereference()); }
void SkinnedMeshRenderer_set_rootBone(MonoObject* self, MonoObject* value)
{
    RendererFamilySelf<SkinnedMeshRenderer>(self).SetRootBone(PPtr<Transform>::FromInstanceID(InstanceIDOfArgument<Transform>(value)));
}
int32_t SkinnedMeshRenderer_get_quality(MonoObject* self) { return RendererFamilySelf<SkinnedMeshRenderer>(self).GetQuality(); }
void SkinnedMeshRenderer_set_quality(MonoObject* self, int32_t value) { RendererFamilySelf<SkinnedMeshRenderer>(self).SetQuality(value); }
MonoObject* SkinnedMeshRenderer_get_sharedMesh(MonoObject* self) { return WrapperOf(RendererFamilySelf<SkinnedMeshRenderer>(self).GetMesh()); }
void SkinnedMeshRenderer_set_sharedMesh(MonoObject* self, MonoObject* value)
{
    SkinnedMeshRenderer& renderer = RendererFamilySelf<SkinnedMeshRenderer>(self);
    // SetMesh takes a pointer, so the reference is resolved at once, unlike in the MeshFilter
    // setter. A null value goes through id 0 and arrives as a null mesh.
    renderer.SetMesh(static_cast<Mesh*>(PPtr<Mesh>::FromInstanceID(InstanceIDOfArgument<Mesh>(value)).Dereference()));
}
uint8_t SkinnedMeshRenderer_get_updateWhenOffscreen(MonoObject* self) { return RendererFamilySelf<SkinnedMeshRenderer>(self).GetUpdateWhenOffscreen(); }
void SkinnedMeshRenderer_set_updateWhenOffscreen(MonoObject* self, uint8_t value)
{
    RendererFamilySelf<SkinnedMeshRenderer>(self).SetUpdateWhenOffscreen(value != 0);
}
uint8_t SkinnedMeshRenderer_get_skinnedMotionVectors(MonoObject* self) { return RendererFamilySelf<SkinnedMeshRenderer>(self).GetSkinnedMeshMotionVectors(); }
void SkinnedMeshRenderer_set_skinnedMotionVectors(MonoObject* self, uint8_t value)
{
    RendererFamilySelf<SkinnedMeshRenderer>(self).SetSkinnedMeshMotionVectors(value != 0);
}
void SkinnedMeshRenderer_INTERNAL_get_localBounds(MonoObject* self, AABB* value) { *value = RendererFamilySelf<SkinnedMeshRenderer>(self).GetSkinnedMeshLocalAABB(); }
void SkinnedMeshRenderer_INTERNAL_set_localBounds(MonoObject* self, AABB* value) { RendererFamilySelf<SkinnedMeshRenderer>(self).SetLocalAABB(*value); }
void SkinnedMeshRenderer_BakeMesh(MonoObject* self, MonoObject* mesh)
{
    // The mesh is checked before the receiver.
    Mesh* target = NativeArgumentOf<Mesh>(mesh);
    // BakeMesh writes into an existing mesh taken by reference, so a managed mesh with no native
    // object behind it is refused just like null.
    if (target == nullptr)
        Scripting::RaiseNullExceptionObject(mesh);
    RendererFamilySelf<SkinnedMeshRenderer>(self).BakeMesh(*target);
}
float SkinnedMeshRenderer_GetBlendShapeWeight(MonoObject* self, int32_t index) { return RendererFamilySelf<SkinnedMeshRenderer>(self).GetBlendShapeWeight(index); }
void SkinnedMeshRenderer_SetBlendShapeWeight(MonoObject* self, int32_t index, float value)
{
    RendererFamilySelf<SkinnedMeshRenderer>(self).SetBlendShapeWeight(index, value);
}

// --- Renderer ---
MonoObject* Renderer_get_staticBatchRootTransform(MonoObject* self)
{
    return WrapperOf(RendererFamilySelf<Renderer>(self).GetStaticBatchRoot().Dereference());
}
void Renderer_set_staticBatchRootTransform(MonoObject* self, MonoObject* value)
{
    Renderer& renderer = RendererFamilySelf<Renderer>(self);
    renderer.SetStaticBatchRoot(PPtr<Transform>::FromInstanceID(InstanceIDOfArgument<Transform>(value)));
}
int32_t Renderer_get_staticBatchIndex(MonoObject* self) { return RendererFamilySelf<Renderer>(self).GetStaticBatchIndex(); }
void Renderer_SetSubsetIndex(MonoObject* self, int32_t index, int32_t subSetIndexForMaterial)
{
    Renderer& renderer = RendererFamilySelf<Renderer>(self);
    // The slot list grows to reach index but never shrinks. With 2 slots, index 3 gives max(4, 2)
    // = 4 slots, while index 0 leaves 2. It must happen before SetSubsetIndex, which addresses the
    // slot.
    renderer.SetMaterialCount(std::max(index + 1, renderer.GetMaterialCount()));
    renderer.SetSubsetIndex(index, subSetIndexForMaterial);
}
// Batch index 0 is read as "not batched", so a nonzero index is the whole test.
uint8_t Renderer_get_isPartOfStaticBatch(MonoObject* self) { return RendererFamilySelf<Renderer>(self).GetStaticBatchIndex() != 0; }
void Renderer_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f* value)
{
    *value = RendererFamilySelf<Renderer>(self).GetWorldToLocalMatrix();
}
void Renderer_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f* value)
{
    *value = RendererFamilySelf<Renderer>(self).GetLocalToWorldMatrix();
}
uint8_t Renderer_get_enabled(MonoObject* self) { return RendererFamilySelf<Renderer>(self).GetEnabled(); }
void Renderer_set_enabled(MonoObject* self, uint8_t value) { RendererFamilySelf<Renderer>(self).SetEnabled(value != 0); }
int32_t Renderer_get_shadowCastingMode(MonoObject* self) { return RendererFamilySelf<Renderer>(self).GetShadowCastingMode(); }
void Renderer_set_shadowCastingMode(MonoObject* self, int32_t value)
{
    // The mask keeps the two low bits, so the mode is always 0 to 3. Values outside wrap instead
    // of being clamped: 5 becomes 1 and -1 becomes 3.
    RendererFamilySelf<Renderer>(self).SetShadowCastingMode(static_cast<ShadowCastingMode>(value & 3));
}
// Any mode except 0 counts as casting, so modes 2 and 3 also read as true.
uint8_t Renderer_get_castShadows(MonoObject* self) { return RendererFamilySelf<Renderer>(self).GetShadowCastingMode() != 0; }
void Renderer_set_castShadows(MonoObject* self, uint8_t value)
{
    // The boolean form can only express modes 0 and 1. Setting true on a renderer in mode 2 or 3
    // replaces that mode with 1, so writing back what the getter returned is not neutral.
    RendererFamilySelf<Renderer>(self).SetShadowCastingMode(static_cast<ShadowCastingMode>(value ? 1 : 0));
}
uint8_t Renderer_get_receiveShadows(MonoObject* self) { return RendererFamilySelf<Renderer>(self).GetReceiveShadows(); }
void Renderer_set_receiveShadows(MonoObject* self, uint8_t value) { RendererFamilySelf<Renderer>(self).SetReceiveShadows(value != 0); }

MonoObject* Renderer_get_material(MonoObject* self)
{
    Renderer& renderer = RendererFamilySelf<Renderer>(self);
    // This read has a side effect: slot 0 may be switched to the renderer's own copy, after which
    // edits to the shared material no longer reach this renderer. A renderer without slots gives
    // null.
    return renderer.GetMaterialCount() > 0 ? WrapperOf(InstantiatedMaterialOf(renderer, 0)) : nullptr;
}
MonoObject* Renderer_get_sharedMaterial(MonoObject* self)
{
    Renderer& renderer = RendererFamilySelf<Renderer>(self);
    // Hands out the slot's material as it is, without a copy, so a script that changes it changes
    // it for every user of that material. The count is tested first because slot 0 need not exist.
    return renderer.GetMaterialCount() > 0 ? WrapperOf(renderer.GetMaterial(0).Dereference()) : nullptr;
}
// Slot 0 gets the material; a renderer without slots gets one.
void Renderer_set_sharedMaterial(MonoObject* self, MonoObject* value)
{
    Renderer& renderer = RendererFamilySelf<Renderer>(self);
    // Taking the maximum protects further slots: a renderer with 3 slots keeps 3, one with 0 gets
    // 1. The slot has to exist before the store below.
    renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), 1));
    renderer.SetMaterial(PPtr<Material>::FromInstanceID(InstanceIDOfArgument<Material>(value)), 0);
}

MonoArray* Renderer_get_materials(MonoObject* self)
{
    Renderer& renderer = RendererFamilySelf<Renderer>(self);
    // One count serves for both the array size and the loop. That holds because
    // InstantiatedMaterialOf replaces what a slot contains but does not add or remove slots.
    const int count = renderer.GetMaterialCount();
    MonoArray* array = scripting_array_new(GetScriptingClassForClassID(kClassIDMaterial), sizeof(MonoObject*), static_cast<size_t>(count));
    // Each filled slot is switched to the renderer's own copy, so merely reading this property can
    // instantiate every material. An empty slot stays as a null element at its index.
    for (int i = 0; i < count; ++i)
        SetScriptingArrayReference(array, static_cast<size_t>(i), WrapperOf(InstantiatedMaterialOf(renderer, i)));
    return array;
}

MonoArray* Renderer_get_sharedMaterials(MonoObject* self)
{
    Renderer& renderer = RendererFamilySelf<Renderer>(self);
    // The slot list is only read here, through a const reference; no material is instantiated, in
    // contrast to the materials getter.
    const Renderer::MaterialArray& materials = renderer.GetMaterialArray();
    MonoArray* array = scripting_array_new(GetScriptingClassForClassID(kClassIDMaterial), sizeof(MonoObject*), materials.size());
    for (size_t i = 0; i < materials.size(); ++i)
        SetScriptingArrayReference(array, i, WrapperOf(materials[i].Dereference()));
    return array;
}

// A null array is refused before the receiver is looked at.
void Renderer_set_sharedMaterials(MonoObject* self, MonoArray* value)
{
    // Only null is refused. An empty array is valid and leaves the renderer with no material
    // slots.
    if (value == nullptr)
        Scripting::RaiseNullException("material array is null");
    Renderer& renderer = RendererFamilySelf<Renderer>(self);
    const int count = ScriptingArrayLength(value);
    // The slot count follows the array in both directions: a renderer with 4 slots given 2
    // materials ends with 2. It is set before the loop so that each index written below exists.
    renderer.SetMaterialCount(count);
    for (int i = 0; i < count; ++i)
    {
        MonoObject* element = static_cast<MonoObject*>(scripting_array_get_pointer(value, static_cast<size_t>(i)));
        // A null element is stored as an empty reference in its own slot, so the materials after
        // it keep their positions.
        renderer.SetMaterial(PPtr<Material>::FromInstanceID(InstanceIDOfArgument<Material>(element)), i);
    }
}

// The world bounds of the game object's first renderer; zero extents give the all-zero box.
void Renderer_INTERNAL_get_bounds(MonoObject* self, AABB* value)
{
    Renderer& renderer = RendererFamilySelf<Renderer>(self);
    // Only the game object is passed on to the bounds query, so two renderers on one object report
    // the same box. A renderer without a game object answers with a zero-sized box at the origin.
    GameObject* go = renderer.GetGameObjectPtr();
    *value = go != nullptr ? GetRendererWorldAABB(*go) : AABB(Vector3f::zero, Vector3f::zero);
}

// The probes the renderer blends, into a managed List<ReflectionProbeBlendInfo>.
void Renderer_GetClosestReflectionProbesInternal(MonoObject* self, MonoObject* result)
{
    Renderer& renderer = RendererFamilySelf<Renderer>(self);
    if (result == nullptr)
        Scripting::RaiseArgumentNullException("result");
    AABB bounds;
    // Calls the script-facing bounds getter, so the probes are picked with the same box a script
    // would read. That getter resolves the receiver a second time, which changes nothing.
    Renderer_INTERNAL_get_bounds(self, &bounds);
    // The result list is filled in place. The anchor is resolved here and may be null when the
    // renderer has none set.
    FillReflectionProbeBlendList(result, bounds, renderer.GetProbeAnchor().Dereference(), renderer.GetReflectionProbeUsage());
}

int32_t Renderer_get_lightmapIndex(MonoObject* self) { return RendererFamilySelf<Renderer>(self).GetLightmapIndexInt(kStaticLightmap); }
void Renderer_set_lightmapIndex(MonoObject* self, int32_t value) { RendererFamilySelf<Renderer>(self).SetLightmapIndexInt(value, kStaticLightmap); }
// Static and real-time lightmaps share the same native members; the constant alone selects which
// of the two entries is read or written, here and in the scale and offset calls.
int32_t Renderer_get_realtimeLightmapIndex(MonoObject* self) { return RendererFamilySelf<Renderer>(self).GetLightmapIndexInt(kDynamicLightmap); }
void Renderer_set_realtimeLightmapIndex(MonoObject* self, int32_t value)
{
    RendererFamilySelf<Renderer>(self).SetLightmapIndexInt(value, kDynamicLightmap);
}
void Renderer_INTERNAL_get_lightmapScaleOffset(MonoObject* self, Vector4f* value) { *value = RendererFamilySelf<Renderer>(self).GetLightmapST(kStaticLightmap); }

// A statically batched renderer has its scale and offset burnt into the batch: a warning, then stored.
void Renderer_INTERNAL_set_lightmapScaleOffset(MonoObject* self, Vector4f* value)
{
    Renderer& renderer = RendererFamilySelf<Renderer>(self);
    if (renderer.IsPartOfStaticBatch())
        WarningStringObject(Format("The renderer %s is a part of a static batch. Setting the lightmap scale and offset will not affect the "
                                   "rendering. The scale and offset is already burnt into the lightmapping UVs in the static batch.",
                                   renderer.GetName()),
                            &renderer);
    renderer.SetLightmapST(*value, kStaticLightmap);
}
uint8_t Renderer_get_motionVectors(MonoObject* self) { return RendererFamilySelf<Renderer>(self).GetMotionVectors(); }
void Renderer_set_motionVectors(MonoObject* self, uint8_t value) { RendererFamilySelf<Renderer>(self).SetMotionVectors(value != 0); }
void Renderer_INTERNAL_get_realtimeLightmapScaleOffset(MonoObject* self, Vector4f* value)
{
    *value = RendererFamilySelf<Renderer>(self).GetLightmapST(kDynamicLightmap);
}
void Renderer_INTERNAL_set_realtimeLightmapScaleOffset(MonoObject* self, Vector4f* value)
{
    // No batch warning is given here, unlike for the static lightmap's scale and offset.
    RendererFamilySelf<Renderer>(self).SetLightmapST(*value, kDynamicLightmap);
}
uint8_t Renderer_get_isVisible(MonoObject* self) { return RendererFamilySelf<Renderer>(self).IsVisibleInScene(); }
// Collapses the usage to a boolean, so usages 2 and 3 read as true just like 1.
uint8_t Renderer_get_useLightProbes(MonoObject* self) { return RendererFamilySelf<Renderer>(self).GetLightProbeUsage() != 0; }
// True always stores usage 1, so a renderer with usage 2 or 3 loses that setting; lightProbeUsage
// carries the full value.
void Renderer_set_useLightProbes(MonoObject* self, uint8_t value) { RendererFamilySelf<Renderer>(self).SetLightProbeUsage(value ? 1 : 0); }
int32_t Renderer_get_lightProbeUsage(MonoObject* self) { return RendererFamilySelf<Renderer>(self).GetLightProbeUsage(); }
// Only the two low bits are passed on: 3 stays 3, 4 becomes 0 and 7 becomes 3.
void Renderer_set_lightProbeUsage(MonoObject* self, int32_t value) { RendererFamilySelf<Renderer>(self).SetLightProbeUsage(value & 3); }
MonoObject* Renderer_get_lightProbeProxyVolumeOverride(MonoObject* self)
{
    return WrapperOf(RendererFamilySelf<Renderer>(self).GetLightProbeProxyVolumeOverride().Dereference());
}
void Renderer_set_lightProbeProxyVolumeOverride(MonoObject* self, MonoObject* value)
{
    Renderer& renderer = RendererFamilySelf<Renderer>(self);
    renderer.SetLightProbeProxyVolumeOverride(PPtr<GameObject>::FromInstanceID(InstanceIDOfArgument<GameObject>(value)));
}
MonoObject* Renderer_get_probeAnchor(MonoObject* self) { return WrapperOf(RendererFamilySelf<Renderer>(self).GetProbeAnchor().Dereference()); }
void Renderer_set_probeAnchor(MonoObject* self, MonoObject* value)
{
    Renderer& renderer = RendererFamilySelf<Renderer>(self);
    // A null value stores the empty reference, which is how a script removes the anchor.
    renderer.SetProbeAnchor(PPtr<Transform>::FromInstanceID(InstanceIDOfArgument<Transform>(value)));
}
int32_t Renderer_get_reflectionProbeUsage(MonoObject* self) { return RendererFamilySelf<Renderer>(self).GetReflectionProbeUsage(); }
// Limited to 0 to 3 by the same two-bit mask as the light probe usage.
void Renderer_set_reflectionProbeUsage(MonoObject* self, int32_t value) { RendererFamilySelf<Renderer>(self).SetReflectionProbeUsage(value & 3); }

// A block with a sheet is hashed first, then copied in; no block (or an empty handle) clears.
void Renderer_SetPropertyBlock(MonoObject* self, MonoObject* properties)
{
    // A null block and a block without a sheet both mean "remove the custom properties", so this
    // call does not raise for them, whereas GetPropertyBlock does.
    ShaderPropertySheet* sheet = PropertyBlockSheetOrNull(properties);
    if (sheet != nullptr)
    {
        // The hash must match the block's present values at the moment the renderer takes them, so
        // it is computed here after all the setters have run.
        sheet->ComputeHash();
        // The renderer gets its own copy. Later changes to the block have no effect on it until
        // the script calls SetPropertyBlock again.
        RendererFamilySelf<Renderer>(self).CopyCustomPropertiesFrom(*sheet);
    }
    else
        RendererFamilySelf<Renderer>(self).ClearCustomProperties();
}

void Renderer_GetPropertyBlock(MonoObject* self, MonoObject* dest)
{
    ShaderPropertySheet* sheet = PropertyBlockSheetOrNull(dest);
    // The destination is tested before the receiver. A block whose sheet was destroyed raises the
    // same error as a null block.
    if (sheet == nullptr)
        Scripting::RaiseNullException("dest property block is null");
    const Renderer& renderer = RendererFamilySelf<Renderer>(self);
    // The block is overwritten, not merged. A renderer without custom properties empties it, so
    // that values left from an earlier use are not mistaken for the renderer's own.
    if (const ShaderPropertySheet* custom = renderer.GetCustomProperties())
        sheet->CopyFrom(*custom);
    else
        sheet->Clear(true);
}

MonoString* Renderer_get_sortingLayerName(MonoObject* self)
{
    // The name is held in a local so that the characters stay valid while the managed string is
    // built from pointer and length.
    const QorvaStr name = RendererFamilySelf<Renderer>(self).GetSortingLayerName();
    return scripting_string_new_len(name.c_str(), static_cast<uint32_t>(name.size()));
}
void Renderer_set_sortingLayerName(MonoObject* self, MonoString* value)
{
    Renderer& renderer = RendererFamilySelf<Renderer>(self);
    renderer.SetSortingLayerName(Utf8Of(value));
}
int32_t Renderer_get_sortingLayerID(MonoObject* self) { return RendererFamilySelf<Renderer>(self).GetSortingLayerID(); }
void Renderer_set_sortingLayerID(MonoObject* self, int32_t value) { RendererFamilySelf<Renderer>(self).SetSortingLayerID(value); }
int32_t Renderer_get_sortingOrder(MonoObject* self) { return RendererFamilySelf<Renderer>(self).GetSortingOrder(); }
// The order is held in 16 bits, so the useful range is -32768 to 32767. Larger values are cut, not
// clamped: 40000 arrives as -25536.
void Renderer_set_sortingOrder(MonoObject* self, int32_t value) { RendererFamilySelf<Renderer>(self).SetSortingOrder(static_cast<int16_t>(value)); }

// --- Projector: the setters repair their values through the projector's consistency rules ---
float Projector_get_nearClipPlane(MonoObject* self) { return RendererFamilySelf<Projector>(self).GetNearClipPlane(); }
// Because the projector may adjust a value it is given, a script that needs the effective one has
// to read it back after setting it.
void Projector_set_nearClipPlane(MonoObject* self, float value) { RendererFamilySelf<Projector>(self).SetNearClipPlane(value); }
float Projector_get_farClipPlane(MonoObject* self) { return RendererFamilySelf<Projector>(self).GetFarClipPlane(); }
void Projector_set_farClipPlane(MonoObject* self, float value) { RendererFamilySelf<Projector>(self).SetFarClipPlane(value); }
float Projector_get_fieldOfView(MonoObject* self) { return RendererFamilySelf<Projector>(self).GetFieldOfView(); }
void Projector_set_fieldOfView(MonoObject* self, float value) { RendererFamilySelf<Projector>(self).SetFieldOfView(value); }
float Projector_get_aspectRatio(MonoObject* self) { return RendererFamilySelf<Projector>(self).GetAspectRatio(); }
void Projector_set_aspectRatio(MonoObject* self, float value) { RendererFamilySelf<Projector>(self).SetAspectRatio(value); }
uint8_t Projector_get_orthographic(MonoObject* self) { return RendererFamilySelf<Projector>(self).GetOrthographic(); }
void Projector_set_orthographic(MonoObject* self, uint8_t value) { RendererFamilySelf<Projector>(self).SetOrthographic(value != 0); }
float Projector_get_orthographicSize(MonoObject* self) { return RendererFamilySelf<Projector>(self).GetOrthographicSize(); }
void Projector_set_orthographicSize(MonoObject* self, float value) { RendererFamilySelf<Projector>(self).SetOrthographicSize(value); }
int32_t Projector_get_ignoreLayers(MonoObject* self) { return static_cast<int32_t>(RendererFamilySelf<Projector>(self).GetIgnoreLayers()); }
// The mask keeps its bit pattern through the cast: -1 from a script becomes all 32 bits set, and
// the getter turns that back into -1.
void Projector_set_ignoreLayers(MonoObject* self, int32_t value) { RendererFamilySelf<Projector>(self).SetIgnoreLayers(static_cast<uint32_t>(value)); }
MonoObject* Projector_get_material(MonoObject* self) { return WrapperOf(RendererFamilySelf<Projector>(self).GetMaterial()); }
void Projector_set_material(MonoObject* self, MonoObject* value)
{
    Projector& projector = RendererFamilySelf<Projector>(self);
    // Null is passed on as a null material and does not raise.
    projector.SetMaterial(NativeArgumentOf<Material>(value));
}

// --- Skybox ---
MonoObject* Skybox_get_material(MonoObject* self) { return WrapperOf(RendererFamilySelf<Skybox>(self).GetMaterial()); }
void Skybox_set_material(MonoObject* self, MonoObject* value)
{
    Skybox& skybox = RendererFamilySelf<Skybox>(self);
    skybox.SetMaterial(NativeArgumentOf<Material>(value));
}

// --- TrailRenderer ---
float TrailRenderer_get_time(MonoObject* self) { return RendererFamilySelf<TrailRenderer>(self).GetTime(); }
void TrailRenderer_set_time(MonoObject* self, float value) { RendererFamilySelf<TrailRenderer>(self).SetTime(value); }
float TrailRenderer_get_startWidth(MonoObject* self) { return RendererFamilySelf<TrailRenderer>(self).GetStartWidth(); }
void TrailRenderer_set_startWidth(MonoObject* self, float value) { RendererFamilySelf<TrailRenderer>(self).SetStartWidth(value); }
float TrailRenderer_get_endWidth(MonoObject* self) { return RendererFamilySelf<TrailRenderer>(self).GetEndWidth(); }
void TrailRenderer_set_endWidth(MonoObject* self, float value) { RendererFamilySelf<TrailRenderer>(self).SetEndWidth(value); }
uint8_t TrailRenderer_get_autodestruct(MonoObject* self) { return RendererFamilySelf<TrailRenderer>(self).GetAutodestruct(); }
void TrailRenderer_set_autodestruct(MonoObject* self, uint8_t value) { RendererFamilySelf<TrailRenderer>(self).SetAutodestruct(value != 0); }
void TrailRenderer_Clear(MonoObject* self) { RendererFamilySelf<TrailRenderer>(self).Clear(); }

// --- LineRenderer ---
void LineRenderer_INTERNAL_CALL_SetWidth(MonoObject* self, float start, float end) { RendererFamilySelf<LineRenderer>(self).SetWidth(start, end); }
void LineRenderer_INTERNAL_CALL_SetColors(MonoObject* self, ColorRGBAf* start, ColorRGBAf* end)
{
    RendererFamilySelf<LineRenderer>(self).SetColors(*start, *end);
}
void LineRenderer_INTERNAL_CALL_SetVertexCount(MonoObject* self, int32_t count) { RendererFamilySelf<LineRenderer>(self).SetVertexCount(count); }
void LineRenderer_INTERNAL_CALL_SetPosition(MonoObject* self, int32_t index, Vector3f* position)
{
    RendererFamilySelf<LineRenderer>(self).SetPosition(index, *position);
}
// A null array is refused before the receiver is looked at.
void LineRenderer_SetPositions(MonoObject* self, MonoArray* positions)
{
    if (positions == nullptr)
        Scripting::RaiseArgumentException("positions is null");
    // The positions are read straight from the managed array's memory, with no conversion per
    // element, so the managed vector must have the layout of Vector3f: three packed floats. The
    // length comes from the same array, which keeps pointer and count in agreement.
    RendererFamilySelf<LineRenderer>(self).SetPositions(ScriptingArrayData<Vector3f>(positions), ScriptingArrayLength(positions));
}
uint8_t LineRenderer_get_useWorldSpace(MonoObject* self) { return RendererFamilySelf<LineRenderer>(self).GetUseWorldSpace(); }
void LineRenderer_set_useWorldSpace(MonoObject* self, uint8_t value) { RendererFamilySelf<LineRenderer>(self).SetUseWorldSpace(value != 0); }

// --- MeshRenderer ---
MonoObject* MeshRenderer_get_additionalVertexStreams(MonoObject* self)
{
    return WrapperOf(RendererFamilySelf<MeshRenderer>(self).GetAdditionalVertexStreams());
}
void MeshRenderer_set_additionalVertexStreams(MonoObject* self, MonoObject* value)
{
    MeshRenderer& renderer = RendererFamilySelf<MeshRenderer>(self);
    // A null value is passed on as a null mesh, so a script can take the extra streams away again.
    renderer.SetAdditionalVertexStreams(NativeArgumentOf<Mesh>(value));
}

// --- MaterialPropertyBlock ---
void MaterialPropertyBlock_InitBlock(MonoObject* self)
{
    // Runs its work once per block: a second call finds the handle set and keeps the sheet with
    // its values. Without that test the first sheet would be lost without a release. A null block
    // is ignored.
    if (self != nullptr && PropertyBlockHandle(self) == nullptr)
        PropertyBlockHandle(self) = QORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
}

// The handle is cleared before the sheet is released, so a later call raises rather than reading a
// freed sheet.
void MaterialPropertyBlock_DestroyBlock(MonoObject* self)
{
    ShaderPropertySheet* sheet = PropertyBlockSheetOrNull(self);
    // Makes a repeated call harmless: after the first one the handle is null, so nothing is
    // released twice. A block that never had a sheet leaves here too.
    if (sheet == nullptr)
        return;
    PropertyBlockHandle(self) = nullptr;
    sheet->Release();
}

// Like all members that go through PropertyBlockSheet, this raises for a destroyed block; it does
// not report such a block as empty.
uint8_t MaterialPropertyBlock_get_isEmpty(MonoObject* self) { return PropertyBlockSheet(self).IsEmpty(); }
// The last argument holds the property flags: 0 for a plain value, while the colour setter passes
// kShaderPropFlagColor in the same place.
void MaterialPropertyBlock_SetFloat(MonoObject* self, int32_t nameID, float value) { PropertyBlockSheet(self).SetFloat(PropertyName(nameID), value, 0); }
void MaterialPropertyBlock_INTERNAL_CALL_SetVector(MonoObject* self, int32_t nameID, Vector4f* value)
{
    PropertyBlockSheet(self).SetVector(PropertyName(nameID), *value, 0);
}
void MaterialPropertyBlock_INTERNAL_CALL_SetColor(MonoObject* self, int32_t nameID, ColorRGBAf* value)
{
    // A colour is stored as a vector in r, g, b, a order; only the flag tells it from a plain one.
    // The vector getter looks for the same kind of property.
    PropertyBlockSheet(self).SetVector(PropertyName(nameID), Vector4f(value->r, value->g, value->b, value->a), kShaderPropFlagColor);
}
void MaterialPropertyBlock_INTERNAL_CALL_SetMatrix(MonoObject* self, int32_t nameID, Matrix4x4f* value)
{
    PropertyBlockSheet(self).SetMatrix(PropertyName(nameID), *value, 0);
}

// The texture is checked before the block.
void MaterialPropertyBlock_SetTexture(MonoObject* self, int32_t nameID, MonoObject* value)
{
    Texture* texture = NativeArgumentOf<Texture>(value);
    // Null is refused because the id and dimension are read from the texture below. A texture
    // property can therefore not be unset with null; Clear empties the whole block.
    if (texture == nullptr)
        Scripting::RaiseArgumentException("texture is null");
    // The sheet is given the texture's id and dimension, not a pointer, which is why the getter
    // has to look the texture up again.
    PropertyBlockSheet(self).SetTextureProperty(PropertyName(nameID), texture->GetTextureID(), texture->GetDimension());
}

// The buffer's device id (none for a null or released buffer) is taken before the block is looked at.
void MaterialPropertyBlock_SetBuffer(MonoObject* self, int32_t nameID, MonoObject* value)
{
    const ComputeBuffer* buffer = GfxBindingHandles::Get<ComputeBuffer>(value);
    // A default-constructed id stands for "no buffer" and is still written to the sheet, so null
    // is accepted here, unlike in SetTexture.
    const ComputeBufferID id = buffer != nullptr ? buffer->GetBufferID() : ComputeBufferID();
    PropertyBlockSheet(self).SetComputeBuffer(PropertyName(nameID), id);
}

float MaterialPropertyBlock_GetFloat(MonoObject* self, int32_t nameID)
{
    const ShaderPropertySheet& sheet = PropertyBlockSheet(self);
    // The search goes by name and kind together, so a name that was set as a vector is not found
    // as a float.
    const int index = sheet.FindProperty(PropertyName(nameID), kShaderPropFloat);
    // A missing property reads as 0, which a script cannot tell from a stored 0.
    return index >= 0 ? sheet.GetFloat(index) : 0.0f;
}

void MaterialPropertyBlock_INTERNAL_CALL_GetVector(MonoObject* self, int32_t nameID, Vector4f* value)
{
    const ShaderPropertySheet& sheet = PropertyBlockSheet(self);
    const int index = sheet.FindProperty(PropertyName(nameID), kShaderPropVector);
    // A missing vector gives four zeros, so the output is written on both paths.
    if (index < 0)
    {
        *value = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // The sheet returns its vector as a colour type; the components are carried over one to one, r
    // to x through a to w, with no conversion here.
    const ColorRGBAf v = sheet.GetVector(index);
    *value = Vector4f(v.r, v.g, v.b, v.a);
}

void MaterialPropertyBlock_INTERNAL_CALL_GetMatrix(MonoObject* self, int32_t nameID, Matrix4x4f* value)
{
    const ShaderPropertySheet& sheet = PropertyBlockSheet(self);
    const int index = sheet.FindProperty(PropertyName(nameID), kShaderPropMatrix);
    // A missing matrix reads as the identity, not as zeros like the other kinds, so using it as a
    // transform leaves points where they are.
    if (index >= 0)
        *value = sheet.GetMatrix(index);
    else
        value->SetIdentity();
}

MonoObject* MaterialPropertyBlock_GetTexture(MonoObject* self, int32_t nameID)
{
    const ShaderPropertySheet& sheet = PropertyBlockSheet(self);
    const int index = sheet.FindProperty(PropertyName(nameID), kShaderPropTexture);
    if (index < 0)
        return nullptr;
    const TextureID id = sheet.GetTextureSlot(index).textureID;
    // Id 0 means that the property holds no texture and is not looked up. Otherwise the id is
    // turned back into the texture and its wrapper.
    return id != 0 ? WrapperOf(Texture::FindTextureByID(id)) : nullptr;
}

void MaterialPropertyBlock_SetFloatArray(MonoObject* self, int32_t nameID, MonoArray* values)
{
    // The array is checked before the block, so when both are wrong the script sees the array
    // error.
    CheckPropertyArray(values);
    // The 4 is the size of one element in bytes and the last argument counts elements, not bytes:
    // an array of 10 floats covers 40 bytes.
    PropertyBlockSheet(self).SetArray(PropertyName(nameID), kShaderPropFloat, ScriptingArrayData<float>(values), 4, ScriptingArrayLength(values));
}
void MaterialPropertyBlock_SetVectorArray(MonoObject* self, int32_t nameID, MonoArray* values)
{
    CheckPropertyArray(values);
    // One vector is four floats, hence 16 bytes per element; 3 vectors cover 48 bytes. The size
    // must stay in step with the element type named before it.
    PropertyBlockSheet(self).SetArray(PropertyName(nameID), kShaderPropVector, ScriptingArrayData<Vector4f>(values), 16,
                                      ScriptingArrayLength(values));
}
void MaterialPropertyBlock_SetMatrixArray(MonoObject* self, int32_t nameID, MonoArray* values)
{
    CheckPropertyArray(values);
    // One matrix is sixteen floats, hence 64 bytes per element; 2 matrices cover 128 bytes.
    PropertyBlockSheet(self).SetArray(PropertyName(nameID), kShaderPropMatrix, ScriptingArrayData<Matrix4x4f>(values), 64,
                                      ScriptingArrayLength(values));
}
// Empties the sheet but leaves the handle in place, so the block can be filled again at once,
// unlike after DestroyBlock.
void MaterialPropertyBlock_Clear(MonoObject* self) { PropertyBlockSheet(self).Clear(true); }

// --- LightProbes ---
// The scene's probes blended at the position as a renderer's light-probe context blends them
// (baked and real-time coefficients), the search starting from the renderer's last cell; without
// probes, the scene's ambient probe.
void LightProbes_INTERNAL_CALL_GetInterpolatedProbe(Vector3f* position, MonoObject* renderer, SphericalHarmonicsL2* probe)
{
    // Missing addresses end the call silently; past this point the output is written on either
    // path.
    if (position == nullptr || probe == nullptr)
        return;
    LightProbeContext context;
    // The context is local and set up anew for each call, and must be initialised before the
    // interpolation and before its ambient probe is used.
    context.Init();
    const Renderer* native = NativeArgumentOf<Renderer>(renderer);
    // The renderer is optional: without one the hint is -1, meaning no known cell. The renderer is
    // only read, so the cell found here is not remembered in it.
    const int hint = native != nullptr ? native->GetLastLightProbeTetIndex() : -1;
    LightProbeSample sample;
    if (!context.InterpolateProbe(*position, hint, sample))
    {
        *probe = context.ambientProbe;
        return;
    }
    context.EvaluateSH(sample, *probe);
}

MonoArray* LightProbes_get_positions(MonoObject* self)
{
    const LightProbes& probes = RendererFamilySelf<LightProbes>(self);
    const std::vector<Vector3f>& positions = probes.GetData().positions;
    // The script receives a new array filled with the values; changing its elements does not move
    // the probes.
    return ScriptingArrayOfValues(GetCommonScriptingClasses().vector3, positions.data(), positions.size());
}

MonoArray* LightProbes_get_bakedProbes(MonoObject* self)
{
    const LightProbes& probes = RendererFamilySelf<LightProbes>(self);
    const std::vector<SphericalHarmonicsL2>& baked = probes.GetBakedCoefficients();
    // Also a new array, so edited coefficients take effect only when the script assigns the array
    // back through the setter.
    return ScriptingArrayOfValues(GetCommonScriptingClasses().sphericalHarmonicsL2, baked.data(), baked.size());
}

// The length is taken before the receiver is looked at; it must be the probe count.
void LightProbes_set_bakedProbes(MonoObject* self, MonoArray* value)
{
    const int length = ScriptingArrayLength(value);
    LightProbes& probes = RendererFamilySelf<LightProbes>(self);
    // A null array counts as length 0, so it is refused unless there are no probes. The exact
    // match also keeps the store below from reading past the end of the managed array.
    if (length != probes.GetProbeCount())
        Scripting::RaiseArgumentException("Coefficients array must have the same amount of elements as the probe count.");
    // The coefficients are read directly from the managed array, so the managed struct must have
    // the same layout as SphericalHarmonicsL2.
    probes.SetBakedCoefficients(ScriptingArrayData<SphericalHarmonicsL2>(value), length);
}

int32_t LightProbes_get_count(MonoObject* self) { return RendererFamilySelf<LightProbes>(self).GetProbeCount(); }
int32_t LightProbes_get_cellCount(MonoObject* self) { return RendererFamilySelf<LightProbes>(self).GetCellCount(); }
}
