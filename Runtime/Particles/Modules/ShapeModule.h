#pragma once
// Where a new particle starts and where it heads: a point and a direction sampled from a sphere,
// hemisphere, cone, box, circle, edge or mesh, in the emitter's space.

#include "Foundation/Random/Rand.h"
#include "Math/Geometry/AABB.h"
#include "Math/Matrix4x4.h"
#include "Meshes/Mesh.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/ParticleModule.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Serialization/TransferPPtr.h"

struct ParticleSystemState;

enum ShapeType
{
    kShapeSphere, kShapeSphereShell, kShapeHemisphere, kShapeHemisphereShell, kShapeCone, kShapeBox, kShapeMesh, kShapeConeShell,
    kShapeConeVolume, kShapeConeVolumeShell, kShapeCircle, kShapeCircleEdge, kShapeEdge, kShapeMeshRenderer, kShapeSkinnedMeshRenderer,
    kShapeTypeCount
};

// One triangle a mesh shape emits from: its sub-mesh's material colour (or white), its area and
// its three vertex indices.
struct EmissionTriangle
{
    ColorRGBA32 color;
    float area;
    uint16_t index0, index1, index2;
};

struct SkinMeshInfo;

// A skin description of the renderer's current bone pose for reading vertices on the CPU: every
// matrix is `root` × bone pose × bind pose (vertices come out in the space `root` maps the world
// to). Null when the renderer has no bone transforms, its mesh no bone weights, or the weights
// name bones the renderer does not have. Freed with SkinMeshInfo::Release.
SkinMeshInfo* PrepareSkinCustom(SkinnedMeshRenderer& renderer, const Matrix4x4f& root);

// (1 − u)·e − u·e per axis from three draws, z first. Inline: the legacy animator calls it for
// every particle of every step.
inline Vector3f RandomPointInsideCube(Rand& rand, const Vector3f& e)
{
    const float u1 = rand.GetFloat();
    const float z = (1.0f - u1) * e.z - u1 * e.z;
    const float u2 = rand.GetFloat();
    const float y = (1.0f - u2) * e.y - u2 * e.y;
    const float u3 = rand.GetFloat();
    const float x = (1.0f - u3) * e.x - u3 * e.x;
    return Vector3f(x, y, z);
}

class ShapeModule : public ParticleModule
{
public:
    ShapeModule();
    ~ShapeModule() override;
    ShapeModule(const ShapeModule&) = delete;
    ShapeModule& operator=(const ShapeModule&) = delete;
    // The settings (a reset assigns a default module); the geometry is resolved again.
    ShapeModule& operator=(ShapeModule&& other);
    void CheckConsistency();
    // Main thread, before a step: resolves the mesh source (a mesh, a MeshRenderer's mesh and
    // materials, or a SkinnedMeshRenderer's mesh and materials) and rebuilds the emission triangles
    // when the source's geometry changed; a skinned source takes its bones' current pose, its
    // vertices brought into the system's space by `worldToLocal`.
    void AcquireMeshData(const Matrix4x4f& worldToLocal = Matrix4x4f::identity);
    // Forgets the source's geometry (when the system goes away).
    void ReleaseMeshData();
    // The area-sorted emission triangles of a mesh's data; `renderer` gives the sub-meshes'
    // material colours. False, with no triangles, when the mesh is no source (positions not three
    // floats, no readable vertices, a sub-mesh without 16-bit indices or of another topology).
    bool BuildEmissionTriangles(const SharedMeshData& data, Renderer* renderer);
    const dynamic_array<EmissionTriangle>& GetEmissionTriangles() const { return triangles; }
    float GetTotalArea() const { return totalArea; }
    // One mesh sample by the placement mode (the step reads the geometry taken before it).
    void SampleMesh(Vector3f& position, Vector3f& normal, ColorRGBA32& color, bool& hasColor);
    void ResetSeed(uint32_t seed) { random.SetSeed(seed); }

    // Places the particles from `first` to the end of the buffer.
    void Emit(const ParticleSystemState& state, ParticleBuffer& buffer, const Matrix4x4f& emitterMatrix, size_t first, bool setAxisOfRotation);
    // Widens the bounds by the shape, scaled, and by the travel along the shape's directions.
    void AddToBounds(MinMaxAABB& bounds, const Vector3f& scale, float travelLow, float travelHigh) const;
    bool IsMeshType() const { return type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer; }

    static const char* GetTypeString() { return "ShapeModule"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        TransferEnabled(transfer);
        transfer.Transfer(type, "type");
        transfer.Transfer(radius, "radius");
        transfer.Transfer(angle, "angle");
        transfer.Transfer(length, "length");
        transfer.Transfer(boxX, "boxX");
        transfer.Transfer(boxY, "boxY");
        transfer.Transfer(boxZ, "boxZ");
        transfer.Transfer(arc, "arc");
        transfer.Transfer(placementMode, "placementMode");
        transfer.Transfer(m_Mesh, "m_Mesh");
        transfer.Transfer(m_MeshRenderer, "m_MeshRenderer");
        transfer.Transfer(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer");
        transfer.Transfer(m_MeshMaterialIndex, "m_MeshMaterialIndex");
        transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
        transfer.Transfer(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
        transfer.Transfer(m_UseMeshColors, "m_UseMeshColors");
        transfer.Transfer(randomDirection, "randomDirection");
        transfer.Align();
        if (transfer.IsOldVersion(1) && type == kShapeCone)
            randomDirection = true;
    }

    int32_t type;
    float radius, angle, length, boxX, boxY, boxZ, arc;
    int32_t placementMode;
    PPtr<Mesh> m_Mesh;
    PPtr<MeshRenderer> m_MeshRenderer;
    PPtr<SkinnedMeshRenderer> m_SkinnedMeshRenderer;
    int32_t m_MeshMaterialIndex;
    float m_MeshNormalOffset;
    AABB meshBounds;
    Rand random;
    bool randomDirection;
    bool m_UseMeshMaterialIndex;
    bool m_UseMeshColors;

private:
    Vector3f SkinnedPosition(uint32_t vertex, const Vector3f& p) const;
    Vector3f SkinnedNormal(uint32_t vertex, const Vector3f& n) const;

    dynamic_array<EmissionTriangle> triangles;
    // The skinned source's pose of this step (bone matrices and influences), or null.
    SkinMeshInfo* skinInfo = nullptr;
    float totalArea = 0.0f;
    // The geometry the triangles were built from, held by a reference.
    SharedMeshData* meshData = nullptr;
};
