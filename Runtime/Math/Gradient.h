#pragma once
#include "Math/Color.h"
#include <cstdint>

struct GradientColorKey
{
    ColorRGBAf color;   // alpha ignored
    float time;
};

struct GradientAlphaKey
{
    float alpha;
    float time;
};

// A gradient baked into stops for the particle system: colours, 16-bit times and
// 0x1000000 / span reciprocals between stops.
struct GradientLookup
{
    ColorRGBA32 colors[16];
    uint32_t times[16];
    uint32_t reciprocals[16];
    int32_t count;
};

// A colour ramp over 0..1 of up to eight colour keys and eight alpha keys with 16-bit times,
// blended in 8-bit fixed point. Colour key i uses the rgb bytes of slot i, alpha key i its alpha.
class Gradient
{
public:
    enum { kMaxKeys = 8 };

    ColorRGBA32 m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;

    Gradient();

    ColorRGBA32 Evaluate(float time) const;
    void SetColorKeys(const GradientColorKey* keys, int count);
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    void SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys, int alphaCount);
    // A gradient needs two keys of each kind: fewer are repaired to two equal keys at 0 and 1.
    void RepairColorKeys();
    void RepairAlphaKeys();
    void BakeGradientLookup(GradientLookup& out) const;

    static uint16_t TimeToUInt16(float t);
    static uint8_t ChannelToByte(float c);

    static const char* GetTypeString() { return "GradientNEW"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kKeyNames[kMaxKeys] = { "key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7" };
        static const char* const kColorTimeNames[kMaxKeys] = { "ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7" };
        static const char* const kAlphaTimeNames[kMaxKeys] = { "atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7" };
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_Keys[i], kKeyNames[i]);
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i]);
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i]);
        transfer.Transfer(m_NumColorKeys, "m_NumColorKeys");
        transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys");
        transfer.Align();
        if (transfer.IsReading())
        {
            RepairColorKeys();
            RepairAlphaKeys();
        }
    }
};
