// libFuzzer target over the stored heightmap: the first byte chooses the byte order (bit 0) and the
// rest is one streamed heightmap, read, repaired as loading does, queried (heights, normals, patch
// bounds, a patch's vertices), edited with a delayed level of detail, recomputed and written back.
// Grids of 6 to 10 levels (up to 16385 samples a side) are valid but too large to repair per input,
// so they are skipped; the invalid level counts around them are kept.
// scripts/fuzz.sh terrain_heightmap.
#include "Terrain/Fuzz/TerrainFuzzSupport.h"
#include "Terrain/Heightmap.h"

#include <cstring>

namespace
{
template<bool kSwap>
void ReadOne(const dynamic_array<uint8_t>& bytes)
{
    Heightmap map;
    FuzzStreamedRead<kSwap>(map, bytes, 0);
    if (map.GetLevels() > 5 && map.GetLevels() <= Heightmap::kMaxLevels)
        return;
    map.CheckConsistency();
    map.AwakeFromLoad();

    float sum = 0.0f;
    const float coordinates[] = {0.0f, 0.37f, 1.0f, -2.0f, 3.5f};
    for (float u : coordinates)
        for (float v : coordinates)
        {
            sum += map.GetInterpolatedHeight(u, v);
            sum += map.GetInterpolatedNormal(u, v).y;
            sum += map.GetSteepness(v, u);
        }
    for (int level = 0; level <= map.GetLevels(); ++level)
        for (int py = 0; py < (1 << (map.GetLevels() - level)); ++py)
            for (int px = 0; px < (1 << (map.GetLevels() - level)); ++px)
                sum += map.GetPatchBounds(px, py, level).GetExtent().y + map.GetPrecomputedError(px, py, level);
    Vector3f positions[289], normals[289];
    Vector2f uvs[289];
    map.FillPatchVerticesNormalsAndUVs(positions, sizeof(Vector3f), normals, sizeof(Vector3f), uvs, sizeof(Vector2f), 0,
                                       0, map.GetLevels(), nullptr);

    // An edit near the far corner that runs past the grid, then the pending patches.
    const float block[6] = {0.1f, 0.9f, -1.0f, 2.0f, 0.5f, sum != sum ? 0.0f : 0.25f};
    map.SetHeights(map.GetWidth() - 2, map.GetHeight() - 1, 3, 2, block, true);
    dynamic_array<int32_t> recomputed(kMemTempAlloc);
    map.RecomputeInvalidPatches(recomputed);
    float read[6];
    map.GetHeights(-1, map.GetHeight() - 2, 3, 2, read);

    FuzzWriteObject(map);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return terrainfuzz::RunOne<ReadOne<false>, ReadOne<true> >(data, size);
}
