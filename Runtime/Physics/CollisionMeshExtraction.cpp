/*
 * Gathers a mesh's positions and all its sub-meshes' triangles for cooking, checking them in
 * stages. ExtractCollisionTriangles looks at the vertex count and readability, then for non-finite
 * positions, then at each sub-mesh's indices and topology, then at the index range, and welds only
 * once all of that passes. The first failure ends the call with false, and Refuse logs it with the
 * mesh's description joined on. An empty mesh is the exception: it returns false without a log
 * entry.
 */
#include "Physics/CollisionMeshExtraction.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/WeldVertexArray.h"
#include "Math/Geometry/Stripifier.h"
#include "Meshes/Mesh.h"

#include <cmath>

namespace
{
const char* TopologyName(int topology)
{
    switch (topology)
    {
        case 0: return "Triangles";
        case 1: return "TriangleStrip";
        case 2: return "Quads";
        case 3: return "Lines";
        case 4: return "LineStrip";
        case 5: return "Points";
        default: return "Unknown type";
    }
}

// The entry carries the mesh's own instance ID, while the hierarchy path in the text is that of
// the mesh's owner.
void Refuse(Mesh& mesh, const QorvaStr& text)
{
    const QorvaStr message = text + " " + DescribeMesh(mesh);
    DebugStringToFile(message.c_str(), 0, "", __LINE__, kLogModeError, mesh.GetInstanceID());
}
}  // namespace

QorvaStr DescribeMeshAssetPath(Mesh* mesh) { return mesh != nullptr ? QorvaStr("Mesh asset path \"\"") : QorvaStr(); }

QorvaStr DescribeMesh(Mesh& mesh)
{
    Object* owner = PPtr<Object>::FromInstanceID(mesh.GetOwnerInstanceID());
    return GetSceneHierarchyPathMessage(owner) + ", " + DescribeMeshAssetPath(&mesh) + " Mesh name \"" + mesh.GetName() + "\"";
}

// On false the output arrays may already hold partial data, so use them only after true. remap is
// not touched before the weld.
bool ExtractCollisionTriangles(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& triangles, dynamic_array<uint16_t>& remap)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (!mesh.GetIsReadable())
    {
        Refuse(mesh, "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }
    vertices.resize_uninitialized(vertexCount);
    mesh.ExtractVertexArray(vertices.data());
    // One NaN or infinite component is enough to refuse the whole mesh; the message names the
    // first such vertex.
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector3f& v = vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        {
            Refuse(mesh, Format("Failed extracting collision mesh because vertex at index %i contains a non-finite value (%f, %f, %f).", (int)i,
                                v.x, v.y, v.z));
            return false;
        }
    }
    triangles.clear_dealloc();
    for (size_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
    {
        const uint16_t* indices = mesh.GetSubMeshBuffer16(subMesh);
        const uint32_t count = mesh.GetSubMesh(subMesh).indexCount;
        if (indices == nullptr || count == 0)
        {
            Refuse(mesh, Format("Failed getting triangles. Submesh %u has no indices.", (unsigned)subMesh));
            return false;
        }
        const int topology = mesh.GetSubMesh(subMesh).topology;
        // Each sub-mesh is appended at the current end: after a first one of 12 indices, the next
        // starts writing at 12.
        const size_t at = triangles.size();
        if (topology == 0)
        {
            triangles.resize_uninitialized(at + count);
            std::copy(indices, indices + count, triangles.data() + at);
        }
        else if (topology == 1)
        {
            // A strip of n indices yields at most n - 2 triangles, so 5 indices need room for up
            // to 9 entries. The buffer is sized before the strip is unrolled into it, so both
            // calls must get the same indices.
            triangles.resize_uninitialized(at + 3 * CountTrianglesInStrip(indices, count));
            DestripifyToBuffer(indices, count, triangles.data() + at);
        }
        else
        {
            QorvaStr text = Format("Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please use either \"%s\" or \"%s\".",
                                   (unsigned)subMesh, TopologyName(topology), "TriangleStrip", "Triangles");
            if (topology == 2)
                text += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
            Refuse(mesh, text);
            return false;
        }
    }
    // An index past the vertices would reach outside them when welding and cooking.
    for (size_t i = 0; i < triangles.size(); ++i)
        if (triangles[i] >= vertexCount)
        {
            Refuse(mesh, Format("Failed extracting collision mesh because index %u at position %u is not below the vertex count %u.",
                                (unsigned)triangles[i], (unsigned)i, (unsigned)vertexCount));
            return false;
        }
    // Welding comes last because it can shorten the vertex array, while the index check above is
    // against the count before the weld.
    WeldVertexArray(vertices, triangles, remap);
    return true;
}
