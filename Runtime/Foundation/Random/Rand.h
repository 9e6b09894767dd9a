#pragma once

// Small xorshift generator over 128 bits of state. Its sequence for a given seed is fixed: saved
// states replay exactly.

#include <cstdint>
#include <cstring>

struct RandState
{
    uint32_t x, y, z, w;
};

class Rand
{
public:
    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    void SetSeed(uint32_t seed)
    {
        m_State.x = seed;
        m_State.y = m_State.x * 1812433253u + 1u;
        m_State.z = m_State.y * 1812433253u + 1u;
        m_State.w = m_State.z * 1812433253u + 1u;
    }

    uint32_t GetSeed() const { return m_State.x; }

    uint32_t Get()
    {
        Step();
        return m_State.w;
    }

    uint64_t Get64()
    {
        Step();
        uint64_t v = m_State.w;
        v ^= v >> 12;
        v ^= v << 25;
        v ^= v >> 27;
        return v * 0x2545F4914F6CDD1Dull;
    }

    float GetFloat() { return GetFloatFromInt(Get()); }
    float GetSignedFloat() { return GetFloat() * 2.0f - 1.0f; }

    // The low 23 bits scaled by the float nearest to 1/8388607, so 0x7FFFFF maps to exactly 1.
    static float GetFloatFromInt(uint32_t v)
    {
        const uint32_t bits = 0x34000001u;
        float scale;
        std::memcpy(&scale, &bits, sizeof(scale));
        return static_cast<float>(v & 0x7FFFFFu) * scale;
    }

    static uint8_t GetByteFromInt(uint32_t v) { return static_cast<uint8_t>((v >> 15) & 0xFFu); }

    RandState GetState() const { return m_State; }
    void SetState(const RandState& state) { m_State = state; }

private:
    void Step()
    {
        uint32_t t = m_State.x ^ (m_State.x << 11);
        m_State.x = m_State.y;
        m_State.y = m_State.z;
        m_State.z = m_State.w;
        m_State.w = m_State.w ^ (m_State.w >> 19) ^ t ^ (t >> 8);
    }

    RandState m_State;
};
