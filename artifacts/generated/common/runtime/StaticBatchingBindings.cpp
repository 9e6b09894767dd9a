// Internal calls of QorvaEngine.StaticBatchingUtility: the two halves of static batching, the
// vertices of all meshes into one new mesh and then the renderers' sub-meshes into it (the managed
// side groups the renderers and assigns the sub-meshes).

#include "RenderingBindingSupport.h"

#include "Meshes/Mesh.h"
#include "Meshes/MeshCombiner.h"

#include <vector>

namespace
{
// QorvaEngine.MeshSubsetCombineUtility.MeshInstance as it lies in a managed array.
struct ScriptingStaticMeshInstance
{
    int32_t meshInstanceID;
    int32_t rendererInstanceID;
    int32_t additionalVertexStreamsMeshInstanceID;
    Matrix4x4f transform;
    Vector4f lightmapScaleOffset;
    Vector4f realtimeLightmapScaleOffset;
};
static_assert(sizeof(ScriptingStaticMeshInstance) == 108, "the managed mesh instance is 108 bytes");

// QorvaEngine.MeshSubsetCombineUtility.SubMeshInstance.
struct ScriptingStaticSubMeshInstance
{
    int32_t meshInstanceID;
    int32_t vertexOffset;
    int32_t gameObjectInstanceID;
    int32_t subMeshIndex;
    Matrix4x4f transform;
};
static_assert(sizeof(ScriptingStaticSubMeshInstance) == 80, "the managed sub-mesh instance is 80 bytes");

template<class T>
const T& StaticBatchElement(MonoArray* array, int index)
{
    return *static_cast<const T*>(scripting_array_element_address(array, static_cast<size_t>(index), sizeof(T)));
}

Mesh* StaticBatchMesh(int instanceID) { return PPtr<Mesh>::FromInstanceID(instanceID).Dereference(); }
}  // namespace

extern "C" {
MonoObject* StaticBatchingUtility_InternalCombineVertices(MonoArray* meshes, MonoString* meshName)
{
    const int count = ScriptingArrayLength(meshes);
    CombineInstances instances(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const auto& element = StaticBatchElement<ScriptingStaticMeshInstance>(meshes, i);
        CombineInstance& instance = instances[static_cast<size_t>(i)];
        instance.mesh = StaticBatchMesh(element.meshInstanceID);
        instance.streamMesh = StaticBatchMesh(element.additionalVertexStreamsMeshInstanceID);
        instance.subMeshIndex = 0;
        instance.transform = element.transform;
        instance.lightmapScaleOffset = element.lightmapScaleOffset;
        instance.realtimeLightmapScaleOffset = element.realtimeLightmapScaleOffset;
    }
    Mesh* mesh = NewObject<Mesh>(kMemBaseObject, kCreateObjectDefault);
    mesh->Reset();
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    const QorvaStr name = Utf8Of(meshName);
    CombineMeshVertices(instances, name.c_str(), *mesh, true);
    return WrapperOf(mesh);
}

// Every renderer's sub-meshes at its vertices' offset in the combined mesh; the combined mesh then
// keeps its indices but is no longer readable from scripts.
void StaticBatchingUtility_InternalCombineIndices(MonoArray* submeshes, MonoObject* combinedMesh)
{
    // Without a combined mesh there is nothing to write into: refused before anything is read.
    Mesh* mesh = NativeArgumentOf<Mesh>(combinedMesh);
    if (mesh == nullptr)
        Scripting::RaiseArgumentException("The combined mesh is null or destroyed.");
    const int count = ScriptingArrayLength(submeshes);
    CombineInstances instances(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const auto& element = StaticBatchElement<ScriptingStaticSubMeshInstance>(submeshes, i);
        CombineInstance& instance = instances[static_cast<size_t>(i)];
        instance.mesh = StaticBatchMesh(element.meshInstanceID);
        instance.vertexOffset = element.vertexOffset;
        instance.subMeshIndex = element.subMeshIndex;
        instance.transform = element.transform;
    }
    CombineMeshIndices(instances, *mesh, false, true);
    mesh->SetIsReadable(false);
    mesh->SetKeepIndices(true);
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
}
}
