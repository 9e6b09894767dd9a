/*
 * Stores particles as parallel arrays, one per float component plus colour and seed, and converts
 * them to and from the Particle record. The flags that switch optional channels on feed a bit
 * mask, and sizing, copying and swapping walk that mask, so a flag change must be followed by a
 * mask update. The position X array supplies the count and capacity that the other arrays follow.
 * New slots come uninitialised from Resize, and the adding code fills them. The inside-trigger
 * bits live in a separately allocated word array that grows but does not shrink with the count.
 */
#include "Particles/ParticleBuffer.h"

#include "Foundation/Memory/MemoryManager.h"

#include <cstring>
#include <utility>
#include <xmmintrin.h>

ParticleBuffer::ParticleBuffer()
    : m_Color(kMemDynamicArray), m_RandomSeed(kMemDynamicArray), m_CollisionEvents(kMemDynamicArray), m_TriggerWords(nullptr),
      m_TriggerBitCount(0), m_TriggerWordCount(0), m_UsesAxisOfRotation(false), m_UsesRotationalSpeed(false),
      m_Uses3DRotation(false), m_Uses3DSize(false), m_UsesEmitterVelocity(false), m_UsesCollisionEvents(false),
      m_UsesInsideTrigger(false), m_NumEmitAccumulators(0), m_RefCount(1)
{
    // Runs in the body because it reads the flags set above. With a zero mask, Reserve and Resize
    // would skip even the position arrays, and the count would stay 0.
    UpdatePresentMask();
}

// Call after any change to a flag or to the accumulator count. The 28 channels fit in the 32-bit
// mask.
void ParticleBuffer::UpdatePresentMask()
{
    uint32_t mask = 0;
    for (int c = 0; c < kParticleFloatChannelCount; ++c)
        if (ComputeChannelPresent(c, *this))
            mask |= 1u << c;
    m_PresentMask = mask;
}

ParticleBuffer::~ParticleBuffer()
{
    QORVA_FREE(kMemDefault, m_TriggerWords);
}

// Rotational speed X and Y depend on two flags, so switching on either one can make them present.
// Channels not named here belong to every particle.
bool ParticleBuffer::ComputeChannelPresent(int c, const ParticleBuffer& b)
{
    switch (c)
    {
    case kParticleEmitterVelocityX: case kParticleEmitterVelocityY: case kParticleEmitterVelocityZ:
        return b.m_UsesEmitterVelocity;
    case kParticleAxisOfRotationX: case kParticleAxisOfRotationY: case kParticleAxisOfRotationZ:
        return b.m_UsesAxisOfRotation;
    case kParticleRotationX: case kParticleRotationY:
        return b.m_Uses3DRotation;
    case kParticleRotationalSpeedX: case kParticleRotationalSpeedY:
        return b.m_UsesRotationalSpeed && b.m_Uses3DRotation;
    case kParticleRotationalSpeedZ:
        return b.m_UsesRotationalSpeed;
    case kParticleSizeY: case kParticleSizeZ:
        return b.m_Uses3DSize;
    case kParticleEmitAccumulator0:
        return b.m_NumEmitAccumulators >= 1;
    case kParticleEmitAccumulator1:
        return b.m_NumEmitAccumulators >= 2;
    default:
        return true;
    }
}

void ParticleBuffer::Reserve(size_t n)
{
    // Only position X is asked, which works because a channel switched on later is reserved to
    // this same capacity.
    if (GetCapacity() >= n)
        return;
    for (int c = 0; c < kParticleFloatChannelCount; ++c)
        if (IsChannelPresent(c))
            m_Float[c].reserve(n);
    m_Color.reserve(n);
    m_RandomSeed.reserve(n);
    if (m_UsesInsideTrigger)
        GrowTriggerBits(n);
}

// Slots gained here hold garbage until the caller writes them. Growing without a prior Reserve
// leaves the new capacity to the array, so the multiple of 64 is kept by reserving first.
void ParticleBuffer::Resize(size_t n)
{
    if (n == GetCount())
        return;
    for (int c = 0; c < kParticleFloatChannelCount; ++c)
        if (IsChannelPresent(c))
            m_Float[c].resize_uninitialized(n);
    m_Color.resize_uninitialized(n);
    m_RandomSeed.resize_uninitialized(n);
    // Does nothing when shrinking: bits above the new count keep their values, which is why
    // AddParticles clears the bit of each slot it fills.
    if (m_UsesInsideTrigger)
        GrowTriggerBits(n);
}

// Overwrites whatever the channel held, so switching a set on again resets it. The caller must
// issue the store fence once its channels are filled.
void ParticleBuffer::PrepareChannel(int channel, float value)
{
    dynamic_array<float>& a = m_Float[channel];
    const size_t count = GetCount();
    a.reserve(GetCapacity() > count ? GetCapacity() : count);
    a.resize_uninitialized(count);
    // Capacity is a multiple of 64 (or the array is empty): the fill to the next multiple of 4 stays
    // inside it. Arrays are 16-byte aligned.
    const size_t end = RoundUpToMultiple(count, 4);
    // With count 5 and capacity 64, end is 8 and the vector loop writes two blocks. If the rounded
    // end would pass the capacity, only the live slots are written, one by one.
    if (end > a.capacity())
    {
        for (size_t i = 0; i < count; ++i)
            a[i] = value;
        return;
    }
    float* data = a.data();
    const __m128 v = _mm_set1_ps(value);
    // Streaming stores need 16-byte aligned addresses and are weakly ordered, hence the fence in
    // the callers.
    for (size_t i = 0; i < end; i += 4)
        _mm_stream_ps(data + i, v);
}

// The fill (0, 1, 0) is the same axis CopyToParticles reports while the channel is absent, so
// switching it on does not change what scripts read.
void ParticleBuffer::SetUsesAxisOfRotation()
{
    m_UsesAxisOfRotation = true;
    UpdatePresentMask();
    PrepareChannel(kParticleAxisOfRotationX, 0.0f);
    PrepareChannel(kParticleAxisOfRotationY, 1.0f);
    PrepareChannel(kParticleAxisOfRotationZ, 0.0f);
    // Makes the streamed values visible before any store that follows, such as one that hands the
    // buffer to another thread.
    _mm_sfence();
}

void ParticleBuffer::SetUsesRotationalSpeed()
{
    m_UsesRotationalSpeed = true;
    UpdatePresentMask();
    if (m_Uses3DRotation)
    {
        PrepareChannel(kParticleRotationalSpeedX, 0.0f);
        PrepareChannel(kParticleRotationalSpeedY, 0.0f);
    }
    PrepareChannel(kParticleRotationalSpeedZ, 0.0f);
    _mm_sfence();
}

void ParticleBuffer::SetUses3DRotation()
{
    m_Uses3DRotation = true;
    UpdatePresentMask();
    PrepareChannel(kParticleRotationX, 0.0f);
    PrepareChannel(kParticleRotationY, 0.0f);
    _mm_sfence();
    // With speed already in use, the new mask counts speed X and Y as present although their
    // arrays may still be empty. They must be sized before anything walks the mask.
    if (m_UsesRotationalSpeed)
        SetUsesRotationalSpeed();
}

void ParticleBuffer::SetUses3DSize()
{
    m_Uses3DSize = true;
    UpdatePresentMask();
    const size_t count = GetCount();
    for (int c : {kParticleSizeY, kParticleSizeZ})
    {
        dynamic_array<float>& a = m_Float[c];
        a.reserve(GetCapacity() > count ? GetCapacity() : count);
        a.resize_uninitialized(count);
        const size_t end = RoundUpToMultiple(count, 4) <= a.capacity() ? RoundUpToMultiple(count, 4) : count;
        // Y and Z start as copies of X, so particles keep their uniform size until something
        // writes the axes separately.
        if (end > 0)
            std::memcpy(a.data(), m_Float[kParticleSizeX].data(), end * sizeof(float));
    }
}

void ParticleBuffer::SetUsesEmitterVelocity()
{
    m_UsesEmitterVelocity = true;
    UpdatePresentMask();
    PrepareChannel(kParticleEmitterVelocityX, 0.0f);
    PrepareChannel(kParticleEmitterVelocityY, 0.0f);
    PrepareChannel(kParticleEmitterVelocityZ, 0.0f);
    _mm_sfence();
}

void ParticleBuffer::SetUsesCollisionEvents(bool value)
{
    // An unchanged value must leave the list alone: UpdateCollisions calls this on every pass, and
    // events already gathered have to survive.
    if (value == m_UsesCollisionEvents)
        return;
    m_UsesCollisionEvents = value;
    if (!value)
        m_CollisionEvents.resize_uninitialized(0);
}

void ParticleBuffer::SetUsesInsideTrigger(bool value)
{
    if (value == m_UsesInsideTrigger)
        return;
    m_UsesInsideTrigger = value;
    QORVA_FREE(kMemDefault, m_TriggerWords);
    m_TriggerWords = nullptr;
    // Zero counts make GetInsideTriggerBit answer false without touching the null pointer, and
    // make GrowTriggerBits start from cleared words.
    m_TriggerBitCount = m_TriggerWordCount = 0;
    if (value)
        GrowTriggerBits(GetCount());
}

void ParticleBuffer::GrowTriggerBits(size_t n)
{
    if (m_TriggerBitCount >= n)
        return;
    // 40 bits need (40 + 31) / 32 = 2 words.
    const size_t words = (n + 31) / 32;
    uint32_t* grown = static_cast<uint32_t*>(QORVA_MALLOC_ALIGNED(kMemDefault, words * sizeof(uint32_t) + 4, 4));
    if (m_TriggerWordCount > 0)
        std::memcpy(grown, m_TriggerWords, m_TriggerWordCount * sizeof(uint32_t));
    for (size_t w = m_TriggerWordCount; w < words; ++w)
        grown[w] = 0;
    // Clear the bits beyond the old count inside the old last word.
    if ((m_TriggerBitCount & 31) != 0)
        grown[m_TriggerBitCount >> 5] &= (1u << (m_TriggerBitCount & 31)) - 1u;
    QORVA_FREE(kMemDefault, m_TriggerWords);
    m_TriggerWords = grown;
    m_TriggerBitCount = n;
    m_TriggerWordCount = words;
    // Keeps the unused high bits of the last word zero. For n = 40, 40 & 31 is 8, so word 1 keeps
    // its low 8 bits.
    if ((n & 31) != 0)
        grown[words - 1] &= (1u << (n & 31)) - 1u;
}

void ParticleBuffer::SetInsideTriggerBit(size_t i, bool value)
{
    // An index out of range is ignored, which also covers the state without trigger words. Index
    // 37 lands in word 1, bit 5.
    if (i >= m_TriggerBitCount)
        return;
    if (value)
        m_TriggerWords[i >> 5] |= 1u << (i & 31);
    else
        m_TriggerWords[i >> 5] &= ~(1u << (i & 31));
}

void ParticleBuffer::SetNumEmitAccumulators(int k)
{
    k = k < 0 ? 0 : (k > 2 ? 2 : k);
    // Starts at the old number, so accumulators already in use keep their values: going from 1 to
    // 2 clears only the second. Lowering the number merely drops channels from the mask.
    for (int i = m_NumEmitAccumulators; i < k; ++i)
    {
        dynamic_array<float>& a = m_Float[kParticleEmitAccumulator0 + i];
        const size_t count = GetCount();
        a.reserve(GetCapacity() > count ? GetCapacity() : count);
        a.resize_uninitialized(count);
        const size_t end = RoundUpToMultiple(count, 4) <= a.capacity() ? RoundUpToMultiple(count, 4) : count;
        if (end > 0)
            std::memset(a.data(), 0, end * sizeof(float));
    }
    m_NumEmitAccumulators = k;
    UpdatePresentMask();
}

void ParticleBuffer::CopyParticle(size_t d, size_t s)
{
    // Each round takes the lowest set bit, and mask & (mask - 1) removes it, so absent channels
    // cost nothing.
    for (uint32_t mask = m_PresentMask; mask != 0; mask &= mask - 1)
    {
        const int c = __builtin_ctz(mask);
        m_Float[c][d] = m_Float[c][s];
    }
    m_Color[d] = m_Color[s];
    m_RandomSeed[d] = m_RandomSeed[s];
    // The particle keeps whether it was inside a trigger.
    if (s < m_TriggerBitCount)
        SetInsideTriggerBit(d, GetInsideTriggerBit(s));
}

void ParticleBuffer::SwapParticles(size_t i, size_t j)
{
    for (uint32_t mask = m_PresentMask; mask != 0; mask &= mask - 1)
    {
        float* c = m_Float[__builtin_ctz(mask)].data();
        const float t = c[i];
        c[i] = c[j];
        c[j] = t;
    }
    std::swap(m_Color[i], m_Color[j]);
    std::swap(m_RandomSeed[i], m_RandomSeed[j]);
    if (m_UsesInsideTrigger)
    {
        // Both bits are read before either is written, otherwise the second write would see the
        // first one's result.
        const bool a = GetInsideTriggerBit(i), b = GetInsideTriggerBit(j);
        SetInsideTriggerBit(i, b);
        SetInsideTriggerBit(j, a);
    }
}

// Without full, animated velocity and accumulators start at zero instead of coming from the
// record. Emitter velocity is left to the callers, which take it from different sources.
void ParticleBuffer::ConvertRecord(const Particle& p, size_t i, bool full)
{
    m_Float[kParticlePositionX][i] = p.position.x;
    m_Float[kParticlePositionY][i] = p.position.y;
    m_Float[kParticlePositionZ][i] = p.position.z;
    m_Float[kParticleVelocityX][i] = p.velocity.x;
    m_Float[kParticleVelocityY][i] = p.velocity.y;
    m_Float[kParticleVelocityZ][i] = p.velocity.z;
    m_Float[kParticleAnimatedVelocityX][i] = full ? p.animatedVelocity.x : 0.0f;
    m_Float[kParticleAnimatedVelocityY][i] = full ? p.animatedVelocity.y : 0.0f;
    m_Float[kParticleAnimatedVelocityZ][i] = full ? p.animatedVelocity.z : 0.0f;
    if (m_UsesAxisOfRotation)
    {
        m_Float[kParticleAxisOfRotationX][i] = p.axisOfRotation.x;
        m_Float[kParticleAxisOfRotationY][i] = p.axisOfRotation.y;
        m_Float[kParticleAxisOfRotationZ][i] = p.axisOfRotation.z;
    }
    const float start = p.startLifetime;
    // Lifetime is stored as age in percent and an inverse: start 5 with 2 remaining gives 60 and
    // 0.2. A zero start gives age 0 and an infinite inverse, which CopyToParticles turns back into
    // zero lifetimes.
    m_Float[kParticleAgePercent][i] = start != 0.0f ? (start - p.remainingLifetime) / start * 100.0f : 0.0f;
    m_Float[kParticleInvStartLifetime][i] = 1.0f / start;
    m_Float[kParticleSizeX][i] = p.size.x;
    if (m_Uses3DSize)
    {
        m_Float[kParticleSizeY][i] = p.size.y;
        m_Float[kParticleSizeZ][i] = p.size.z;
    }
    m_Float[kParticleRotationZ][i] = p.rotation.z;
    if (m_Uses3DRotation)
    {
        m_Float[kParticleRotationX][i] = p.rotation.x;
        m_Float[kParticleRotationY][i] = p.rotation.y;
    }
    if (m_UsesRotationalSpeed)
    {
        m_Float[kParticleRotationalSpeedZ][i] = p.rotationalSpeed.z;
        if (m_Uses3DRotation)
        {
            m_Float[kParticleRotationalSpeedX][i] = p.rotationalSpeed.x;
            m_Float[kParticleRotationalSpeedY][i] = p.rotationalSpeed.y;
        }
    }
    m_Color[i] = p.color;
    m_RandomSeed[i] = p.randomSeed;
    for (int k = 0; k < m_NumEmitAccumulators; ++k)
        m_Float[kParticleEmitAccumulator0 + k][i] = full ? p.emitAccumulator[k] : 0.0f;
}

void ParticleBuffer::AddParticles(const Particle* records, size_t n, const Vector3f& emitterVelocity)
{
    const size_t c = GetCount();
    // Reserving before resizing keeps the capacity a multiple of 64: 60 particles plus 10 reserve
    // 128.
    Reserve(RoundUpToMultiple(c + n, 64));
    Resize(c + n);
    for (size_t k = 0; k < n; ++k)
    {
        const size_t i = c + k;
        ConvertRecord(records[k], i, false);
        if (m_UsesEmitterVelocity)
        {
            m_Float[kParticleEmitterVelocityX][i] = emitterVelocity.x;
            m_Float[kParticleEmitterVelocityY][i] = emitterVelocity.y;
            m_Float[kParticleEmitterVelocityZ][i] = emitterVelocity.z;
        }
        if (m_UsesInsideTrigger)
            SetInsideTriggerBit(i, false);
    }
}

// Overwrites existing slots without resizing or checking, so first + n must not exceed the count.
// Trigger bits stay as they were.
void ParticleBuffer::SetFromParticles(const Particle* records, size_t n, size_t first)
{
    for (size_t k = 0; k < n; ++k)
    {
        const size_t i = first + k;
        ConvertRecord(records[k], i, true);
        if (m_UsesEmitterVelocity)
        {
            m_Float[kParticleEmitterVelocityX][i] = records[k].emitterVelocity.x;
            m_Float[kParticleEmitterVelocityY][i] = records[k].emitterVelocity.y;
            m_Float[kParticleEmitterVelocityZ][i] = records[k].emitterVelocity.z;
        }
    }
}

void ParticleBuffer::CopyToParticles(Particle* records, size_t n, size_t first) const
{
    for (size_t k = 0; k < n; ++k)
    {
        const size_t i = first + k;
        Particle& p = records[k];
        // Relies on X, Y and Z of a quantity being consecutive in the channel enum.
        auto v = [&](int c) { return Vector3f(m_Float[c][i], m_Float[c + 1][i], m_Float[c + 2][i]); };
        p.position = v(kParticlePositionX);
        p.velocity = v(kParticleVelocityX);
        p.animatedVelocity = v(kParticleAnimatedVelocityX);
        p.emitterVelocity = m_UsesEmitterVelocity ? v(kParticleEmitterVelocityX) : Vector3f(0, 0, 0);
        p.axisOfRotation = m_UsesAxisOfRotation ? v(kParticleAxisOfRotationX) : Vector3f(0, 1, 0);
        p.rotation = Vector3f(m_Uses3DRotation ? m_Float[kParticleRotationX][i] : 0.0f, m_Uses3DRotation ? m_Float[kParticleRotationY][i] : 0.0f,
                              m_Float[kParticleRotationZ][i]);
        if (m_UsesRotationalSpeed)
            p.rotationalSpeed = Vector3f(m_Uses3DRotation ? m_Float[kParticleRotationalSpeedX][i] : 0.0f,
                                         m_Uses3DRotation ? m_Float[kParticleRotationalSpeedY][i] : 0.0f, m_Float[kParticleRotationalSpeedZ][i]);
        else
            p.rotationalSpeed = Vector3f(0, 0, 0);
        const float sx = m_Float[kParticleSizeX][i];
        p.size = m_Uses3DSize ? Vector3f(sx, m_Float[kParticleSizeY][i], m_Float[kParticleSizeZ][i]) : Vector3f(sx, sx, sx);
        p.color = m_Color[i];
        p.randomSeed = m_RandomSeed[i];
        const float inv = m_Float[kParticleInvStartLifetime][i];
        // Reverses ConvertRecord: age 60 with inverse 0.2 gives (1 - 0.6) / 0.2 = 2 remaining of 1
        // / 0.2 = 5.
        p.remainingLifetime = (1.0f - m_Float[kParticleAgePercent][i] * 0.01f) / inv;
        p.startLifetime = 1.0f / inv;
        for (int a = 0; a < 2; ++a)
            p.emitAccumulator[a] = a < m_NumEmitAccumulators ? m_Float[kParticleEmitAccumulator0 + a][i] : 0.0f;
    }
}

void ParticleBuffer::ClearTriggerIndices()
{
    for (auto& row : m_TriggerIndices)
        row.resize_uninitialized(0);
}

void ParticleBuffer::Clear()
{
    Resize(0);
    ClearTriggerIndices();
    // Needed because Resize(0) leaves the bits in place. The words stay allocated for reuse.
    if (m_TriggerWordCount > 0)
        std::memset(m_TriggerWords, 0, m_TriggerWordCount * sizeof(uint32_t));
}

void ReleaseParticleBuffer(ParticleBuffer* buffer)
{
    // Release changes the count, so it must run exactly once per dropped reference.
    if (buffer == nullptr || !buffer->Release())
        return;
    // Must come before the delete, since the callback and its data are stored in the buffer
    // itself.
    buffer->RunReleaseCallback();
    QORVA_DELETE(buffer, kMemParticles);
}
