// Internal calls of QorvaEngine.Mathf and QorvaEngine.LayerMask.

#include "BindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Math/PerlinNoise.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Misc/TagManager.h"

#include <cstring>

namespace
{
uint32_t NextPowerOfTwo(uint32_t v)
{
    // Subtracting 1 first keeps exact powers unchanged: 8 becomes 7, stays 7 through the shifts
    // and returns as 8. For 5, 4 (binary 100) is smeared to 7 and gives 8. Zero wraps to all ones
    // and comes back as 0.
    v -= 1;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1;
}

float FloatFromBits(uint32_t bits)
{
    float f;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules, which a pointer
    // cast would do.
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
}  // namespace

extern "C" {
int32_t Mathf_NextPowerOfTwo(int32_t value) { return static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(value))); }

int32_t Mathf_ClosestPowerOfTwo(int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    const uint32_t next = NextPowerOfTwo(v);
    const uint32_t previous = next >> 1;
    // The strict comparison sends ties upward: 5 lies 1 from 4 and 3 from 8 and gives 4, while 6
    // lies 2 from both and gives 8.
    return static_cast<int32_t>(v - previous < next - v ? previous : next);
}

uint8_t Mathf_IsPowerOfTwo(int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    // Clearing the lowest set bit leaves 0 when at most one bit was set: 8 & 7 is 0, 6 & 5 is 4.
    // Zero also passes and answers 1.
    return (v & (v - 1)) == 0 ? 1 : 0;
}

float Mathf_GammaToLinearSpace(float value) { return GammaToLinearSpace(value); }
float Mathf_LinearToGammaSpace(float value) { return LinearToGammaSpace(value); }
// Shifts and scales the noise so that -0.69 maps to 0 and 0.793 to 1. The result is not clamped
// here.
float Mathf_PerlinNoise(float x, float y) { return (PerlinNoise2D(x, y) + 0.69f) / 1.483f; }
uint16_t Mathf_FloatToHalf(float value) { return FloatToHalf(value); }

// Sign to bit 31; denormals through a float subtraction; exponent 31 to infinity or NaN; the rest by
// re-biasing the exponent.
float Mathf_HalfToFloat(uint16_t value)
{
    // Moves the sign from bit 15 to bit 31.
    const uint32_t sign = static_cast<uint32_t>(value & 0x8000u) << 16;
    const uint32_t exponent = (value >> 10) & 0x1Fu;
    const uint32_t mantissa = value & 0x3FFu;
    uint32_t bits;
    if (exponent == 0)
    {
        if (mantissa == 0)
            bits = sign;
        else
        {
            // 0x38800000 is 2^-14. Adding the mantissa to its bits gives 2^-14 * (1 + m/1024), and
            // subtracting 2^-14 leaves m * 2^-24, already normalized; m = 1 gives 2^-24.
            const float magnitude = FloatFromBits(mantissa * 8192u + 0x38800000u) - FloatFromBits(0x38800000u);
            return sign ? -magnitude : magnitude;
        }
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000u | mantissa * 8192u;
    else
        bits = sign | ((value & 0x7FFFu) * 8192u + 0x38000000u);
    // Multiplying by 8192 shifts by 13 bits, the difference between 23 and 10 mantissa bits. For
    // 0x3C00 that is 0x07800000, plus 0x38000000 gives 0x3F800000, which is 1.0.
    return FloatFromBits(bits);
}

MonoString* LayerMask_LayerToName(int32_t layer)
{
    // A bad index is logged and answered with an empty string, not raised. The check must precede
    // the cast to unsigned below, which would turn a negative index into a huge one.
    if (layer < 0 || layer >= TagManager::kLayerCount)
    {
        ErrorString("Layer index out of bounds");
        return scripting_string_new("");
    }
    return scripting_string_new(GetTagManager().LayerToString(static_cast<uint32_t>(layer)).c_str());
}

int32_t LayerMask_NameToLayer(MonoString* name)
{
    ICallString text;
    text.SetStr(name);
    return GetTagManager().StringToLayer(text.AsUTF8());
}
}
