/*
 * Blends a colour ramp from two independent key lists that share one array of slots: colour keys
 * use the rgb bytes, alpha keys the alpha byte, each list with its own times and count. The
 * setters quantise keys to bytes and 16-bit times, sort them and repair lists of fewer than two
 * keys, which gives Evaluate the ordered times it searches. Evaluate blends both lists in integer
 * arithmetic, and the baking step calls it at each distinct key time.
 */
#include "Math/Gradient.h"
#include <algorithm>

namespace
{
// Fraction of the way from t0 to t1, 0..256.
uint32_t Fraction(int t, int t0, int t1)
{
    // With sorted times a zero span arises just when the first two keys coincide; t then equals
    // t0, so a divisor of 1 yields 0 and the first key wins.
    int span = t1 - t0;
    if (span == 0)
        span = 1;
    // The difference is at most 65535, so the shift by 16 still fits 32 bits. Halfway through a
    // full span, 32768 of 65535, gives 32768 >> 8 = 128; t equal to t1 gives 256.
    return ((uint32_t(t - t0) << 16) / uint32_t(span)) >> 8;
}

// t held to 0..1, a NaN taken for 0 (std::clamp passes a NaN through, and converting it is undefined).
float ClampUnit(float t)
{
    return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
}

// First key i ≥ 1 whose time is not below t (t already held to the key range).
int FindSegment(const uint16_t* times, int count, int t)
{
    int i = 1;
    // Needs count of at least 2 and stops at the last key. With times 0, 100, 100, 200, t = 100
    // ends on key 1 while t = 101 blends keys 2 and 3, so two keys at one time make a hard step.
    while (i < count - 1 && t > times[i])
        ++i;
    return i;
}
}

Gradient::Gradient()
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        m_Keys[i] = i < 2 ? ColorRGBA32(255, 255, 255, 255) : ColorRGBA32(0, 0, 0, 0);
        m_ColorTimes[i] = m_AlphaTimes[i] = 0;
    }
    // The two white keys span the whole range, so a new gradient is valid without a repair.
    m_ColorTimes[1] = m_AlphaTimes[1] = 65535;
    m_NumColorKeys = m_NumAlphaKeys = 2;
}

uint16_t Gradient::TimeToUInt16(float t)
{
    return uint16_t(ClampUnit(t) * 65535.0f + 0.5f);
}

uint8_t Gradient::ChannelToByte(float c)
{
    return uint8_t(ClampUnit(c) * 255.0f + 0.5f);
}

ColorRGBA32 Gradient::Evaluate(float time) const
{
    uint32_t result = 0xFFFFFFFFu;
    // Same rounding as TimeToUInt16, so a time equal to a key's time lands exactly on that key.
    const int t = int(ClampUnit(time) * 65535.0f + 0.5f);

    // Counts are held to the slots there are (a file may claim more).
    const int colorCount = std::min<int>(m_NumColorKeys, kMaxKeys);
    if (colorCount > 1)
    {
        int tc = std::clamp<int>(t, m_ColorTimes[0], m_ColorTimes[colorCount - 1]);
        int i = FindSegment(m_ColorTimes, colorCount, tc);
        uint32_t f = Fraction(tc, m_ColorTimes[i - 1], m_ColorTimes[i]);
        uint32_t a = m_Keys[i - 1].GetUInt32();
        uint32_t b = m_Keys[i].GetUInt32();
        // Two channels are blended in one multiply, 16 bits apart. A falling channel makes the
        // subtraction wrap, but the stray bits lie outside the masked bytes. Each byte becomes a +
        // floor((b − a) · f / 256): 255 to 0 at f = 128 gives 255 − 128 = 127, and f = 256 gives b
        // exactly.
        uint32_t low = (((((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * f) >> 8) + (a & 0x00FF00FFu)) & 0x00FF00FFu;
        // The other two channels are moved down for the multiply; the product by f already stands
        // 8 bits higher, so no shift back is needed.
        uint32_t high = (((((b >> 8) & 0x00FF00FFu) - ((a & 0xFF00FF00u) >> 8)) * f) + (a & 0xFF00FF00u)) & 0xFF00FF00u;
        result = high | low;
    }

    const int alphaCount = std::min<int>(m_NumAlphaKeys, kMaxKeys);
    if (alphaCount > 1)
    {
        int ta = std::clamp<int>(t, m_AlphaTimes[0], m_AlphaTimes[alphaCount - 1]);
        int i = FindSegment(m_AlphaTimes, alphaCount, ta);
        int f = int(Fraction(ta, m_AlphaTimes[i - 1], m_AlphaTimes[i]));
        int a0 = m_Keys[i - 1].a, a1 = m_Keys[i].a;
        int alpha = a0 + (((a1 - a0) * f) >> 8);   // arithmetic shift: floor division by 256
        // Replaces the alpha that was blended along with the colour, since alpha keys have their
        // own times.
        result = (result & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
    }
    return ColorRGBA32(result);
}

void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    // Keys past the eighth are dropped, and a negative count is taken as 0.
    int n = std::clamp(count, 0, int(kMaxKeys));
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].r = ChannelToByte(keys[i].color.r);
        m_Keys[i].g = ChannelToByte(keys[i].color.g);
        m_Keys[i].b = ChannelToByte(keys[i].color.b);
        m_ColorTimes[i] = TimeToUInt16(keys[i].time);
    }
    m_NumColorKeys = uint8_t(n);
    // Stable exchange sort; colour bytes and time move together, alpha stays.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && m_ColorTimes[j] < m_ColorTimes[j - 1]; --j)
        {
            // The strict comparison keeps keys of equal time in the caller's order, which decides
            // the two sides of a hard step.
            std::swap(m_ColorTimes[j], m_ColorTimes[j - 1]);
            std::swap(m_Keys[j].r, m_Keys[j - 1].r);
            std::swap(m_Keys[j].g, m_Keys[j - 1].g);
            std::swap(m_Keys[j].b, m_Keys[j - 1].b);
        }
    RepairColorKeys();
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    int n = std::clamp(count, 0, int(kMaxKeys));
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].a = ChannelToByte(keys[i].alpha);
        m_AlphaTimes[i] = TimeToUInt16(keys[i].time);
    }
    m_NumAlphaKeys = uint8_t(n);
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && m_AlphaTimes[j] < m_AlphaTimes[j - 1]; --j)
        {
            std::swap(m_AlphaTimes[j], m_AlphaTimes[j - 1]);
            std::swap(m_Keys[j].a, m_Keys[j - 1].a);
        }
    RepairAlphaKeys();
}

void Gradient::SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys, int alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

void Gradient::RepairColorKeys()
{
    if (m_NumColorKeys > kMaxKeys)
        m_NumColorKeys = kMaxKeys;
    if (m_NumColorKeys > 1)
        return;
    m_NumColorKeys = 2;
    // One key becomes a constant ramp and loses its own time. With no key at all, the colour
    // already in slot 0 is used.
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = 65535;
}

void Gradient::RepairAlphaKeys()
{
    if (m_NumAlphaKeys > kMaxKeys)
        m_NumAlphaKeys = kMaxKeys;
    if (m_NumAlphaKeys > 1)
        return;
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = 65535;
}

void Gradient::BakeGradientLookup(GradientLookup& out) const
{
    const int colorCount = std::min<int>(m_NumColorKeys, kMaxKeys);
    const int alphaCount = std::min<int>(m_NumAlphaKeys, kMaxKeys);
    int count = 0;
    for (int i = 0; i < colorCount; ++i)
        out.times[count++] = m_ColorTimes[i];
    for (int i = 0; i < alphaCount; ++i)
        out.times[count++] = m_AlphaTimes[i];

    // Removes duplicate times by moving the last entry into the gap, so j stays put to test the
    // moved entry. This breaks the order, hence the sort afterwards.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count;)
        {
            if (out.times[j] == out.times[i])
                out.times[j] = out.times[--count];
            else
                ++j;
        }
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && out.times[j] < out.times[j - 1]; --j)
            std::swap(out.times[j], out.times[j - 1]);

    // Dividing by 65535 and rounding again in Evaluate gives back the same 16-bit time.
    for (int j = 0; j < count; ++j)
        out.colors[j] = Evaluate(float(out.times[j]) / 65535.0f);
    // The added 1 makes span × reciprocal exceed 0x1000000 despite the truncated division: 65535
    // gives 256 + 1, and 65535 × 257 = 16842495. Entry 0 has no preceding stop and is not written.
    for (int j = 1; j < count; ++j)
        out.reciprocals[j] = 0x1000000u / std::max<uint32_t>(out.times[j] - out.times[j - 1], 1u) + 1u;
    out.count = count;
}
