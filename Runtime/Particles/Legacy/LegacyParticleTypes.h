#pragma once
// The plain records of the legacy particles: one particle, the emitter's growable particle array,
// the per-frame summary the emitter shares with its animator, collider and renderer, and the
// 60-byte form scripts see.

#include "Foundation/Memory/MemoryManager.h"
#include "Math/Color.h"
#include "Math/Geometry/AABB.h"
#include "Math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace legacyparticles
{
// The most particles one emitter holds.
const int kMaxParticleCount = 16250;
const float kTwoPi = 6.28318530717958647692f;
const float kPi = 3.14159265358979323846f;
}  // namespace legacyparticles

struct LegacyParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;         // radians
    float angularVelocity;  // radians per second
    float energy;           // remaining life, seconds
    float startEnergy;
    ColorRGBA32 color;
};
static_assert(sizeof(LegacyParticle) == 48, "a legacy particle is 48 bytes");

// What scripts read and write: angles in degrees, the colour as four floats in 0..1.
struct ManagedParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    float color[4];
};
static_assert(sizeof(ManagedParticle) == 60, "the managed particle is 15 floats");

ManagedParticle ToManagedParticle(const LegacyParticle& p);
LegacyParticle FromManagedParticle(const ManagedParticle& p);

// The emitter's particles: contiguous, reserved exactly, grown by half when appended beyond the
// capacity; removal copies the last particle over the removed one.
class ParticleArray
{
public:
    ParticleArray() = default;
    ~ParticleArray() { Free(); }
    ParticleArray(const ParticleArray&) = delete;
    ParticleArray& operator=(const ParticleArray&) = delete;

    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity; }
    bool empty() const { return m_Size == 0; }
    LegacyParticle* data() { return m_Data; }
    const LegacyParticle* data() const { return m_Data; }
    LegacyParticle& operator[](size_t i) { return m_Data[i]; }
    const LegacyParticle& operator[](size_t i) const { return m_Data[i]; }
    LegacyParticle& back() { return m_Data[m_Size - 1]; }

    // Exactly n when n exceeds the capacity; never shrinks.
    void reserve(size_t n)
    {
        if (n > m_Capacity)
            Reallocate(n);
    }
    // New records start zeroed.
    void resize(size_t n)
    {
        if (n > m_Capacity)
            Grow(n);
        if (n > m_Size)
            std::memset(static_cast<void*>(m_Data + m_Size), 0, (n - m_Size) * sizeof(LegacyParticle));
        m_Size = n;
    }
    void push_back(const LegacyParticle& p)
    {
        if (m_Size + 1 > m_Capacity)
            Grow(m_Size + 1);
        m_Data[m_Size++] = p;
    }
    // The last particle takes the removed one's place.
    void RemoveSwap(size_t i)
    {
        m_Data[i] = m_Data[m_Size - 1];
        --m_Size;
    }
    void clear() { m_Size = 0; }

private:
    void Grow(size_t needed)
    {
        const size_t grown = m_Capacity + m_Capacity / 2;
        Reallocate(needed > grown ? needed : grown);
    }
    void Reallocate(size_t n)
    {
        LegacyParticle* data = static_cast<LegacyParticle*>(QORVA_MALLOC_ALIGNED(kMemParticles, n * sizeof(LegacyParticle), 16));
        if (m_Size > 0)
            std::memcpy(static_cast<void*>(data), m_Data, m_Size * sizeof(LegacyParticle));
        Free();
        m_Data = data;
        m_Capacity = n;
    }
    void Free()
    {
        if (m_Data != nullptr)
            QORVA_FREE(kMemParticles, m_Data);
        m_Data = nullptr;
        m_Capacity = 0;
    }

    LegacyParticle* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};

struct ParticleEmitterInfo
{
    MinMaxAABB aabb;                      // live positions, simulation space
    float maxEmitterParticleSize = 0.0f;  // the emitter's maxSize
    float maxParticleSize = 0.0f;         // raised by the animator's size growth
    float maxEnergy = 0.0f;
    bool useWorldSpace = true;
    bool hadEverEmitted = false;
    bool isEmitting = false;
};
