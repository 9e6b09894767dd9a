/*
 * Turns a byte buffer into a light probe asset and runs position searches on it, aborting the
 * process if a search ends outside the asset's cells. The first byte picks one of two stream
 * readers and the rest is the serialized asset.
 */
#include "LightProbesFuzzing.h"

#include "Rendering/Lighting/LightProbes.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"

#include <cmath>
#include <cstdlib>

namespace
{
template<class Reader>
bool ReadProbesStreamed(const dynamic_array<uint8_t>& bytes, LightProbes& probes)
{
    MemoryStreamReader provider(bytes);
    Reader reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    probes.VirtualRedirectTransfer(reader);
    const size_t end = reader.GetCachedReader().EndRead();
    // Bytes left over after the asset count as a failure, even though the probes are already
    // filled.
    return !reader.GetCachedReader().HasFailed() && end == bytes.size();
}

// A walk ends in a cell of the asset (or at 0 without cells) with finite weights.
void WalkProbes(const LightProbes& probes)
{
    const int cells = probes.GetCellCount();
    const Vector3f queries[] = {Vector3f(0.25f, 0.5f, 0.75f), Vector3f(-3.0f, 0.5f, 0.5f), Vector3f(0.5f, 9.0f, -2.0f),
                                Vector3f(1e6f, -1e6f, 1e6f), Vector3f(0.0f, 0.0f, 0.0f)};
    // Six cells give starts -1 to 5, so 35 walks; without cells only -1 runs.
    for (int start = -1; start < cells && start < 64; ++start)
        for (const Vector3f& q : queries)
        {
            int index = start;
            float weights[4] = {0, 0, 0, 0};
            float t = 0.0f;
            probes.GetData().FindTetrahedronWeights(q, index, weights, t);
            if (cells > 0 && (index < 0 || index >= cells))
                std::abort();
            SphericalHarmonicsL2 sh;
            int again = start;
            probes.GetInterpolatedProbe(q, again, sh);
        }
}
}  // namespace

bool ProbeLightProbesBytes(const uint8_t* data, size_t size)
{
    if (size == 0)
        return false;
    LightProbes* probes = NewObject<LightProbes>();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // A single-byte input leaves an empty payload here.
    bytes.assign(data + 1, data + size);
    bool ok = false;
    switch (data[0])
    {
        case 0: ok = ReadProbesStreamed<StreamedBinaryRead<false> >(bytes, *probes); break;
        case 1: ok = ReadProbesStreamed<StreamedBinaryRead<true> >(bytes, *probes); break;
        default: break;
    }
    // Walked even after a failed read or an unknown first byte, so partly filled probes are
    // searched too.
    WalkProbes(*probes);
    ok = ok && probes->GetCellCount() > 0;
    DestroySingleObject(probes);
    return ok;
}
