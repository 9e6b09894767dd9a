#pragma once

#include <cstdint>

#include "Foundation/Containers/DenseHashMap.h"

// Remembers, per cell of space and per main direction of travel, a collision result the
// particle system found with a ray query, so that particles moving through the same cell in the
// same main direction reuse it. Cells are four times as tall as they are wide. The particle
// system decides what a result means and when to clear the cache; it uses one cache per
// simulation and serialises its use.
class CollisionCache
{
public:
    // Stored and returned exactly as given.
    struct Result
    {
        float values[4];
        int32_t first;
        int32_t second;
    };

    // The key's home bucket is its upper 32 bits.
    struct KeyHash
    {
        size_t operator()(uint64_t key) const { return static_cast<size_t>(key >> 32); }
    };
    typedef DenseHashMap<uint64_t, Result, KeyHash, std::equal_to<uint64_t>, kMemSTL, 16> Map;

    CollisionCache();

    // Stores the result for the cell and main direction, replacing one stored before. False only
    // for the two positions whose key the map reserves for itself (they are never cached).
    bool Insert(const float position[3], const float direction[3], const float values[4], int32_t first,
                int32_t second, float cellSize);
    // Copies the stored result out; false when there is none.
    bool Lookup(const float position[3], const float direction[3], float values[4], int32_t& first,
                int32_t& second, float cellSize) const;

    // The cell key: MurmurHash64A of the rounded-down cell coordinates, XOR the face index.
    static uint64_t ComputeKey(const float position[3], const float direction[3], float cellSize);
    // 0/1 for +x/-x, 2/3 for +y/-y, 4/5 for +z/-z, by the largest absolute component (x before
    // y before z on ties).
    static int FaceIndex(const float direction[3]);
    static uint64_t EmptyKey();
    static uint64_t DeletedKey();

    // The map's own operations (clear back to 32 buckets, copy with a minimum bucket count).
    Map& GetMap() { return m_Map; }
    const Map& GetMap() const { return m_Map; }

private:
    static bool IsReserved(uint64_t key);

    Map m_Map;
};
