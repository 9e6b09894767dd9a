// Read-back into images of several formats; render surfaces on the call log: discarded contents are invalidated when the target is switched
// away (and only then), a placeholder colour surface draws to no buffer, the per-display records,
// and the window frame buffer of a headless window (an EGL pbuffer: frame buffer 0).
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/TextureIdMap.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/Formats/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
int CountCalls(const char* prefix)
{
    const std::vector<std::string>& log = GetGLCallLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

GfxRenderTargetSetup TargetOf(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxRenderTargetSetup setup = {};
    setup.colorCount = 1;
    setup.color[0] = color;
    setup.depth = depth;
    setup.cubemapFace = -1;
    return setup;
}
}  // namespace

TEST(GLESSurfaceChild, ReadbackDiscardPlaceholdersDisplaysAndTheWindowFramebuffer)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, 48, 40);
    ASSERT_TRUE(GetGraphicsCapsGLES().hasInvalidateFramebuffer);

    // Headless, the window's drawable is a pbuffer of its client size: the device draws to frame
    // buffer 0, which is complete.
    EXPECT_EQ(device->GetDefaultFramebuffer(), 0u);
    EXPECT_EQ(device->GetApi().glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(device->GetBackBufferColorSurface().object->width, 48);
    EXPECT_EQ(device->GetBackBufferColorSurface().object->height, 40);

    // Read-back into images of several formats after a clear of a known colour.
    device->BeginFrame();
    device->SetViewport(RectInt(0, 0, 48, 40));
    device->Clear(kGfxClearAll, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    {
        Image rgba(8, 4, kTexFormatRGBA32), rgb(6, 3, kTexFormatRGB24), argb(4, 4, kTexFormatARGB32), alpha(4, 4, kTexFormatAlpha8),
            floats(2, 2, kTexFormatRGBAFloat), dxt(4, 4, kTexFormatDXT1);
        rgba.ClearImage(ColorRGBA32(0, 0, 0, 0));
        EXPECT_TRUE(device->ReadbackImage(rgba, 10, 10, 8, 4, 0, 0));
        EXPECT_EQ(rgba.GetRowPtr(3)[7 * 4 + 2], 191);
        rgba.ClearImage(ColorRGBA32(0, 0, 0, 0));
        EXPECT_TRUE(device->ReadbackImage(rgba, 0, 0, 2, 2, 5, 1)) << "a rectangle at an offset of the image";
        EXPECT_EQ(rgba.GetRowPtr(1)[5 * 4], 64);
        EXPECT_EQ(rgba.GetRowPtr(0)[5 * 4], 0) << "rows outside the rectangle stay";
        EXPECT_EQ(rgba.GetRowPtr(1)[4 * 4], 0) << "columns outside the rectangle stay";
        EXPECT_TRUE(device->ReadbackImage(rgb, 0, 0, 6, 3, 0, 0));
        EXPECT_EQ(std::vector<uint8_t>(rgb.GetRowPtr(2) + 15, rgb.GetRowPtr(2) + 18), (std::vector<uint8_t>{64, 128, 191}));
        EXPECT_TRUE(device->ReadbackImage(argb, 0, 0, 4, 4, 0, 0));
        EXPECT_EQ(std::vector<uint8_t>(argb.GetRowPtr(0), argb.GetRowPtr(0) + 4), (std::vector<uint8_t>{255, 64, 128, 191}));
        EXPECT_TRUE(device->ReadbackImage(alpha, 0, 0, 4, 4, 0, 0));
        EXPECT_EQ(alpha.GetRowPtr(3)[3], 255);
        EXPECT_TRUE(device->ReadbackImage(floats, 0, 0, 2, 2, 0, 0));
        const float* f = reinterpret_cast<const float*>(floats.GetRowPtr(1));
        EXPECT_NEAR(f[4], 64.0f / 255.0f, 1e-6f);
        EXPECT_NEAR(f[6], 191.0f / 255.0f, 1e-6f);
        EXPECT_FALSE(device->ReadbackImage(dxt, 0, 0, 4, 4, 0, 0)) << "a compressed image cannot be read into";
        std::memset(rgb.GetImageData(), 0, size_t(rgb.GetRowBytes()) * 3);
        EXPECT_TRUE(device->ReadbackImage(rgb, 0, 0, 9, 3, 4, 0)) << "wider than the image: clipped to it";
        EXPECT_EQ(std::vector<uint8_t>(rgb.GetRowPtr(2) + 12, rgb.GetRowPtr(2) + 18), (std::vector<uint8_t>{64, 128, 191, 64, 128, 191}));
        EXPECT_EQ(rgb.GetRowPtr(2)[11], 0) << "columns left of the destination stay";
    }
    device->EndFrame();

    RenderSurfaceHandle color = device->CreateRenderColorSurface(80, 16, 16, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle depth = device->CreateRenderDepthSurface(0, 16, 16, 1, kTexDim2D, 2, 0);
    const GfxRenderTargetSetup target = TargetOf(color.object, depth.object);
    const GfxRenderTargetSetup back = TargetOf(device->GetBackBufferColorSurface().object, device->GetBackBufferDepthSurface().object);

    // A grab copies a rectangle of the bound target into the render texture named by its colour
    // surface (the first argument; the second is that texture's depth surface).
    device->BeginFrame();
    device->SetRenderTargets(back);
    device->SetViewport(RectInt(0, 0, 48, 40));
    device->Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.5f, 1.0f), 1.0f, 0);
    device->GrabIntoRenderTexture(color, depth, 4, 4, 16, 16);
    device->SetRenderTargets(target);
    {
        Image grabbed(16, 16, kTexFormatRGBA32);
        grabbed.ClearImage(ColorRGBA32(0, 0, 0, 0));
        EXPECT_TRUE(device->ReadbackImage(grabbed, 0, 0, 16, 16, 0, 0));
        EXPECT_EQ(std::vector<uint8_t>(grabbed.GetRowPtr(15) + 60, grabbed.GetRowPtr(15) + 64),
                  (std::vector<uint8_t>{255, 0, 128, 255}));
    }
    device->SetRenderTargets(back);
    device->EndFrame();

    // Without a discard, switching away invalidates nothing.
    device->SetRenderTargets(target);
    ClearGLCallLog();
    device->SetRenderTargets(back);
    EXPECT_EQ(CountCalls("glInvalidateFramebuffer("), 0);

    // A discarded colour surface is invalidated as its target is switched away, once.
    device->SetRenderTargets(target);
    device->DiscardContents(color);
    EXPECT_EQ(color.object->loadAction, 0) << "not a tile-based GPU: nothing to clear at the next bind";
    ClearGLCallLog();
    device->SetRenderTargets(back);
    EXPECT_EQ(CountCalls("glInvalidateFramebuffer(36009, 1, "), 1);
    device->SetRenderTargets(target);
    ClearGLCallLog();
    device->SetRenderTargets(back);
    EXPECT_EQ(CountCalls("glInvalidateFramebuffer("), 0);
    // A surface that is not part of the bound target is not marked.
    device->DiscardContents(color);
    device->SetRenderTargets(target);
    ClearGLCallLog();
    device->SetRenderTargets(back);
    EXPECT_EQ(CountCalls("glInvalidateFramebuffer("), 0);

    // A placeholder colour surface (no storage) with a depth surface: a depth-only frame buffer that
    // draws to no colour buffer.
    RenderSurfaceHandle placeholder = device->CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, 0, kSurfaceGLESNoStorage);
    ClearGLCallLog();
    device->SetRenderTargets(TargetOf(placeholder.object, depth.object));
    EXPECT_EQ(CountCalls("glDrawBuffers(1, "), 1);
    EXPECT_EQ(CountCalls("glFramebufferTexture2D("), 0);
    EXPECT_EQ(device->GetApi().glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    device->SetRenderTargets(back);

    // Displays: one record per display; none has a context of its own, so none can be made active
    // and no extra display opens; a record that names a context makes it active with its viewport.
    EXPECT_EQ(device->GetDisplayRecords().size(), size_t(std::max(GetDisplayCount(), 0)));
    EXPECT_FALSE(device->ActivateDisplay(1));
    EXPECT_FALSE(device->SetActiveDisplay(0));
    EXPECT_FALSE(device->SetActiveDisplay(-1));
    device->GetDisplayRecords().resize(1);
    device->GetDisplayRecords()[0] = {GetActiveGraphicsContext(), 30, 20};
    EXPECT_TRUE(device->SetActiveDisplay(0));
    EXPECT_EQ(device->GetViewport().width, 30);
    EXPECT_EQ(device->GetViewport().height, 20);

    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR));
    SetGLCallLogging(false);
    device->DestroyRenderSurface(placeholder);
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(GLESSurfaces, ReadbackDiscardPlaceholdersDisplaysAndTheWindowFramebuffer)
{
    const std::string output = RunGLESChild("GLESSurfaceChild.ReadbackDiscardPlaceholdersDisplaysAndTheWindowFramebuffer", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
