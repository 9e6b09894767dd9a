#pragma once
// The lightmap test game's numbers, shared by the demo tool that writes the game and the picture
// test's plain GL program that draws the same plane without the engine.
//
// Each of the game's two scenes has an orthographic camera at (0, 0, -10) looking along +z (the
// same view) and a plane in the z = 0 plane, lit only by the scene's baked lightmap: a 16 x 16 RGBM
// texture (alpha is the multiplier, decoded as 5 x alpha x rgb) that the plane's second UV set
// samples through the renderer's tiling-offset. The first scene's plane is on the left, the
// second's on the right; their edges fall on pixel boundaries of the shots (80 pixels a unit), so
// both pictures cover the same pixels.

#include <cstdint>

namespace demolightmaps
{
const int kPictureWidth = 320;
const int kPictureHeight = 240;
const float kOrthographicSize = 1.5f;  // half the view's height in world units
const float kCameraZ = -10.0f;
// A plane spans x from its centre - kPlaneHalfWidth to its centre + kPlaneHalfWidth and y from
// -kPlaneHalfHeight to kPlaneHalfHeight.
const float kPlaneHalfWidth = 0.75f;
const float kPlaneHalfHeight = 1.0f;
const int kLightmapSize = 16;
// The material colour the lightmap's light is multiplied by.
const float kAlbedo[3] = {0.9f, 0.8f, 1.0f};
// The scenes' ambient light comes from their gradient skybox (the demo's "Skybox/Gradient" shader),
// with these colours (gamma space).
const float kSkyColor[3] = {0.3f, 0.5f, 0.8f};
const float kHorizonColor[3] = {0.8f, 0.8f, 0.8f};
const float kGroundColor[3] = {0.3f, 0.3f, 0.3f};

// A six-sided skybox ("Skybox/DemoSixSided", six passes of one colour each, gamma space; every
// value a whole number of 255ths, so that 8-bit and float faces read the same): the script makes it
// the scene's skybox for one probe before its first shot, then puts the scene's own sky back.
const float kSixSidedSkyColors[6][3] = {{0.8f, 0.2f, 0.2f}, {0.2f, 0.8f, 0.2f}, {0.2f, 0.2f, 0.8f},
                                        {0.8f, 0.8f, 0.2f}, {0.2f, 0.8f, 0.8f}, {0.8f, 0.2f, 0.8f}};

// Each scene's plane and lightmap: its centre's x, a texel pattern and a tiling-offset of its own.
struct SceneLightmap
{
    float planeX;
    int pattern;
    float tilingOffset[4];
};
const SceneLightmap kSceneLightmaps[2] = {{-1.0f, 0, {0.5f, 0.5f, 0.25f, 0.25f}}, {1.0f, 1, {0.75f, 0.5f, 0.125f, 0.375f}}};

// Texel (x, y) (rows from the bottom) of a scene's lightmap, RGBA bytes.
inline void LightmapTexel(int pattern, int x, int y, uint8_t out[4])
{
    if (pattern == 0)
    {
        out[0] = uint8_t(40 + 8 * x);
        out[1] = uint8_t(40 + 8 * y);
        out[2] = 100;
        out[3] = uint8_t(32 + 4 * x);
    }
    else
    {
        out[0] = 120;
        out[1] = uint8_t(30 + 10 * ((x + y) % 8));
        out[2] = uint8_t(200 - 9 * y);
        out[3] = uint8_t(60 + 3 * y);
    }
}
}  // namespace demolightmaps
