// The software cursor's drawing step and the float-to-byte colour conversion.

#include "Objects/Misc/SoftwareCursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Holds what the services report to the cursor code and what that code draws in return, so a test
// sets the first half and checks the second.
struct CursorWorld
{
    const void* texture = nullptr;
    bool visible = true;
    Vector2f mouse, hotspot;
    std::vector<std::string> calls;
    Rectf drawnRect;
    ColorRGBA32 drawnColor;
};
// The service lambdas capture nothing and read the world through this pointer, so it must be set
// before they are called.
CursorWorld* gWorld = nullptr;

SoftwareCursorServices MakeServices()
{
    SoftwareCursorServices s;
    s.getCursorTexture = [] { return gWorld->texture; };
    s.isCursorVisible = [] { return gWorld->visible; };
    s.getMousePosition = [] { return gWorld->mouse; };
    s.getCursorHotspot = [] { return gWorld->hotspot; };
    // Width and height differ so that swapping them would show in the drawn rectangle.
    s.getTextureGPUWidth = [](const void*) { return 32; };
    s.getTextureGPUHeight = [](const void*) { return 24; };
    s.pushScreenPixelMatrix = [] { gWorld->calls.push_back("push"); };
    s.popDeviceMatrices = [] { gWorld->calls.push_back("pop"); };
    s.drawGUITexture = [](const Rectf& r, const void*, const ColorRGBA32& c) {
        gWorld->calls.push_back("draw");
        gWorld->drawnRect = r;
        gWorld->drawnColor = c;
    };
    return s;
}

TEST(SoftwareCursor, NothingIsDrawnWithoutATextureOrWhenHidden)
{
    CursorWorld world;
    gWorld = &world;
    SetSoftwareCursorServices(MakeServices());
    DrawSoftwareCursor();
    int texture = 0;
    // Only the address matters, as a non-null texture; the services never look behind it.
    world.texture = &texture;
    world.visible = false;
    DrawSoftwareCursor();
    EXPECT_TRUE(world.calls.empty()) << "the device matrices are untouched";
    // The services are replaced before the pointer is cleared because the old ones would
    // dereference it.
    SetSoftwareCursorServices(SoftwareCursorServices{});
    gWorld = nullptr;
}

TEST(SoftwareCursor, TheRectangleStartsAtTheHotspotAndGrowsDownward)
{
    CursorWorld world;
    gWorld = &world;
    SetSoftwareCursorServices(MakeServices());
    int texture = 0;
    world.texture = &texture;
    world.mouse = Vector2f(100.7f, 50.2f);
    world.hotspot = Vector2f(4, 6);
    DrawSoftwareCursor();
    EXPECT_EQ(world.calls, (std::vector<std::string>{"push", "draw", "pop"}));
    // Traced: 100.7 - 4 = 96.7 gives 96 and 50.2 + 6 = 56.2 gives 56, so the fraction is dropped
    // and not rounded. The height is negative, which makes the rectangle extend downward from its
    // top edge.
    EXPECT_EQ(world.drawnRect, Rectf(96, 56, 32, -24));
    EXPECT_EQ(world.drawnColor, ColorRGBA32(128, 128, 128, 128));
    SetSoftwareCursorServices(SoftwareCursorServices{});
    gWorld = nullptr;
}

TEST(FloatToByteClamped, ClampsScalesAndRounds)
{
    // 0.5 becomes 127.5 and rounds up to 128. NaN gives 0.
    struct Case
    {
        float value;
        int expected;
    } cases[] = {{-1.0f, 0}, {0.0f, 0}, {0.5f, 128}, {1.0f, 255}, {2.0f, 255}, {0.1f, 26}, {NAN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FloatToByteClamped(c.value), c.expected) << c.value;
    ColorRGBA32 out;
    out.FromColorRGBAf(ColorRGBAf(-3.0f, 0.25f, 0.75f, 9.0f));
    // 0.25 gives 63.75, hence 64, and 0.75 gives 191.25, hence 191.
    EXPECT_EQ(out, ColorRGBA32(0, 64, 191, 255));
}
}  // namespace
