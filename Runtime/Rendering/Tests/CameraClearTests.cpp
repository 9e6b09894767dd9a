// A camera's clear: the buffers its clear mode asks for, with its background colour, inside a
// scissor of its rectangle; and a camera on the screen clears the back buffer when it renders.
#include "RenderingTestSupport.h"

#include "GfxDevice/GfxDeviceNullDefaults.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Rendering/CullResults.h"

#include <gtest/gtest.h>

namespace
{
// Keeps each Clear together with the scissor state at that moment, so a test can tell a clear held
// to a rectangle from one over the whole target. The list grows until a test empties it.
class ClearRecordingDevice : public GfxDeviceNullDefaults
{
public:
    struct Call
    {
        uint32_t flags;
        ColorRGBAf color;
        bool scissored;
    };
    // Surfaces here carry no fields beyond the base struct, so its size serves colour and depth
    // alike.
    int RenderSurfaceStructMemorySize(bool) override { return sizeof(RenderSurfaceBase); }
    void Clear(uint32_t flags, const ColorRGBAf& color, float, uint32_t) override { clears.push_back({flags, color, scissor}); }
    void SetScissorRect(const RectInt&) override { scissor = true; }
    void DisableScissor() override { scissor = false; }
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override { target = setup.color[0]; }
    // Called only after the table of clear modes, which runs without a back buffer; DropBackBuffer
    // gives both surfaces back.
    void MakeBackBuffer()
    {
        m_BackBufferColor = AllocRenderSurface(true);
        m_BackBufferDepth = AllocRenderSurface(false);
        m_BackBufferColor->backBuffer = m_BackBufferDepth->backBuffer = true;
    }
    void DropBackBuffer()
    {
        DeallocRenderSurface(m_BackBufferColor);
        DeallocRenderSurface(m_BackBufferDepth);
        m_BackBufferColor = m_BackBufferDepth = nullptr;
    }

    std::vector<Call> clears;
    bool scissor = false;
    RenderSurfaceBase* target = nullptr;
};
}  // namespace

TEST(CameraClear, ClearModesPickTheBuffers)
{
    ClearRecordingDevice device;
    SetGfxDeviceForCurrentThread(&device);
    Camera& camera = NewCamera("Clearing");
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    // Colour only keeps just bit 0 of the mask: mode 2 drops from 7 to 1, mode 3 from 6 to 0. That
    // 0 still reaches the device as one call, while mode 4 makes no call.
    const struct
    {
        int mode;
        bool colorOnly;
        int expectedClears;
        uint32_t flags;
    } kCases[] = {{1, false, 1, 7}, {2, false, 1, 7}, {3, false, 1, 6}, {4, false, 0, 0}, {2, true, 1, 1}, {3, true, 1, 0}};
    for (const auto& c : kCases)
    {
        device.clears.clear();
        camera.SetClearFlags(c.mode);
        camera.ClearNoSkybox(c.colorOnly);
        // Must stop the test on a mismatch, because the checks below index the first recorded
        // clear.
        ASSERT_EQ(static_cast<int>(device.clears.size()), c.expectedClears) << c.mode;
        if (c.expectedClears == 0)
            continue;
        EXPECT_EQ(device.clears[0].flags, c.flags) << c.mode << " " << c.colorOnly;
        EXPECT_EQ(device.clears[0].color.g, 0.5f);
        EXPECT_TRUE(device.clears[0].scissored) << "cleared inside the camera's rectangle";
        EXPECT_FALSE(device.scissor) << "the scissor is off again";
    }

    // Rendering on the screen binds the back buffer and clears it with the background colour.
    device.MakeBackBuffer();
    device.clears.clear();
    camera.SetClearFlags(2);
    // The same results object is used before and after Cull, so culling is the only difference
    // between the render that does nothing and the one that clears.
    CullResults results;
    camera.Render(results, nullptr, Camera::kRenderFlagSetRenderTarget);
    EXPECT_TRUE(device.clears.empty()) << "a camera whose results were not culled renders nothing";
    camera.Cull(results, false);
    camera.Render(results, nullptr, Camera::kRenderFlagSetRenderTarget);
    ASSERT_NE(device.target, nullptr);
    EXPECT_EQ(device.target, device.GetBackBufferColorSurface().object);
    ASSERT_EQ(device.clears.size(), 1u);
    EXPECT_EQ(device.clears[0].flags, 7u);
    EXPECT_EQ(device.clears[0].color.b, 0.75f);

    // The camera goes while the device is still current, and the thread's pointer is reset before
    // the local device leaves scope.
    DestroyCamera(camera);
    device.DropBackBuffer();
    SetGfxDeviceForCurrentThread(nullptr);
}
