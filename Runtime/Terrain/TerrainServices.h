#pragma once
// What the heightmap and the detail code need of the terrain asset, its colliders and its patch
// renderer: the asset's user notification, the collider link with its shape rebuild, and the four
// neighbour links that normals read across terrain borders.

#include "Foundation/Containers/ListElement.h"

class Heightmap;

// The change kinds the terrain asset announces to the terrains that use it.
enum TerrainChangedFlags
{
    kTerrainChangedNone = 0,
    kTerrainHeightmap = 1,
    kTerrainTreeInstances = 2,
    kTerrainDelayedHeightmapUpdate = 4,
    kTerrainTreeOrDetailPrototypes = 8,
    kTerrainDetailLayer = 16,
};

// The owning terrain asset as the heightmap sees it: its instance id (messages name it) and the
// notification of every terrain that uses it.
class TerrainDataUsers
{
public:
    virtual ~TerrainDataUsers() {}
    virtual int GetInstanceID() const = 0;
    virtual void NotifyUsers(TerrainChangedFlags flags) = 0;
};

// A terrain collider's node in its heightmap's collider list. The collider links and unlinks it;
// the heightmap calls RecreateShape(nullptr) whenever its height field changes.
class TerrainColliderLink : public ListElement
{
public:
    virtual ~TerrainColliderLink() { RemoveFromList(); }
    virtual void RecreateShape(void* argument) = 0;
};

// A terrain's patch-renderer record as its neighbours see it: the heightmap it draws (null when its
// asset is missing) and its neighbours towards +z, +x, -z and -x (null where there is none).
struct TerrainNeighborLinks
{
    enum { kPlusZ = 0, kPlusX = 1, kMinusZ = 2, kMinusX = 3 };
    const Heightmap* heightmap = nullptr;
    const TerrainNeighborLinks* neighbors[4] = {nullptr, nullptr, nullptr, nullptr};
};

// The height field handed to the physics module's CreateHeightField: rows along x, columns along z,
// one 32-bit sample per entry (16-bit height, then the material byte with the tessellation bit).
struct TerrainHeightFieldDescription
{
    int rows = 0;
    int columns = 0;
    int format = 1;  // 16-bit height with two material bytes
    const void* samples = nullptr;
    int sampleStride = 4;
    float thickness = 0.0f;
    float convexEdgeThreshold = 4.0f;
    int flags = 0;
};

// Rewrites a block of an existing height field's samples from (startColumn, startRow), leaving its
// bounds as they are; answers false when the back end cannot, and the heightmap then rebuilds the
// whole field. Installed beside the physics module that makes the height fields; null by default.
typedef bool (*TerrainHeightFieldSampleModifier)(void* heightField, int startColumn, int startRow,
                                                 const TerrainHeightFieldDescription& description);
void SetTerrainHeightFieldSampleModifier(TerrainHeightFieldSampleModifier modifier);
TerrainHeightFieldSampleModifier GetTerrainHeightFieldSampleModifier();
