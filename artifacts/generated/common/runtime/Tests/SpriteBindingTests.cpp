// The sprite, sprite-renderer and sprite data bindings called from C# in the hosted runtime.
// Expected values follow from the rectangles: a 64 x 64 texture, sprites of 32 x 64 pixels at 32
// pixels a unit (1 x 2 units), a border of (1, 2, 3, 4) pixels.

#include "RenderingBindingChecks.h"

#include "Foundation/Tests/LogEntryRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
size_t SpriteLogCount(LogEntryRecorder& log, const std::string& message)
{
    const auto entries = log.Entries();
    return size_t(std::count_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == message; }));
}
}  // namespace

// The right edge one pixel beyond the texture is refused with the texture's size; a full-rectangle
// sprite is a quad whose UVs cover its half of the texture; an unpacked sprite refuses its packing
// queries; the border gives the inner UVs and the minimum size.
TEST(SpriteBindings, CreationLimitsRectanglesAndTextureSpaceSizes)
{
    LogEntryRecorder log;
    const std::vector<std::string> expected = {
        "beyond ArgumentException: Could not create sprite (32.000000, 0.000000, 33.000000, 64.000000) from a 64x64 texture.",
        "no texture True",
        "made True 32,0,32,64 32 True True 1,2,3,4",
        "texture rect 32,0,32,64 0,0 packed False QorvaException: Sprite is not packed. | QorvaException: Sprite is not packed.",
        "pivot 16,32 bounds 0,0 0.5,1",
        "mesh 4 6 4 u 0.5..1 first -0.5,1",
        "full rect override kept 4",
        "data outer 0.5,0,1,1 padding 0,0,0,0 min 4,6 inner 0.515625,0.03125,0.953125,0.9375",
        "data null NullReferenceException: "};
    EXPECT_EQ(RenderingLines(RenderingCheck("SpriteAnswers")), expected);
    EXPECT_EQ(SpriteLogCount(log, "Not allowed to override geometry on sprite ''"), 1u);
}

// A tight sprite takes a triangle in pixels (stored in units around the pivot, UVs from the
// texture); an index past the vertices, a vertex outside the rectangle and a partial triangle are
// each refused once, and the triangle stays.
TEST(SpriteBindings, TightSpriteGeometryOverrideAndItsRefusals)
{
    LogEntryRecorder log;
    const std::vector<std::string> expected = {"tight True 0", "override 3 3 1,0 0,0.5", "refused kept 3 1,0"};
    EXPECT_EQ(RenderingLines(RenderingCheck("SpriteGeometryAnswers")), expected);
    for (const char* message :
         {"Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 2.",
          "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (64.000000, 64.000000).",
          "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3."})
        EXPECT_EQ(SpriteLogCount(log, message), 1u) << message;
}

// The sprite bounds of a renderer: zero without a sprite; a lower-left pivot puts the 1 x 2 unit
// sprite at (0.5, 1), mirrored by each flip.
TEST(SpriteBindings, RendererSpriteColourFlipsAndBounds)
{
    const std::vector<std::string> expected = {"empty True 0,0 0,0", "set True 0.5 0.5,1 0.5,1", "flipX True False -0.5,1 0.5,1",
                                               "flipXY -0.5,-1 0.5,1", "cleared True"};
    EXPECT_EQ(RenderingLines(RenderingCheck("SpriteRendererAnswers")), expected);
}
