/*
 * Turns a ray into a 64-bit key and stores the collision plane found for it, so that rays sharing
 * a cell and direction class share one answer. Lookup and Insert both treat the map's reserved key
 * apart from the rest.
 */
#include "Particles/WorldCollisionCache.h"

#include "Foundation/Hashes/MurmurHash.h"

#include <cmath>
#include <cstring>

namespace
{
int32_t CellCoordinate(float value)
{
    const float cell = std::floor(value);
    if (!(cell == cell))
        return 0;
    // As a float, 2147483647 rounds up to 2^31, so this catches the first value the cast could not
    // hold.
    if (cell >= 2147483647.0f)
        return INT32_MAX;
    if (cell <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(cell);
}
}  // namespace

WorldCollisionCache::WorldCollisionCache() : m_HasReservedKey(false), m_ReservedEntry()
{
    m_Map.set_empty_key(kEmptyKey);
}

int WorldCollisionCache::DirectionClass(const Vector3f& m)
{
    const float ax = std::fabs(m.x), ay = std::fabs(m.y), az = std::fabs(m.z);
    // Ties go to x, then y. Zero motion passes this test and, not being positive, yields class 1.
    if (ax >= ay && ax >= az)
        return m.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return m.y > 0.0f ? 2 : 3;
    return m.z > 0.0f ? 4 : 5;
}

uint64_t WorldCollisionCache::Key(const Vector3f& origin, const Vector3f& motion, float voxelSize)
{
    const int32_t cell[3] = {CellCoordinate(origin.x / voxelSize), CellCoordinate(origin.y / (4.0f * voxelSize)),
                             CellCoordinate(origin.z / voxelSize)};
    uint8_t bytes[12];
    std::memcpy(bytes, cell, sizeof(bytes));
    return MurmurHash64A(bytes, int(sizeof(bytes)), kCollisionCacheMurmurSeed) ^ uint64_t(DirectionClass(motion));
}

bool WorldCollisionCache::Lookup(uint64_t key, CachedCollisionPlane& entry) const
{
    if (key == kEmptyKey)
    {
        // On a miss the caller's entry is left untouched, here as in the map search.
        if (m_HasReservedKey)
            entry = m_ReservedEntry;
        return m_HasReservedKey;
    }
    const auto found = m_Map.find(key);
    if (found == m_Map.end())
        return false;
    entry = found->second;
    return true;
}

void WorldCollisionCache::Insert(uint64_t key, const CachedCollisionPlane& entry)
{
    if (key == kEmptyKey)
    {
        m_HasReservedKey = true;
        m_ReservedEntry = entry;
        return;
    }
    m_Map[key] = entry;
}
