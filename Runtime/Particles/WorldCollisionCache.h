#pragma once
// The collision module's voxel cache of world planes: at medium and low quality only a budget of
// particles is swept against the world each frame; the planes those sweeps found are kept per
// voxel cell (four times taller in y) and direction class, and answer for the other particles.

#include "Foundation/Containers/DenseHashMap.h"
#include "Math/Geometry/Plane.h"
#include "Math/Vector3.h"

#include <cstdint>

struct CachedCollisionPlane
{
    Plane plane;
    int32_t colliderInstanceID;
    int32_t receiverInstanceID;
};

class WorldCollisionCache
{
public:
    WorldCollisionCache();
    // The key of a ray from `origin` (world space) along `motion` for cells of `voxelSize`: the
    // MurmurHash64A of the cell's three int32 coordinates, XOR the direction class 0..5 of the
    // motion's largest axis (even for a positive component). Coordinates beyond the int32 range are
    // clamped to it and a NaN counts as 0 (the conversion of such a value would be undefined).
    static uint64_t Key(const Vector3f& origin, const Vector3f& motion, float voxelSize);
    static int DirectionClass(const Vector3f& motion);
    bool Lookup(uint64_t key, CachedCollisionPlane& entry) const;
    // Stores or overwrites the key's entry.
    void Insert(uint64_t key, const CachedCollisionPlane& entry);
    size_t Size() const { return m_Map.size() + (m_HasReservedKey ? 1 : 0); }

private:
    // The keys are hashes already: their low bits spread well.
    struct KeyHash
    {
        size_t operator()(uint64_t key) const { return size_t(key ^ (key >> 32)); }
    };
    static constexpr uint64_t kEmptyKey = ~uint64_t(0);
    DenseHashMap<uint64_t, CachedCollisionPlane, KeyHash, std::equal_to<uint64_t>, kMemParticles> m_Map;
    // The one key the map reserves for its empty slots is kept beside it.
    bool m_HasReservedKey;
    CachedCollisionPlane m_ReservedEntry;
};
