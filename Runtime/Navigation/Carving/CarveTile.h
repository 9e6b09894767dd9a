#pragma once
// Carving: standing obstacles cut their footprint, grown by the agent radius, out of a baked tile.
// `CarveTile` is a pure function of its arguments (no global state, no lock), so tiles are carved on
// job workers at once. Every carve starts from the baked blob. The stages, in pipeline order: the
// surface index of the baked detail triangles, the carve volume of each shape, the hulls where a
// volume meets the surface, the cutting of polygons, heights and clean-up, detail meshes, the
// writer. Geometry is worked relative to the tile centre; tol = tileSize / 16384.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Geometry/Plane.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Navigation/Crowd/ObstacleShapes.h"
#include "Navigation/Mesh/NavMeshTypes.h"

#include <cstdint>

enum CarveTileStatus
{
    kCarveTileCarved = 0,
    kCarveTileUnchanged = 1,
    kCarveTileInvalid = 2,
    // The carve could not be completed (the new blob could not be allocated, or it would need more
    // than 65,535 vertices, polygons or edges): the tile in the mesh stays as it is.
    kCarveTileKept = 3
};

// Twice the signed horizontal area; consecutive corners of tile polygons, hulls and pieces give > 0.
inline float CarveArea2(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z);
}
// The vertical plane of the edge a -> b; inside (negative) for a polygon wound as above.
Plane VerticalEdgePlane(float ax, float az, float bx, float bz);

// A spatial hash merging points nearer than its tolerance (cells of 10 x tolerance).
class VertexWeldGrid
{
public:
    VertexWeldGrid(int bucketCount, float tolerance, dynamic_array<Vector3f>* vertices);
    void Reset(dynamic_array<Vector3f>* vertices);
    int AddVertex(const Vector3f& p);
    int FindOrAddVertex(const Vector3f& p);
    int CellOf(float v) const;

private:
    int BucketOf(int ix, int iy, int iz) const;
    float m_Tolerance;
    int m_BucketCount;
    dynamic_array<Vector3f>* m_Vertices;
    dynamic_array<int32_t> m_Next;
    dynamic_array<int32_t> m_Heads;
};

struct CarvePolygon
{
    uint16_t neis[6];
    uint16_t verts[6];
    uint8_t vertCount;
    uint8_t carved;
};

struct CarveMeshBuilder
{
    explicit CarveMeshBuilder(float tolerance);
    dynamic_array<CarvePolygon> polygons;
    dynamic_array<Vector3f> vertices;
    dynamic_array<int32_t> sources;
    VertexWeldGrid weld;
    float tolerance;
    // Set when a step would need more than 65,535 vertices or polygons (16-bit indices).
    bool overflow = false;
};

struct CarveHull
{
    CarveHull() : planes(kMemTempAlloc), polygons(kMemTempAlloc) {}
    dynamic_array<Plane> planes;
    dynamic_array<int32_t> polygons;
};

// The baked surface: per polygon its corners and detail vertices, detail triangles and a tree of
// boxes over the triangles of polygons with more than six.
struct SurfaceTreeNode
{
    Vector3f min, max;
    int32_t index;
};

struct SurfacePolygonRecord
{
    int32_t vertexBase, vertexCount, triangleBase, triangleCount, nodeBase, nodeCount;
};

struct TileSurfaceIndex
{
    TileSurfaceIndex() : vertices(kMemTempAlloc), triangles(kMemTempAlloc), polygons(kMemTempAlloc), nodes(kMemTempAlloc) {}
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> triangles;
    dynamic_array<SurfacePolygonRecord> polygons;
    dynamic_array<SurfaceTreeNode> nodes;
};

// A checked baked tile's sections.
struct CarveTileView
{
    const NavMeshTileHeader* header = nullptr;
    const float* verts = nullptr;
    const NavMeshPolygon* polys = nullptr;
    const NavMeshDetailMesh* detailMeshes = nullptr;
    const float* detailVerts = nullptr;
    const NavMeshDetailTri* detailTris = nullptr;
};

void BuildTileSurfaceIndex(TileSurfaceIndex& index, const CarveTileView& tile, const Vector3f& c);
// Hands every triangle of the polygon whose box may overlap the box in x and z, in batches of at
// most 32 triangle numbers (positions in the triangles array).
template<class F>
void QueryTriangles(const TileSurfaceIndex& index, const SurfacePolygonRecord& record, const Vector3f& boxMin, const Vector3f& boxMax, F&& collector);
float SampleSurfaceHeight(const TileSurfaceIndex& index, int polygon, const Vector3f& point);

// Carve volumes (planes relative to the tile centre c).
bool BuildBoxCarveVolume(dynamic_array<Plane>& planes, const CarveShape& shape, const Vector3f& c, float agentHeight, float agentRadius);
bool BuildCapsuleCarveVolume(dynamic_array<Plane>& planes, const CarveShape& shape, const Vector3f& c, float agentHeight, float agentRadius);
void SimplifyPolygon2D(dynamic_array<Vector2f>& polygon, float tolerance);
void OffsetPolygon2D(dynamic_array<Vector2f>& outline, const dynamic_array<Vector2f>& polygon, float radius);

// Hulls: -1 wholly inside, 1 wholly outside, 0 `out` holds the inside part.
int ClipPolygonInsidePlane(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& polygon, const Plane& plane);
void ClipPolygonToVolume(dynamic_array<Vector3f>& polygon, const dynamic_array<Plane>& planes, dynamic_array<Vector3f>& scratch);
bool BuildCarveHulls(dynamic_array<CarveHull>& hulls, const dynamic_array<Plane>& volume, const Vector3f& boxMin, const Vector3f& boxMax,
                     const TileSurfaceIndex& surface, const CarveTileView& tile);

// Cutting and clean-up.
bool CarvePolygons(CarveMeshBuilder& builder, const dynamic_array<CarveHull>& hulls);
bool TryMergeConvexPolygons(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& a, const dynamic_array<Vector3f>& b);
void ProjectCarvedVertices(CarveMeshBuilder& builder, const TileSurfaceIndex& surface);
void CleanUpCarvedMesh(CarveMeshBuilder& builder);
bool IsSliverPolygon(int n, const uint16_t* corners, const dynamic_array<Vector3f>& vertices, float tolerance);

// Detail meshes of carved polygons and the writer.
struct CarvedDetailMesh
{
    CarvedDetailMesh() : vertices(kMemTempAlloc), triangles(kMemTempAlloc) {}
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> triangles;
};
void BuildCarvedDetailMeshes(dynamic_array<CarvedDetailMesh*>& details, const CarveMeshBuilder& builder, const TileSurfaceIndex& surface,
                             const Vector3f& c, float tol);
void* WriteCarvedTile(uint32_t& outSize, const CarveMeshBuilder& builder, const dynamic_array<CarvedDetailMesh*>& details,
                      const CarveTileView& baked, const Vector3f& c);

// The whole carve of one tile. The new blob comes from the navigation hook (NavMeshAlloc) and
// belongs to the caller; everything else is temporary.
int32_t CarveTile(void** outBlob, uint32_t* outBlobSize, const void* bakedBlob, size_t bakedBlobSize, int shapeCount, const CarveShape* shapes,
                  float agentHeight, float agentRadius, float tileSize);

#include "Navigation/Carving/CarveTile.inl"
