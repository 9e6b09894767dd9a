/*
 * Welds vertices through a hash table over their positions. Each input vertex is looked up among
 * the output vertices kept so far: a match just records that vertex in remap, otherwise the vertex
 * moves down to the next output slot and joins its bucket's chain. The arrays are then cut to the
 * kept count and the indices rewritten through remap. Positions A, B, A, C give the remap 0, 1, 0,
 * 2 and three vertices.
 */
#include "GameManagers/WeldVertexArray.h"

#include "Foundation/Memory/MemoryManager.h"

#include <cmath>
#include <cstring>

namespace
{
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Mixes the raw bits; bit 31 is dropped so that +0 and -0 share a bucket (they compare equal).
uint32_t PositionHash(const Vector3f& p)
{
    // The multipliers are odd, so a float's sign bit affects bit 31 of the sum and no other, and
    // the mask removes it.
    const uint32_t t = (FloatBits(p.y) * 11u + FloatBits(p.x) - FloatBits(p.z) * 17u) & 0x7fffffffu;
    return (((t >> 10) ^ t) >> 12) ^ t;
}

bool SameInfluence(const BoneInfluence& a, const BoneInfluence& b)
{
    // Weights may differ by a rounding error, bone indices not at all, even where the weight is
    // zero.
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a.weight[i] - b.weight[i]) > 1e-6f || a.boneIndex[i] != b.boneIndex[i])
            return false;
    return true;
}
}  // namespace

bool WeldVertexArray(dynamic_array<Vector3f>& vertices, dynamic_array<BoneInfluence>& influences,
                     dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const size_t n = vertices.size();
    const bool withInfluences = !influences.empty();
    // 16-bit indices cannot name more vertices; influences must pair with the vertices.
    if (n > 0x10000 || (withInfluences && influences.size() != n))
        return false;
    remap.resize_uninitialized(n);
    size_t buckets = 1;
    // A power of two lets a mask pick the bucket: 5 vertices get 8 buckets and the mask 7.
    while (buckets < n)
        buckets *= 2;

    // One block: the bucket heads, then one chain link per output vertex.
    int32_t* memory = static_cast<int32_t*>(QORVA_MALLOC(kMemTempAlloc, sizeof(int32_t) * (buckets + n + 1)));
    int32_t* heads = memory;
    int32_t* next = memory + buckets;
    for (size_t b = 0; b < buckets; ++b)
        heads[b] = -1;

    size_t count = 0;
    for (size_t j = 0; j < n; ++j)
    {
        const Vector3f p = vertices[j];
        const size_t bucket = PositionHash(p) & (buckets - 1);
        int32_t match = -1;
        for (int32_t u = heads[bucket]; u != -1; u = next[u])
        {
            const Vector3f& q = vertices[u];
            if (q.x == p.x && q.y == p.y && q.z == p.z && (!withInfluences || SameInfluence(influences[u], influences[j])))
            {
                match = u;
                break;
            }
        }
        if (match != -1)
        {
            remap[j] = (uint16_t)match;
            continue;
        }
        // count never passes j, so this overwrites only slots that have already been read.
        vertices[count] = p;
        if (withInfluences)
            influences[count] = influences[j];
        remap[j] = (uint16_t)count;
        next[count] = heads[bucket];
        heads[bucket] = (int32_t)count;
        ++count;
    }
    QORVA_FREE(kMemTempAlloc, memory);

    // Nothing merged: remap is the identity and the indices can stay as they are.
    if (count == n)
        return false;
    vertices.resize_uninitialized(count);
    if (withInfluences)
        influences.resize_uninitialized(count);
    for (uint16_t& index : indices)
        if (index < n)  // an index past the vertices stays as it was rather than reading past remap
            index = remap[index];
    return true;
}

bool WeldVertexArray(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    dynamic_array<BoneInfluence> none(kMemDynamicArray);
    return WeldVertexArray(vertices, none, indices, remap);
}
