#include "RenderingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Rendering/GUITextureDrawing.h"
#include "Shaders/Materials/Material.h"
#include "Textures/Texture2D.h"


#include <gtest/gtest.h>

#include <vector>

// A whole texture is one quad: its top edge (y + height) carries v = source.y, corners rounded to
// whole pixels, two triangles.
TEST(GUITextureDrawing, WholeTextureIsOneQuadOfRoundedCorners)
{
    GUIVertex v[16];
    uint16_t i[54];
    const ColorRGBA32 tint(128, 128, 128, 128);
    ASSERT_EQ(BuildDrawGUITextureMesh(Rectf(10.4f, 20.5f, 99.2f, -16.0f), 64, 64, Rectf(0, 0, 1, 1), 0, 0, 0, 0, 1.0f, tint,
                                      v, i),
              4);
    const float expected[4][4] = {{10, 5, 0, 0}, {110, 5, 1, 0}, {10, 21, 0, 1}, {110, 21, 1, 1}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(v[k].x, expected[k][0]) << k;
        EXPECT_EQ(v[k].y, expected[k][1]) << k;
        EXPECT_EQ(v[k].z, 0.0f);
        EXPECT_EQ(v[k].u, expected[k][2]) << k;
        EXPECT_EQ(v[k].v, expected[k][3]) << k;
        EXPECT_EQ(v[k].color, tint);
    }
    EXPECT_EQ(std::vector<uint16_t>(i, i + 6), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
}

// Any border makes the nine-slice grid: columns at the borders in pixels, texture coordinates at
// the borders times the border scale over the texture size; rows from the top down.
TEST(GUITextureDrawing, BordersMakeANineSliceGrid)
{
    GUIVertex v[16];
    uint16_t i[54];
    const ColorRGBA32 tint(255, 0, 0, 255);
    ASSERT_EQ(BuildDrawGUITextureMesh(Rectf(0, 0, 100, 50), 64, 32, Rectf(0, 0, 1, 1), 8, 4, 2, 6, 2.0f, tint, v, i), 16);
    const float xs[4] = {0, 8, 96, 100}, us[4] = {0, 0.25f, 1 - 0.125f, 1};
    const float ys[4] = {50, 44, 2, 0}, vs[4] = {0, 0.375f, 1 - 0.125f, 1};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const GUIVertex& g = v[4 * row + column];
            EXPECT_FLOAT_EQ(g.x, xs[column]) << row << "," << column;
            EXPECT_FLOAT_EQ(g.u, us[column]) << row << "," << column;
            EXPECT_FLOAT_EQ(g.y, ys[row]) << row << "," << column;
            EXPECT_FLOAT_EQ(g.v, vs[row]) << row << "," << column;
        }
    const std::vector<uint16_t> indices(i, i + 54);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 9), (std::vector<uint16_t>{0, 4, 1, 1, 4, 5, 1, 5, 2}));
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()), (std::vector<uint16_t>{10, 14, 11, 11, 14, 15}));

    // Negative borders slice as well; columns wider than the rectangle cross over unclamped.
    EXPECT_EQ(BuildDrawGUITextureMesh(Rectf(0, 0, 10, 10), 64, 64, Rectf(0, 0, 1, 1), -1, 0, 0, 0, 1.0f, tint, v, i), 16);
    EXPECT_EQ(BuildDrawGUITextureMesh(Rectf(0, 0, 10, 10), 64, 64, Rectf(0, 0, 1, 1), 8, 8, 0, 0, 1.0f, tint, v, i), 16);
    EXPECT_GT(v[1].x, v[2].x);
}

TEST(GUITextureDrawing, NullTextureIsAnError)
{
    RenderingLogCapture log;
    DrawGUITextureDefault(Rectf(0, 0, 8, 8), nullptr, ColorRGBA32(128, 128, 128, 128), nullptr);
    EXPECT_EQ(log.Count("DrawGUITexture: texture is null"), 1);
}

