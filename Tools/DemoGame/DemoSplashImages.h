#pragma once
// The images the demo puts among its built-in resources, shared by the demo tool and the plain GL
// program of the picture tests: the splash screen's logo and the development build's watermark,
// as 8-bit RGBA rows, bottom row first (as textures store them).
//
// The logo is a 128 x 128 cube drawing: three faces of a cube in three shades on a transparent
// ground; every colour channel is at most 127, so the GUI shader's doubling stays exact. The
// watermark is a 32 x 16 opaque stripe pattern.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace demosplash
{
const int kLogoSize = 128;
const int kWatermarkWidth = 32;
const int kWatermarkHeight = 16;

inline std::vector<uint8_t> LogoPixels()
{
    std::vector<uint8_t> rgba(size_t(kLogoSize) * kLogoSize * 4, 0);
    for (int y = 0; y < kLogoSize; ++y)
        for (int x = 0; x < kLogoSize; ++x)
        {
            uint8_t* p = &rgba[(size_t(y) * kLogoSize + x) * 4];
            // Face centres of an isometric cube around (64, 64): the top face above the middle
            // line, the left and right faces below it.
            const int dx = x - 64, dy = y - 64;
            const bool inside = dx >= -48 && dx < 48 && dy >= -52 && dy < 52 && (dy < 26 + (48 - (dx < 0 ? -dx : dx)) / 2);
            if (!inside)
                continue;
            const bool top = dy >= 0 && dy >= 26 - (48 - (dx < 0 ? -dx : dx)) / 2;
            if (top)
            {
                p[0] = 110, p[1] = 120, p[2] = 127;
            }
            else if (dx < 0)
            {
                p[0] = 40, p[1] = 70, p[2] = 110;
            }
            else
            {
                p[0] = 20, p[1] = 40, p[2] = 80;
            }
            // A lighter edge line every 16 pixels keeps the picture from being flat.
            if ((x % 16) == 0 || (y % 16) == 0)
                p[0] = uint8_t(p[0] + 15), p[1] = uint8_t(p[1] + 5);
            p[3] = 255;
        }
    return rgba;
}

inline std::vector<uint8_t> WatermarkPixels()
{
    std::vector<uint8_t> rgba(size_t(kWatermarkWidth) * kWatermarkHeight * 4);
    for (int y = 0; y < kWatermarkHeight; ++y)
        for (int x = 0; x < kWatermarkWidth; ++x)
        {
            uint8_t* p = &rgba[(size_t(y) * kWatermarkWidth + x) * 4];
            const bool stripe = ((x + y) / 4) % 2 == 0;
            p[0] = stripe ? 250 : 30;
            p[1] = uint8_t(8 * y);
            p[2] = uint8_t(7 * x);
            p[3] = 255;
        }
    return rgba;
}
}  // namespace demosplash
