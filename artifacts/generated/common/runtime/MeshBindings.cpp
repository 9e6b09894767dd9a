// Internal calls of QorvaEngine.Mesh: thin checks over the mesh's own editing operations. Every
// count a script passes is checked against the managed array it describes, so no channel, index
// or blend-shape copy reads or writes past an array.

#include "RenderingBindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/ScriptSizes.h"
#include "Foundation/Strings/StringFormat.h"
#include "Meshes/Mesh.h"
#include "Meshes/MeshCombiner.h"
#include "Meshes/MeshScriptingChannels.h"
#include "Mono/EngineScriptingClasses.h"

#include <cstring>

namespace
{
// Raises no error text of its own; it only resolves the receiver. Calls that build native strings
// or vectors use it before creating them, because raising skips the destructors of the frame.
Mesh& MeshSelf(MonoObject* self) { return ReceiverOf<Mesh>(self); }

// A managed array as the mesh's scripting bodies take it (no elements for a null or empty array).
MeshScriptingArray MeshArrayOf(MonoObject* values)
{
    MonoArray* array = reinterpret_cast<MonoArray*>(values);
    MeshScriptingArray out;
    // A null array counts as length 0 here, so the bodies that receive the result see one form of
    // "no elements".
    out.length = scripting_array_length_or_zero(array);
    // Element 0 has an address only in a non-empty array, hence the length test. The element size
    // of 1 has no effect at index 0, so this works for arrays of any element type.
    out.elements = out.length != 0 ? scripting_array_element_address(array, 0, 1) : nullptr;
    return out;
}

// QorvaEngine.CombineInstance as it lies in a managed array.
struct ScriptingCombineInstance
{
    // The mesh arrives as an instance ID and not as an object reference, so Mesh_CombineMeshes has
    // to resolve it. The layout must match the managed struct field by field.
    int32_t meshInstanceID;
    int32_t subMeshIndex;
    Matrix4x4f transform;
};
// Two 4-byte integers and a matrix of sixteen floats: 4 + 4 + 64 = 72. This is also the stride
// used to step through the managed array.
static_assert(sizeof(ScriptingCombineInstance) == 72, "the managed combine instance is 72 bytes");

// Indexed by channel number, so the order matters: channel 0 prints as vertices, 3 as uv and 7 as
// tangents. It is used only for error text.
const char* const kMeshChannelNames[kShaderChannelCount] = {"vertices", "normals", "colors", "uv", "uv2", "uv3", "uv4", "tangents"};

const MeshBlendShapeChannel& MeshBlendShapeOrRaise(const Mesh& mesh, int shape)
{
    // The sign is tested before the cast, since a negative index would become a very large size_t.
    // The reference returned points into the mesh's own blend-shape data and must not be kept
    // across a change to it.
    if (shape < 0 || static_cast<size_t>(shape) >= mesh.GetBlendShapeChannelCount())
        Scripting::RaiseArgumentException("Blend shape index out of range.");
    return mesh.GetBlendShapeData().channels[static_cast<size_t>(shape)];
}

// The element array behind a managed List<T> and its count field.
MonoClassField* MeshListField(MonoObject* list, const char* name)
{
    // The lookup goes by field name on the object's actual class, so an object that is not a List
    // yields null and the callers must test for it.
    return scripting_class_get_field_from_name(scripting_object_get_class(list), name);
}
}  // namespace

extern "C" {
void Mesh_Internal_Create(MonoObject* mono)
{
    // The order matters: the mesh is given its default state, then tied to the managed object, and
    // only then awakened, so that AwakeFromLoad sees a mesh that is both initialized and attached
    // to its wrapper.
    Mesh* mesh = NewObject<Mesh>(kMemBaseObject, kCreateObjectDefault);
    mesh->Reset();
    Scripting::AttachWrapperToObject(mono, mesh);
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

void Mesh_Clear(MonoObject* self, uint8_t keepVertexLayout) { MeshSelf(self).Clear(keepVertexLayout != 0); }
uint8_t Mesh_get_isReadable(MonoObject* self) { return MeshSelf(self).GetIsReadable(); }
// The same test guards RecalculateBounds, RecalculateNormals, MarkDynamic and UploadMeshData
// below.
uint8_t Mesh_get_canAccess(MonoObject* self) { return MeshSelf(self).CanAccessFromScript(); }

void Mesh_PrintErrorCantAccessMesh(MonoObject* self, int32_t channel)
{
    Mesh& mesh = MeshSelf(self);
    // A channel outside the table is reported with an empty name, so the table is not read out of
    // range.
    const char* name = channel >= 0 && channel < kShaderChannelCount ? kMeshChannelNames[channel] : "";
    ErrorStringObject(Format("Not allowed to access %s on mesh '%s'", name, mesh.GetName()), &mesh);
}

void Mesh_PrintErrorCantAccessMeshForIndices(MonoObject* self)
{
    Mesh& mesh = MeshSelf(self);
    ErrorStringObject(Format("Not allowed to access triangles/indices on mesh '%s'", mesh.GetName()), &mesh);
}

// These two name the mesh by instance id only, and raise nothing for a missing one.
void Mesh_PrintErrorBadSubmeshIndexTriangles(MonoObject* self)
{
    ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", NativeObjectOf(self));
}
void Mesh_PrintErrorBadSubmeshIndexIndices(MonoObject* self)
{
    ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", NativeObjectOf(self));
}

// The channel and index copies are the mesh's scripting bodies: they check every count against the
// managed array before anything is read or written.
void Mesh_SetArrayForChannelImpl(MonoObject* self, int32_t channel, int32_t format, int32_t dim, MonoObject* values, int32_t arraySize)
{
    // The receiver is resolved first. Format, dimension and arraySize are passed on as the script
    // gave them, next to the real array length from MeshArrayOf, which is what the body can
    // compare them with.
    Mesh& mesh = MeshSelf(self);
    MeshSetArrayForChannel(mesh, channel, format, dim, MeshArrayOf(values), arraySize, GetManagedMeshScriptingHost());
}

MonoObject* Mesh_GetAllocArrayFromChannelImpl(MonoObject* self, int32_t channel, int32_t format, int32_t dim)
{
    const Mesh& mesh = MeshSelf(self);
    // Unlike Mesh_GetArrayFromChannelImpl, which fills an array the script supplies, this one
    // returns an array made by the body.
    return static_cast<MonoObject*>(MeshGetAllocArrayFromChannel(mesh, channel, format, dim, GetManagedMeshScriptingHost()));
}

void Mesh_GetArrayFromChannelImpl(MonoObject* self, int32_t channel, int32_t format, int32_t dim, MonoObject* values)
{
    const Mesh& mesh = MeshSelf(self);
    MeshGetArrayFromChannel(mesh, channel, format, dim, MeshArrayOf(values), GetManagedMeshScriptingHost());
}

// Channel -1 answers false through the short circuit, before the receiver is resolved, so that
// case does not depend on the mesh at all.
uint8_t Mesh_HasChannel(MonoObject* self, int32_t channel) { return channel != -1 && MeshSelf(self).HasChannel(channel); }

// Sets a list's count; the count must fit the list's element array.
void Mesh_ResizeList(MonoObject* list, int32_t size)
{
    if (list == nullptr)
        Scripting::RaiseArgumentNullException("list");
    // Both private fields are needed, one to learn the capacity and one to write the count, so the
    // call refuses a list that lacks either.
    MonoClassField* items = MeshListField(list, "_items");
    MonoClassField* count = MeshListField(list, "_size");
    if (items == nullptr || count == nullptr)
        Scripting::RaiseArgumentException("The list is not a System.Collections.Generic.List");
    MonoArray* array = nullptr;
    mono_field_get_value(list, items, &array);
    // The limit is the capacity and not the current count: with an element array of 8, a size of 8
    // is accepted and 9 raises. A list whose element array is null can only be set to 0.
    if (size < 0 || size > scripting_array_length_or_zero(array))
        Scripting::RaiseArgumentException("The list cannot hold %d elements", size);
    // An integer field takes the address of the value. Only the count changes: elements are
    // neither cleared nor moved, so growing the list exposes whatever its array already holds.
    mono_field_set_value(list, count, &size);
}

MonoObject* Mesh_ExtractArrayFromList(MonoObject* list)
{
    // A null list or an object without the field gives null here, where Mesh_ResizeList raises.
    if (list == nullptr)
        return nullptr;
    MonoClassField* items = MeshListField(list, "_items");
    if (items == nullptr)
        return nullptr;
    MonoObject* array = nullptr;
    mono_field_get_value(list, items, &array);
    // This is the list's own storage and not a copy. Its length is the capacity, which may exceed
    // the number of elements in use, so callers need the list's count as well.
    return array;
}

MonoArray* Mesh_GetTrianglesImpl(MonoObject* self, int32_t submesh)
{
    const Mesh& mesh = MeshSelf(self);
    return static_cast<MonoArray*>(MeshGetTrianglesArray(mesh, submesh, GetManagedMeshScriptingHost()));
}

MonoArray* Mesh_GetIndicesImpl(MonoObject* self, int32_t submesh)
{
    const Mesh& mesh = MeshSelf(self);
    return static_cast<MonoArray*>(MeshGetIndicesArray(mesh, submesh, GetManagedMeshScriptingHost()));
}

uint8_t Mesh_SetIndicesImpl(MonoObject* self, int32_t submesh, int32_t topology, MonoObject* indices, int32_t arraySize,
                            uint8_t calculateBounds)
{
    Mesh& mesh = MeshSelf(self);
    // Shares its body with Mesh_SetTrianglesImpl; the only difference is that the topology comes
    // from the script here and is fixed to triangles there.
    return MeshSetTrianglesOrIndices(mesh, submesh, static_cast<GfxPrimitiveType>(topology), MeshArrayOf(indices), arraySize,
                                     calculateBounds != 0, GetManagedMeshScriptingHost());
}

uint8_t Mesh_SetTrianglesImpl(MonoObject* self, int32_t submesh, MonoObject* triangles, int32_t arraySize, uint8_t calculateBounds)
{
    Mesh& mesh = MeshSelf(self);
    return MeshSetTrianglesOrIndices(mesh, submesh, kPrimitiveTriangles, MeshArrayOf(triangles), arraySize, calculateBounds != 0,
                                     GetManagedMeshScriptingHost());
}

int32_t Mesh_get_blendShapeCount(MonoObject* self) { return static_cast<int32_t>(MeshSelf(self).GetBlendShapeChannelCount()); }
void Mesh_ClearBlendShapes(MonoObject* self)
{
    Mesh& mesh = MeshSelf(self);
    // Goes through the write accessor, unlike the readers below, which use GetBlendShapeData.
    mesh.GetWriteBlendShapeDataInternal().Clear();
}

MonoString* Mesh_GetBlendShapeName(MonoObject* self, int32_t shapeIndex)
{
    const MeshBlendShapeChannel& channel = MeshBlendShapeOrRaise(MeshSelf(self), shapeIndex);
    // The length is passed explicitly, so the managed string is built from the stored size and not
    // by searching for a terminator.
    return scripting_string_new_len(channel.name.c_str(), static_cast<uint32_t>(channel.name.size()));
}

// The shape index is checked by the helper, so an index out of range raises instead of answering
// 0.
int32_t Mesh_GetBlendShapeFrameCount(MonoObject* self, int32_t shapeIndex) { return MeshBlendShapeOrRaise(MeshSelf(self), shapeIndex).frameCount; }

float Mesh_GetBlendShapeFrameWeight(MonoObject* self, int32_t shapeIndex, int32_t frameIndex)
{
    Mesh& mesh = MeshSelf(self);
    const MeshBlendShapeChannel& channel = MeshBlendShapeOrRaise(mesh, shapeIndex);
    // The limit is this shape's own frame count. Without it, a frame index that is too large could
    // land on the weight of another shape.
    if (frameIndex < 0 || frameIndex >= channel.frameCount)
        Scripting::RaiseArgumentException("Blend shape frame index out of range.");
    // Weights of all shapes lie in one flat array, and channel.frameIndex is where this shape
    // starts. With a start of 3 and two frames, frame 1 reads fullWeights[4].
    return mesh.GetBlendShapeData().fullWeights[static_cast<size_t>(channel.frameIndex + frameIndex)];
}

void Mesh_GetBlendShapeFrameVertices(MonoObject* self, int32_t shapeIndex, int32_t frameIndex, MonoArray* deltaVertices,
                                     MonoArray* deltaNormals, MonoArray* deltaTangents)
{
    Mesh& mesh = MeshSelf(self);
    const char* error = nullptr;
    // Each array is passed together with its length so that the mesh can check it before copying.
    // A refusal returns false and leaves its reason in error, which becomes the exception text.
    if (!mesh.GetBlendShapeFrameVertices(shapeIndex, frameIndex, ScriptingArrayData<Vector3f>(deltaVertices), ScriptingArrayLength(deltaVertices),
                                         ScriptingArrayData<Vector3f>(deltaNormals), ScriptingArrayLength(deltaNormals),
                                         ScriptingArrayData<Vector3f>(deltaTangents), ScriptingArrayLength(deltaTangents), &error))
        Scripting::RaiseArgumentException("%s", error);
}

void Mesh_AddBlendShapeFrame(MonoObject* self, MonoString* shapeName, float frameWeight, MonoArray* deltaVertices, MonoArray* deltaNormals,
                             MonoArray* deltaTangents)
{
    Mesh& mesh = MeshSelf(self);
    const int64_t n = mesh.GetVertexCount();
    // The vertex deltas are required: a null array counts as length 0 and so matches only a mesh
    // without vertices. Normals and tangents may be null, but when given they need one entry per
    // vertex too.
    if (scripting_array_length_or_zero(deltaVertices) != n || (deltaNormals != nullptr && scripting_array_length(deltaNormals) != n) ||
        (deltaTangents != nullptr && scripting_array_length(deltaTangents) != n))
        Scripting::RaiseArgumentException("AddBlendShape() input arrays size must match mesh vertex count");
    const char* error = nullptr;
    // Declared outside the block below so that the result outlives the name string. The string is
    // destroyed when the block ends, before the raise, which would otherwise skip its destructor.
    bool added;
    {
        const QorvaStr name = Utf8Of(shapeName);
        added = mesh.AddBlendShapeFrame(name.c_str(), frameWeight, ScriptingArrayData<Vector3f>(deltaVertices),
                                        ScriptingArrayData<Vector3f>(deltaNormals), ScriptingArrayData<Vector3f>(deltaTangents),
                                        static_cast<size_t>(n), &error);
    }
    // The message is raised only now, with error still pointing at the text the mesh supplied.
    if (!added)
        Scripting::RaiseArgumentException("%s", error);
}

int32_t Mesh_GetBlendShapeIndex(MonoObject* self, MonoString* blendShapeName)
{
    Mesh& mesh = MeshSelf(self);
    const QorvaStr name = Utf8Of(blendShapeName);
    const auto& channels = mesh.GetBlendShapeData().channels;
    // A linear search with exact comparison. If two shapes share a name, the lower index wins; -1
    // means that no shape matched.
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

void Mesh_INTERNAL_get_bounds(MonoObject* self, AABB* value) { *value = MeshSelf(self).GetLocalAABB(); }
void Mesh_INTERNAL_set_bounds(MonoObject* self, AABB* value) { MeshSelf(self).SetBounds(*value); }

void Mesh_RecalculateBounds(MonoObject* self)
{
    Mesh& mesh = MeshSelf(self);
    // An inaccessible mesh is logged and its bounds stay as they were; no exception reaches the
    // script.
    if (mesh.CanAccessFromScript())
        mesh.RecalculateBounds();
    else
        ErrorStringObject(Format("Not allowed to call RecalculateBounds() on mesh '%s'", mesh.GetName()), &mesh);
}

void Mesh_RecalculateNormals(MonoObject* self)
{
    Mesh& mesh = MeshSelf(self);
    if (mesh.CanAccessFromScript())
        mesh.RecalculateNormals();
    else
        ErrorStringObject(Format("Not allowed to call RecalculateNormals() on mesh '%s'", mesh.GetName()), &mesh);
}

int32_t Mesh_GetTopology(MonoObject* self, int32_t submesh)
{
    Mesh& mesh = MeshSelf(self);
    // The unsigned cast lets one comparison refuse negative indices as well: -1 becomes
    // 4294967295. The check has to come before GetSubMeshFast, which is given the index directly.
    if (static_cast<uint32_t>(submesh) >= mesh.GetSubMeshCount())
    {
        ErrorStringObject("Failed getting topology. Submesh index is out of bounds.", &mesh);
        // The failure value is 0, which the caller cannot tell from a topology of 0 except by the
        // logged error.
        return 0;
    }
    return mesh.GetSubMeshFast(static_cast<size_t>(submesh)).topology;
}

int32_t Mesh_get_vertexCount(MonoObject* self) { return static_cast<int32_t>(MeshSelf(self).GetVertexCount()); }
int32_t Mesh_get_subMeshCount(MonoObject* self) { return static_cast<int32_t>(MeshSelf(self).GetSubMeshCount()); }

// A negative count is refused before the mesh is looked at.
void Mesh_set_subMeshCount(MonoObject* self, int32_t value)
{
    if (value < 0)
    {
        ErrorString("subMeshCount can't be set to negative value");
        return;
    }
    Mesh& mesh = MeshSelf(self);
    // Judges the count together with the size of a SubMesh before the mesh is resized. On refusal
    // the call ends here and the sub-meshes stay unchanged.
    if (!CheckScriptCount(value, sizeof(SubMesh), "Mesh.subMeshCount", mesh.GetInstanceID()))
        return;
    mesh.SetSubMeshCount(static_cast<size_t>(value), true);
}

MonoArray* Mesh_get_boneWeights(MonoObject* self)
{
    const Mesh& mesh = MeshSelf(self);
    // The element count is taken from the skin while the data comes from GetBoneWeights, so the
    // two must describe the same influences.
    return ScriptingArrayOfValues(GetCommonScriptingClasses().boneWeight, mesh.GetBoneWeights(), mesh.GetSkin().size());
}

void Mesh_set_boneWeights(MonoObject* self, MonoArray* value)
{
    // The managed elements are read directly as BoneInfluence, so both layouts have to agree. The
    // count comes from the array itself and not from the script.
    MeshSelf(self).SetBoneWeights(ScriptingArrayData<BoneInfluence>(value), static_cast<size_t>(ScriptingArrayLength(value)));
}

MonoArray* Mesh_get_bindposes(MonoObject* self)
{
    const Mesh& mesh = MeshSelf(self);
    // Data and count come from the mesh as a pair, and the result is a new managed array, so
    // editing it does not change the mesh until it is set again.
    return ScriptingArrayOfValues(GetCommonScriptingClasses().matrix4x4, mesh.GetBindposes(), mesh.GetBindposeCount());
}

void Mesh_set_bindposes(MonoObject* self, MonoArray* value)
{
    MeshSelf(self).SetBindposes(ScriptingArrayData<Matrix4x4f>(value), static_cast<size_t>(ScriptingArrayLength(value)));
}

void Mesh_MarkDynamic(MonoObject* self)
{
    Mesh& mesh = MeshSelf(self);
    // Without access the request is dropped silently, unlike the recalculation calls, which log an
    // error.
    if (mesh.CanAccessFromScript())
        mesh.MarkDynamic();
}

void Mesh_UploadMeshData(MonoObject* self, uint8_t markNoLogerReadable)
{
    Mesh& mesh = MeshSelf(self);
    // Follows the same silent rule as Mesh_MarkDynamic. The flag is passed on as a bool, so any
    // nonzero byte counts as true.
    if (mesh.CanAccessFromScript())
        mesh.UploadMeshData(markNoLogerReadable != 0);
}

// One combine entry per managed element (mesh by instance id, sub-mesh, transform; the rest at its
// defaults); the combiner checks them and logs its own refusals.
void Mesh_CombineMeshes(MonoObject* self, MonoArray* combine, uint8_t mergeSubMeshes, uint8_t useMatrices)
{
    // The target is resolved before the instance list is allocated, so a raise for a bad receiver
    // leaves no vector behind.
    Mesh& mesh = MeshSelf(self);
    const int count = ScriptingArrayLength(combine);
    CombineInstances instances(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const auto* element = static_cast<const ScriptingCombineInstance*>(scripting_array_element_address(combine, i, sizeof(ScriptingCombineInstance)));
        CombineInstance& instance = instances[static_cast<size_t>(i)];
        // The ID may not resolve to a mesh; the result is stored unchecked, because the combiner
        // is the one that judges entries. Entries are not skipped, so positions stay equal to
        // those in the managed array.
        instance.mesh = PPtr<Mesh>::FromInstanceID(element->meshInstanceID).Dereference();
        instance.subMeshIndex = element->subMeshIndex;
        instance.transform = element->transform;
    }
    // Called once with the complete list, after which the native copies are no longer needed. The
    // combiner writes into the receiver.
    CombineMeshes(instances, mesh, mergeSubMeshes != 0, useMatrices != 0);
}
}
