#pragma once
#include "Math/Color.h"
#include <cstdint>

// Parses an HTML-style colour: one of the named colours (any case) or "#" with 3, 4, 6 or 8 hex
// digits. `out` is opaque white when parsing fails.
bool ParseHtmlColorString(const char* text, ColorRGBA32& out);

enum ColorSpace
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1
};

// The queries behind the active colour space, registered by the subsystems that own them: the
// player settings' chosen colour space (false while there are no player settings), and whether the
// graphics device renders in linear space.
typedef bool (*PlayerSettingsColorSpaceQuery)(int& colorSpace);
typedef bool (*LinearRenderingSupportQuery)();
void SetColorSpaceQueries(PlayerSettingsColorSpaceQuery playerSettings, LinearRenderingSupportQuery linearSupport);
// Each query alone, for the subsystem that owns it.
void SetPlayerSettingsColorSpaceQuery(PlayerSettingsColorSpaceQuery playerSettings);
void SetLinearRenderingSupportQuery(LinearRenderingSupportQuery linearSupport);
// Whether a layer above has installed them (the player connects them at start-up).
bool IsPlayerSettingsColorSpaceQueryInstalled();
bool IsLinearRenderingSupportQueryInstalled();
// The graphics layer's answer: false while no query is installed.
bool IsLinearRenderingSupported();

// 0 gamma, 1 linear, −1 before the player settings exist; cached for GetCachedActiveColorSpace.
int GetActiveColorSpace();
int GetCachedActiveColorSpace();

// Tables indexed by a float's biased exponent for float-to-half conversion.
struct FloatToHalfTables
{
    uint16_t base[256];
    uint8_t shift[256];
    bool ready;

    void Initialize();
};

// Filled once, on first use, thread-safely.
const FloatToHalfTables& GetFloatToHalfTables();
// Rounds toward zero; NaN stays NaN.
uint16_t FloatToHalf(float value);

// One RGBM-decoded channel of a 32-bit pixel: min(255, scale × channel / 510) back in its place.
inline uint32_t DecodeRGBMChannel(uint32_t pixel, uint32_t scale, uint32_t mask, int shift)
{
    const uint32_t value = scale * ((pixel & mask) >> shift) / 510;
    return (value < 255 ? value : 255) << shift;
}
