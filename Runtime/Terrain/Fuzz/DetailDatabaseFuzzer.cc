// libFuzzer target over the stored detail database: the first byte chooses the byte order (bit 0)
// and the rest is one stored record with its tree records, read, repaired as loading does, read
// layer by layer, edited across a patch border and written back.
// scripts/fuzz.sh terrain_details.
#include "Terrain/Fuzz/TerrainFuzzSupport.h"
#include "Terrain/DetailDatabase.h"

#include <vector>

namespace
{
template<bool kSwap>
void ReadOne(const dynamic_array<uint8_t>& bytes)
{
    TreeDatabase trees;
    DetailDatabase details(nullptr, &trees);
    FuzzStreamedRead<kSwap>(details, bytes, 0);
    details.CheckConsistency();
    details.RemoveInvalidLayers();
    const int resolution = details.GetResolution();
    if (resolution > 0 && resolution <= 512)
    {
        std::vector<int> cells(static_cast<size_t>(resolution) * resolution);
        const int layers = details.GetSupportedLayers(0, 0, resolution, resolution, nullptr);
        std::vector<int> supported(static_cast<size_t>(layers));
        details.GetSupportedLayers(0, 0, resolution, resolution, supported.data());
        for (int layer : supported)
            details.GetLayer(0, 0, resolution, resolution, layer, cells.data());
        if (!details.GetDetailPrototypes().empty())
        {
            const int block[9] = {1, 300, -4, 0, 0, 0, 7, 7, 7};
            details.SetLayer(resolution - 2, resolution - 2, 3, 3, 0, block);
        }
    }
    FuzzWriteObject(details);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return terrainfuzz::RunOne<ReadOne<false>, ReadOne<true> >(data, size);
}
