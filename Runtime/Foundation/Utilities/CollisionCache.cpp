/*
 * Caches collision results in a hash map keyed by a cell of space and a main direction. Insert and
 * Lookup both build the key with ComputeKey and refuse the two keys the map uses as markers, which
 * the constructor registers before an entry can be stored. Positions are not kept, so a hit rests
 * on the key alone.
 */
#include "Foundation/Utilities/CollisionCache.h"

#include <cfloat>
#include <cmath>

#include "Foundation/Hashes/MurmurHash.h"

namespace
{
uint64_t HashCell(float x, float y, float z)
{
    const float cell[3] = {std::floor(x), std::floor(y), std::floor(z)};
    return MurmurHash64A(cell, sizeof(cell), kCollisionCacheMurmurSeed);
}
} // namespace

uint64_t CollisionCache::EmptyKey()
{
    // The quarter on y mirrors ComputeKey, which divides y by four cell sizes. Computed once, on
    // first use.
    static const uint64_t kKey = HashCell(FLT_MAX, FLT_MAX * 0.25f, FLT_MAX);
    return kKey;
}

// Any 64-bit value is some cell's key in principle, so the reserved keys are chosen far from
// every practical position and also refused by Insert and Lookup: this one is the cell of the
// most negative position, as the empty key is the cell of the most positive one.
uint64_t CollisionCache::DeletedKey()
{
    static const uint64_t kKey = HashCell(-FLT_MAX, -FLT_MAX * 0.25f, -FLT_MAX);
    return kKey;
}

bool CollisionCache::IsReserved(uint64_t key)
{
    return key == EmptyKey() || key == DeletedKey();
}

CollisionCache::CollisionCache()
{
    m_Map.set_empty_key(EmptyKey());
    m_Map.set_deleted_key(DeletedKey());
}

int CollisionCache::FaceIndex(const float direction[3])
{
    // Direction (0.5, -2, 1) has its largest size on y and is negative there, giving 3. A zero
    // vector passes the first test and gives 1.
    const float ax = std::fabs(direction[0]);
    const float ay = std::fabs(direction[1]);
    const float az = std::fabs(direction[2]);
    if (ax >= ay && ax >= az)
        return direction[0] > 0 ? 0 : 1;
    if (ay >= az)
        return direction[1] > 0 ? 2 : 3;
    return direction[2] > 0 ? 4 : 5;
}

uint64_t CollisionCache::ComputeKey(const float position[3], const float direction[3], float cellSize)
{
    // Position (5, 9, -1) with cellSize 2 falls in cell (2, 1, -1). The face changes only the low
    // three bits, so the six directions of a cell share a home bucket. Insert and Lookup must use
    // the same cellSize to meet.
    return HashCell(position[0] / cellSize, position[1] / (4.0f * cellSize), position[2] / cellSize) ^
           static_cast<uint64_t>(FaceIndex(direction));
}

bool CollisionCache::Insert(const float position[3], const float direction[3], const float values[4], int32_t first,
                            int32_t second, float cellSize)
{
    const uint64_t key = ComputeKey(position, direction, cellSize);
    if (IsReserved(key))
        return false;
    Result result;
    for (int i = 0; i < 4; ++i)
        result.values[i] = values[i];
    result.first = first;
    result.second = second;
    Map::iterator found = m_Map.find(key);
    if (found != m_Map.end())
        found->second = result;
    else
        m_Map.insert(Map::value_type(key, result));
    return true;
}

bool CollisionCache::Lookup(const float position[3], const float direction[3], float values[4], int32_t& first,
                            int32_t& second, float cellSize) const
{
    const uint64_t key = ComputeKey(position, direction, cellSize);
    if (IsReserved(key))
        return false;
    Map::const_iterator found = m_Map.find(key);
    // On a miss the caller's outputs stay untouched.
    if (found == m_Map.end())
        return false;
    for (int i = 0; i < 4; ++i)
        values[i] = found->second.values[i];
    first = found->second.first;
    second = found->second.second;
    return true;
}
