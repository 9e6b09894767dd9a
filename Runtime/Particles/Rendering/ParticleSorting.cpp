// Sorting for drawing: 8-byte entries (index, key) sorted by the key's bits, then the permutation
// applied to the live buffer in place by following its cycles.
#include "Particles/Rendering/ParticleSystemRenderer.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Particles/ParticleBuffer.h"

#include <alloca.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
struct SortEntry
{
    uint32_t index;
    uint32_t key;  // a float's bits while sorting, then the particle's target position
};

inline uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

void ComputeParticleSortKeys(SortEntry* entries, const float plane[4], const ParticleBuffer& b, int sortMode)
{
    const size_t count = b.GetCount();
    const float* age = b.Channel(kParticleAgePercent);
    const float* px = b.Channel(kParticlePositionX);
    const float* py = b.Channel(kParticlePositionY);
    const float* pz = b.Channel(kParticlePositionZ);
    for (size_t i = 0; i < count; ++i)
    {
        float key;
        if (sortMode == kParticleSortModeDistance)
        {
            const float d = plane[0] * px[i] + plane[1] * py[i] + plane[2] * pz[i] + plane[3];
            key = d < -1.1920929e-7f ? d : -1.1920929e-7f;
        }
        else if (sortMode == kParticleSortModeOldestInFront)
            key = 100.0f - age[i];
        else
            key = age[i];
        entries[i] = SortEntry{uint32_t(i), FloatBits(key)};
    }
}
}  // namespace

void SortParticlesForRendering(const Matrix4x4f& modelView, const Matrix4x4f& inverseModelView, ParticleBuffer& particles, int sortMode)
{
    if (sortMode < kParticleSortModeDistance || sortMode > kParticleSortModeYoungestInFront)
        return;
    const size_t count = particles.GetCount();
    if (count < 2)
        return;
    // The view-depth plane in simulation space: the third row of the view rotation, through the
    // camera's position.
    Vector3f n(modelView.Get(2, 0), modelView.Get(2, 1), modelView.Get(2, 2));
    const float length = Magnitude(n);
    n = length > 0.0f ? n / length : Vector3f(0, 0, 0);
    const Vector3f camera = inverseModelView.GetPosition();
    const float plane[4] = {n.x, n.y, n.z, -Dot(n, camera)};

    const size_t bytes = count * sizeof(SortEntry);
    const bool onStack = bytes < 2000;
    SortEntry* entries = onStack ? static_cast<SortEntry*>(alloca(bytes)) : static_cast<SortEntry*>(QORVA_MALLOC_ALIGNED(kMemTempAlloc, bytes, 8));
    ComputeParticleSortKeys(entries, plane, particles, sortMode);
    std::sort(entries, entries + count, [](const SortEntry& a, const SortEntry& b) { return a.key > b.key; });
    // Target positions, written over the keys of the entries addressed by particle index.
    dynamic_array<uint32_t> order(kMemTempAlloc);
    order.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = entries[i].index;
    for (size_t i = 0; i < count; ++i)
        entries[order[i]].key = uint32_t(i);
    for (size_t i = 0; i < count; ++i)
    {
        while (entries[i].key != i)
        {
            const uint32_t a = entries[i].key;
            std::swap(entries[i], entries[a]);
            particles.SwapParticles(i, a);
        }
    }
    if (!onStack)
        QORVA_FREE(kMemTempAlloc, entries);
}
