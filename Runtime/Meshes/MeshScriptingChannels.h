#pragma once

// The native bodies behind the managed Mesh class's generic channel and index calls. The generated
// bindings unwrap the managed objects and arrays and pass them here with the scripting host,
// through which a body raises its managed exceptions and makes the arrays it returns.

#include "GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class Mesh;

// The element types of the arrays the bodies make.
enum MeshScriptingElement
{
    kMeshScriptingInt32,
    kMeshScriptingVector2,
    kMeshScriptingVector3,
    kMeshScriptingVector4,
    kMeshScriptingColor,    // four floats
    kMeshScriptingColor32   // four bytes
};

class MeshScriptingHost
{
public:
    virtual ~MeshScriptingHost() {}
    // Raises a managed argument exception with the message; the runtime's never returns (a body
    // returns at once after calling it in any case).
    virtual void RaiseArgumentException(const char* message) = 0;
    // A new managed array of count elements; *elements receives its first element (null when the
    // array could not be made).
    virtual void* NewArray(MeshScriptingElement element, size_t count, void** elements) = 0;
};

// The host over the managed runtime (argument exceptions and arrays of the engine's classes).
MeshScriptingHost& GetManagedMeshScriptingHost();

// A managed array as the bodies see it: its elements and its length.
struct MeshScriptingArray
{
    void* elements = nullptr;  // null for a null managed array
    int64_t length = 0;
};

// Mesh.SetArrayForChannelImpl: count elements of the array into the channel (positions, normals,
// colours as Color32 when format is non-zero else Color, texture coordinates 3 to 6 with the
// dimension, tangents). The count is checked against the array's length first.
void MeshSetArrayForChannel(Mesh& mesh, int channel, int format, int dimension, const MeshScriptingArray& values,
                            int64_t count, MeshScriptingHost& host);
// Mesh.GetArrayFromChannelImpl: the mesh's vertex count of elements into the array, which must
// hold them.
void MeshGetArrayFromChannel(const Mesh& mesh, int channel, int format, int dimension, const MeshScriptingArray& values,
                             MeshScriptingHost& host);
// Mesh.GetAllocArrayFromChannelImpl: a new array of the mesh's vertex count, filled; null for a
// dimension other than 2, 3 or 4.
void* MeshGetAllocArrayFromChannel(const Mesh& mesh, int channel, int format, int dimension, MeshScriptingHost& host);
// Mesh.GetTrianglesImpl (-1: every sub-mesh) and Mesh.GetIndicesImpl as new int arrays.
void* MeshGetTrianglesArray(const Mesh& mesh, int subMesh, MeshScriptingHost& host);
void* MeshGetIndicesArray(const Mesh& mesh, int subMesh, MeshScriptingHost& host);
// Mesh.SetTrianglesImpl / SetIndicesImpl: sub-mesh -1 makes the mesh a one-sub-mesh mesh first.
bool MeshSetTrianglesOrIndices(Mesh& mesh, int subMesh, GfxPrimitiveType topology, const MeshScriptingArray& indices,
                               int64_t count, bool calculateBounds, MeshScriptingHost& host);
