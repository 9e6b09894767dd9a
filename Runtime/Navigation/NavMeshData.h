#pragma once
// NavMeshData (class id 238): the baked navigation data of a scene: its tile blobs, the bake
// parameters, the terrains and height meshes that correct heights, and the generated off-mesh
// links. Loading it does nothing by itself; the navigation manager inserts its blobs into the mesh
// in place, and the asset unloads itself from the manager before it goes.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Math/Geometry/AABB.h"
#include "Math/Vector3.h"
#include "Navigation/HeightMeshQuery.h"
#include "Navigation/Mesh/NavMeshTypes.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/TransferPPtr.h"

#include <type_traits>
#include <vector>

template<bool kSwap> class StreamedBinaryRead;

// One tile blob (may be empty).
struct NavMeshTileData
{
    // Parentheses: braces would make a one-byte array holding the label's value.
    dynamic_array<uint8_t> m_MeshData = dynamic_array<uint8_t>(kMemAI);

    static const char* GetTypeString() { return "NavMeshTileData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MeshData, "m_MeshData");
        transfer.Align();
    }
};

// A generated off-mesh link as the bake stores it (32 bytes).
struct AutoOffMeshLinkData
{
    Vector3f m_Start = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_End = Vector3f(0.0f, 0.0f, 0.0f);
    float m_Radius = 0.0f;
    uint16_t m_LinkType = 0;
    uint8_t m_Area = 0;
    uint8_t m_LinkDirection = 0;

    static const char* GetTypeString() { return "AutoOffMeshLinkData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Start);
        TRANSFER(m_End);
        TRANSFER(m_Radius);
        TRANSFER(m_LinkType);
        TRANSFER(m_Area);
        TRANSFER(m_LinkDirection);
    }
};

template<>
struct SerializeTraits<NavMeshParams>
{
    static const char* GetTypeString(const void* = nullptr) { return "NavMeshParams"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(NavMeshParams& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.tileSize, "tileSize");
        transfer.Transfer(data.walkableHeight, "walkableHeight");
        transfer.Transfer(data.walkableRadius, "walkableRadius");
        transfer.Transfer(data.walkableClimb, "walkableClimb");
        transfer.Transfer(data.cellSize, "cellSize");
    }
};

// The height query keeps plain float triples; the stored form has "Vector3f" fields.
template<class TransferFunction>
void TransferFloat3(float* values, const char* name, TransferFunction& transfer)
{
    Vector3f v(values[0], values[1], values[2]);
    transfer.Transfer(v, name);
    if (transfer.IsReading())
        values[0] = v.x, values[1] = v.y, values[2] = v.z;
}

template<>
struct SerializeTraits<HeightmapData>
{
    static const char* GetTypeString(const void* = nullptr) { return "HeightmapData"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(HeightmapData& data, TransferFunction& transfer)
    {
        TransferFloat3(data.position, "position", transfer);
        PPtr<Object> terrain = PPtr<Object>::FromInstanceID(data.terrainData);
        transfer.Transfer(terrain, "terrainData");
        data.terrainData = terrain.GetInstanceID();
    }
};

template<>
struct SerializeTraits<HeightMeshBVNode>
{
    static const char* GetTypeString(const void* = nullptr) { return "HeightMeshBVNode"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(HeightMeshBVNode& data, TransferFunction& transfer)
    {
        TransferFloat3(data.min, "min", transfer);
        TransferFloat3(data.max, "max", transfer);
        transfer.Transfer(data.i, "i");
        int32_t n = static_cast<int32_t>(data.n);
        transfer.Transfer(n, "n");
        data.n = static_cast<uint32_t>(n);
    }
};

template<>
struct SerializeTraits<HeightMeshData>
{
    static const char* GetTypeString(const void* = nullptr) { return "HeightMeshData"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(HeightMeshData& data, TransferFunction& transfer)
    {
        std::vector<Vector3f> vertices(data.vertices.size() / 3);
        for (size_t i = 0; i < vertices.size(); ++i)
            vertices[i] = Vector3f(data.vertices[3 * i], data.vertices[3 * i + 1], data.vertices[3 * i + 2]);
        transfer.Transfer(vertices, "m_Vertices");
        if (transfer.IsReading())
        {
            data.vertices.resize(vertices.size() * 3);
            for (size_t i = 0; i < vertices.size(); ++i)
                data.vertices[3 * i] = vertices[i].x, data.vertices[3 * i + 1] = vertices[i].y, data.vertices[3 * i + 2] = vertices[i].z;
        }
        transfer.Transfer(data.indices, "m_Indices");
        AABB bounds(Vector3f(data.boundsCenter[0], data.boundsCenter[1], data.boundsCenter[2]),
                    Vector3f(data.boundsExtent[0], data.boundsExtent[1], data.boundsExtent[2]));
        transfer.Transfer(bounds, "m_Bounds");
        if (transfer.IsReading())
        {
            const Vector3f& c = bounds.GetCenter();
            const Vector3f& e = bounds.GetExtent();
            data.boundsCenter[0] = c.x, data.boundsCenter[1] = c.y, data.boundsCenter[2] = c.z;
            data.boundsExtent[0] = e.x, data.boundsExtent[1] = e.y, data.boundsExtent[2] = e.z;
        }
        transfer.Transfer(data.nodes, "m_Nodes");
    }
};

// Whether a pass reads data stored in the other byte order (the byte-swapping reader, or the safe
// reader over such data).
template<class TransferFunction>
inline bool NavMeshTransferReadsSwappedBytes(TransferFunction& transfer)
{
    if constexpr (std::is_same<TransferFunction, StreamedBinaryRead<true> >::value)
        return true;
    else
        return transfer.IsReading() && transfer.ConvertEndianess();
}

class NavMeshData : public NamedObject
{
    DECLARE_OBJECT_CLASS(NavMeshData, NamedObject)
public:
    using TileList = std::vector<NavMeshTileData, stl_allocator<NavMeshTileData, kMemAI> >;
    using LinkList = std::vector<AutoOffMeshLinkData, stl_allocator<AutoOffMeshLinkData, kMemAI> >;

    NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshData() override;

    // Takes this asset out of the navigation manager before the object goes.
    void MainThreadCleanup() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    const TileList& GetNavMeshTiles() const { return m_NavMeshTiles; }
    TileList& GetNavMeshTiles() { return m_NavMeshTiles; }
    const NavMeshParams& GetNavMeshParams() const { return m_NavMeshParams; }
    void SetNavMeshParams(const NavMeshParams& params) { m_NavMeshParams = params; }
    const std::vector<HeightmapData>& GetHeightmaps() const { return m_Heightmaps; }
    std::vector<HeightmapData>& GetHeightmaps() { return m_Heightmaps; }
    const std::vector<HeightMeshData>& GetHeightMeshes() const { return m_HeightMeshes; }
    std::vector<HeightMeshData>& GetHeightMeshes() { return m_HeightMeshes; }
    const LinkList& GetOffMeshLinks() const { return m_OffMeshLinks; }
    LinkList& GetOffMeshLinks() { return m_OffMeshLinks; }

    // Turns each non-empty blob read in the other byte order into the machine's order; a blob
    // whose header or size does not allow that is left as it is, with an error.
    void SwapTileBlobs();

private:
    TileList m_NavMeshTiles;
    NavMeshParams m_NavMeshParams;
    std::vector<HeightmapData> m_Heightmaps;
    std::vector<HeightMeshData> m_HeightMeshes;
    LinkList m_OffMeshLinks;
};

template<class TransferFunction>
void NavMeshData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_NavMeshTiles);
    TRANSFER(m_NavMeshParams);
    TRANSFER(m_Heightmaps);
    TRANSFER(m_HeightMeshes);
    TRANSFER(m_OffMeshLinks);
    if (NavMeshTransferReadsSwappedBytes(transfer))
        SwapTileBlobs();
}
