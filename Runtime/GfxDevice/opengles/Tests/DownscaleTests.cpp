// The downscaled full screen of the OpenGL devices: the back buffer becomes frame buffers of the
// game's size, and the picture (its samples resolved first) is stretched into a rectangle of the
// window's frame buffer, read back pixel by pixel (headless: the window is an EGL pbuffer).
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/TextureIdMap.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kWindowWidth = 64;
constexpr int kWindowHeight = 48;

// The colour of a window pixel (x from the left, y from the top) as 0xRRGGBB.
unsigned PixelAt(const std::vector<uint8_t>& pixels, int x, int y)
{
    const size_t at = (static_cast<size_t>(kWindowHeight - 1 - y) * kWindowWidth + static_cast<size_t>(x)) * 4;
    return (unsigned(pixels[at]) << 16) | (unsigned(pixels[at + 1]) << 8) | unsigned(pixels[at + 2]);
}
}  // namespace

TEST(GLESDownscaleChild, PictureIsStretchedIntoTheTargetRectangle)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kWindowWidth, kWindowHeight);
    const GLuint windowFramebuffer = device->GetWindowFramebuffer();
    for (int samples : {1, 4})
    {
        // The window is black; the game draws a 32 x 16 picture, red above and blue below.
        device->GetApi().BindFramebuffer(kGLDrawFramebuffer, windowFramebuffer);
        device->GetApi().glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        device->GetApi().glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(device->BeginDownscale(32, 16, samples)) << samples;
        EXPECT_NE(device->GetDefaultFramebuffer(), windowFramebuffer);
        EXPECT_EQ(device->GetBackBufferColorSurface().object->width, 32);
        EXPECT_EQ(device->GetBackBufferColorSurface().object->height, 16);
        device->BeginFrame();
        device->SetViewport(RectInt(0, 0, 32, 16));
        device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        device->SetViewport(RectInt(0, 8, 32, 8));
        device->SetScissorRect(RectInt(0, 8, 32, 8));
        device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        device->DisableScissor();
        device->EndFrame();

        // Into the letterbox 8 rows down and 32 rows high, the whole width: twice the size.
        device->BlitDownscaledFrame(kWindowHeight, 0, 8, kWindowWidth, 32);
        const std::vector<uint8_t> pixels = ReadPixels(windowFramebuffer, kWindowWidth, kWindowHeight);
        struct Probe { int x, y; unsigned rgb; };
        const Probe probes[] = {
            {32, 2, 0x000000}, {5, 7, 0x000000},    // above the letterbox
            {0, 8, 0xFF0000}, {63, 20, 0xFF0000},   // the picture's upper half, doubled (the rows
            {0, 27, 0x0000FF}, {63, 39, 0x0000FF},  // where the halves meet are filtered)
            {10, 40, 0x000000}, {63, 47, 0x000000}, // below
        };
        for (const Probe& p : probes)
            EXPECT_EQ(PixelAt(pixels, p.x, p.y), p.rgb) << samples << " samples at " << p.x << "," << p.y;

        device->EndDownscale();
        EXPECT_EQ(device->GetDefaultFramebuffer(), windowFramebuffer);
        EXPECT_EQ(device->GetBackBufferColorSurface().object->width, kWindowWidth);
    }
    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR));
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(GLESDownscale, PictureIsStretchedIntoTheTargetRectangle)
{
    const std::string output = RunGLESChild("GLESDownscaleChild.PictureIsStretchedIntoTheTargetRectangle", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

// The bars around the target rectangle are black whatever the window held before (an earlier
// frame, another mode's picture), also when the frame left a scissor on; the scissor is on again
// afterwards.
TEST(GLESDownscaleChild, BarsAroundTheTargetRectangleAreBlack)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kWindowWidth, kWindowHeight);
    const GLuint windowFramebuffer = device->GetWindowFramebuffer();
    struct Case { int x, y, width, height; bool scissor; };
    const Case cases[] = {
        {0, 8, kWindowWidth, 32, false},   // bars above and below
        {0, 8, kWindowWidth, 32, true},
        {12, 0, 40, kWindowHeight, true},  // bars left and right
        {0, 0, kWindowWidth, kWindowHeight, false},  // no bars: the picture covers the window
    };
    for (const Case& c : cases)
    {
        // What the window shows before: a green earlier picture.
        device->GetApi().BindFramebuffer(kGLDrawFramebuffer, windowFramebuffer);
        device->GetApi().glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        device->GetApi().glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(device->BeginDownscale(32, 16, 1));
        device->BeginFrame();
        device->SetViewport(RectInt(0, 0, 32, 16));
        device->Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        if (c.scissor)
            device->SetScissorRect(RectInt(0, 0, 4, 4));
        device->EndFrame();

        device->BlitDownscaledFrame(kWindowHeight, c.x, c.y, c.width, c.height);
        EXPECT_EQ(device->IsScissorEnabled(), c.scissor);
        EXPECT_EQ(device->GetApi().GetInteger(GL_SCISSOR_TEST), c.scissor ? 1 : 0);
        device->DisableScissor();
        const std::vector<uint8_t> pixels = ReadPixels(windowFramebuffer, kWindowWidth, kWindowHeight);
        int wrong = 0;
        for (int y = 0; y < kWindowHeight; ++y)
            for (int x = 0; x < kWindowWidth; ++x)
            {
                const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
                if (PixelAt(pixels, x, y) != (inside ? 0xFF0000u : 0x000000u))
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.x << "," << c.y << " " << c.width << "x" << c.height << " scissor " << c.scissor;
        device->EndDownscale();
    }
    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR));
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(GLESDownscale, BarsAroundTheTargetRectangleAreBlack)
{
    const std::string output = RunGLESChild("GLESDownscaleChild.BarsAroundTheTargetRectangleAreBlack", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
