#pragma once
#include <cstdint>

// Colour of four floats, nominally 0..1.
struct ColorRGBAf
{
    float r, g, b, a;

    constexpr ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }
    bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }
};

// The value clamped to [0, 1] (NaN counts as 0), times 255, plus 0.5, truncated: 0.5 gives 128.
inline uint8_t FloatToByteClamped(float value)
{
    if (!(value > 0.0f))
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
    return static_cast<uint8_t>(static_cast<int>(value * 255.0f + 0.5f));
}

// Colour of four bytes r, g, b, a; read as one little-endian 32-bit value red is the lowest byte.
struct ColorRGBA32
{
    uint8_t r, g, b, a;

    constexpr ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    explicit constexpr ColorRGBA32(uint32_t packed)
        : r(uint8_t(packed)), g(uint8_t(packed >> 8)), b(uint8_t(packed >> 16)), a(uint8_t(packed >> 24)) {}

    // Each channel through FloatToByteClamped.
    void FromColorRGBAf(const ColorRGBAf& c)
    {
        r = FloatToByteClamped(c.r);
        g = FloatToByteClamped(c.g);
        b = FloatToByteClamped(c.b);
        a = FloatToByteClamped(c.a);
    }

    constexpr uint32_t GetUInt32() const { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24); }
    bool operator==(const ColorRGBA32& c) const { return GetUInt32() == c.GetUInt32(); }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }

    // Serialized as "ColorRGBA": one unsigned int "rgba" (version 2).
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t rgba = GetUInt32();
        transfer.Transfer(rgba, "rgba");
        if (transfer.IsReading())
            *this = ColorRGBA32(rgba);
    }
};
