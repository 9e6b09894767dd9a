#pragma once
// The live particles of one system as a structure of arrays: one float array per component of
// every per-particle quantity, so the simulation passes walk four particles at a time. Slots
// 0..count−1 are dense; the capacity is a multiple of 64 and every present array can be read and
// written up to the next multiple of 4 above the count. Optional channels cost nothing while absent.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Vector3.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The 30-word record in which scripts read, write and emit particles.
struct Particle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f emitterVelocity;
    Vector3f axisOfRotation;
    Vector3f rotation;
    Vector3f rotationalSpeed;
    Vector3f size;
    uint32_t color;
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    float emitAccumulator[2];
};
static_assert(sizeof(Particle) == 120, "30 words");

struct ParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID;
    int32_t receiverInstanceID;
};

// The float channels, in declaration order.
enum ParticleChannel
{
    kParticlePositionX, kParticlePositionY, kParticlePositionZ,
    kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ,
    kParticleAnimatedVelocityX, kParticleAnimatedVelocityY, kParticleAnimatedVelocityZ,
    kParticleEmitterVelocityX, kParticleEmitterVelocityY, kParticleEmitterVelocityZ,
    kParticleAxisOfRotationX, kParticleAxisOfRotationY, kParticleAxisOfRotationZ,
    kParticleRotationX, kParticleRotationY, kParticleRotationZ,
    kParticleRotationalSpeedX, kParticleRotationalSpeedY, kParticleRotationalSpeedZ,
    kParticleSizeX, kParticleSizeY, kParticleSizeZ,
    kParticleAgePercent, kParticleInvStartLifetime,
    kParticleEmitAccumulator0, kParticleEmitAccumulator1,
    kParticleFloatChannelCount
};

// Bytes one particle takes in the buffer at most: every float channel, the colour and the seed.
const size_t kParticleBytesEach = (kParticleFloatChannelCount + 2) * sizeof(float);

class ParticleBuffer
{
public:
    ParticleBuffer();
    ~ParticleBuffer();
    ParticleBuffer(const ParticleBuffer&) = delete;
    ParticleBuffer& operator=(const ParticleBuffer&) = delete;

    size_t GetCount() const { return m_Float[kParticlePositionX].size(); }
    size_t GetCapacity() const { return m_Float[kParticlePositionX].capacity(); }
    bool IsChannelPresent(int channel) const { return (m_PresentMask >> channel & 1u) != 0; }

    float* Channel(int channel) { return m_Float[channel].data(); }
    const float* Channel(int channel) const { return m_Float[channel].data(); }
    uint32_t* Colors() { return m_Color.data(); }
    const uint32_t* Colors() const { return m_Color.data(); }
    uint32_t* RandomSeeds() { return m_RandomSeed.data(); }
    const uint32_t* RandomSeeds() const { return m_RandomSeed.data(); }

    // n is a multiple of 64.
    void Reserve(size_t n);
    void Resize(size_t n);
    void SetUsesAxisOfRotation();
    void SetUsesRotationalSpeed();
    void SetUses3DRotation();
    void SetUses3DSize();
    void SetUsesEmitterVelocity();
    void SetUsesCollisionEvents(bool value);
    void SetUsesInsideTrigger(bool value);
    void SetNumEmitAccumulators(int k);
    // The owner clears the 3D flags when no module needs them (the arrays stay allocated).
    void ClearUses3DRotation()
    {
        m_Uses3DRotation = false;
        UpdatePresentMask();
    }
    void ClearUses3DSize()
    {
        m_Uses3DSize = false;
        UpdatePresentMask();
    }

    void CopyParticle(size_t destination, size_t source);
    // Exchanges two particles in every channel present, and their inside-trigger bits.
    void SwapParticles(size_t i, size_t j);
    void AddParticles(const Particle* records, size_t n, const Vector3f& emitterVelocity);
    void SetFromParticles(const Particle* records, size_t n, size_t first);
    void CopyToParticles(Particle* records, size_t n, size_t first) const;
    void ClearTriggerIndices();
    // Count 0, trigger lists emptied, trigger bits zeroed.
    void Clear();

    bool UsesAxisOfRotation() const { return m_UsesAxisOfRotation; }
    bool UsesRotationalSpeed() const { return m_UsesRotationalSpeed; }
    bool Uses3DRotation() const { return m_Uses3DRotation; }
    bool Uses3DSize() const { return m_Uses3DSize; }
    bool UsesEmitterVelocity() const { return m_UsesEmitterVelocity; }
    bool UsesCollisionEvents() const { return m_UsesCollisionEvents; }
    bool UsesInsideTrigger() const { return m_UsesInsideTrigger; }
    int GetNumEmitAccumulators() const { return m_NumEmitAccumulators; }

    bool GetInsideTriggerBit(size_t i) const { return i < m_TriggerBitCount && (m_TriggerWords[i >> 5] >> (i & 31) & 1u) != 0; }
    void SetInsideTriggerBit(size_t i, bool value);
    size_t GetInsideTriggerBitCount() const { return m_TriggerBitCount; }

    dynamic_array<ParticleCollisionEvent>& GetCollisionEvents() { return m_CollisionEvents; }
    dynamic_array<int32_t>& GetTriggerIndices(int row) { return m_TriggerIndices[row]; }

    // Reference count: 1 for the owning system; the release that reaches 0 frees the buffer.
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // True when this release dropped the last reference.
    bool Release() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    // Run by the release that frees the buffer (the owner hands over what must live as long).
    void SetReleaseCallback(void (*callback)(void*), void* data)
    {
        m_ReleaseCallback = callback;
        m_ReleaseData = data;
    }
    void RunReleaseCallback()
    {
        if (m_ReleaseCallback != nullptr)
            m_ReleaseCallback(m_ReleaseData);
    }

private:
    // Switches a set on: reserve to the position capacity, size to the count, fill to the next
    // multiple of 4 with the value.
    void PrepareChannel(int channel, float value);
    void GrowTriggerBits(size_t n);
    void ConvertRecord(const Particle& record, size_t slot, bool full);
    // The present float channels as bits, kept with the flags.
    void UpdatePresentMask();
    static bool ComputeChannelPresent(int channel, const ParticleBuffer& b);

    dynamic_array<float> m_Float[kParticleFloatChannelCount];
    dynamic_array<uint32_t> m_Color;
    dynamic_array<uint32_t> m_RandomSeed;
    dynamic_array<ParticleCollisionEvent> m_CollisionEvents;
    dynamic_array<int32_t> m_TriggerIndices[4];
    uint32_t* m_TriggerWords;
    size_t m_TriggerBitCount;
    size_t m_TriggerWordCount;
    bool m_UsesAxisOfRotation;
    bool m_UsesRotationalSpeed;
    bool m_Uses3DRotation;
    bool m_Uses3DSize;
    bool m_UsesEmitterVelocity;
    bool m_UsesCollisionEvents;
    bool m_UsesInsideTrigger;
    int32_t m_NumEmitAccumulators;
    std::atomic<int32_t> m_RefCount;
    uint32_t m_PresentMask = 0;
    void (*m_ReleaseCallback)(void*) = nullptr;
    void* m_ReleaseData = nullptr;
};

// Drops one reference of a buffer made with label "Particles"; the last one runs the release
// callback and frees the buffer.
void ReleaseParticleBuffer(ParticleBuffer* buffer);

inline size_t RoundUpToMultiple(size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }
