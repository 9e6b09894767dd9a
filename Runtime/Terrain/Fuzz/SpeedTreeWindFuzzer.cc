// libFuzzer target over the stored SpeedTree wind record: the first byte chooses the byte order
// (bit 0) and the rest is one record, read, advanced through a few wind changes (the simulation
// takes whatever the record holds) and written back.
// scripts/fuzz.sh terrain_speedtree_wind.
#include "Terrain/Fuzz/TerrainFuzzSupport.h"
#include "Terrain/SpeedTreeWind.h"

namespace
{
template<bool kSwap>
void ReadOne(const dynamic_array<uint8_t>& bytes)
{
    SpeedTreeWind wind;
    FuzzStreamedRead<kSwap>(wind, bytes, 0);
    wind.Advance(true, 0.0);
    wind.SetWindVector(Vector3f(0.3f, 0.0f, -0.7f));
    wind.Advance(true, 0.5);
    wind.SetWindVector(Vector3f(0, 0, 0));
    wind.Advance(false, 0.75);
    wind.Advance(true, 4.0);
    FuzzWriteObject(wind);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return terrainfuzz::RunOne<ReadOne<false>, ReadOne<true> >(data, size);
}
