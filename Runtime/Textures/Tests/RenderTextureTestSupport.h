/*
 * Gives the render-texture tests a graphics device that records calls and also remembers its
 * state. A binding is logged by the base class and then copied, so questions about the active
 * targets are answered from the last setup. Before a test the fixture installs that device, a
 * known set of capabilities, and camera callbacks that read static flags the test may change. New
 * makes textures that TearDown destroys before it takes the device away, because destroying their
 * surfaces needs the device.
 */
#pragma once
// A recording device that also keeps what is bound (so that GetActive and the resolve step see the
// targets), a back buffer, a size limit for render targets, and a fixture with render-texture
// capabilities and a scripted camera for the temporary pool.

#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"
#include "TextureTestSupport.h"

#include <cstring>

class RenderTargetTestDevice : public TextureTestDevice
{
public:
    // Zeroing the structures first leaves the fields not named here at 0. The back buffer starts
    // out bound, so it is what a test's first SetActive replaces.
    RenderTargetTestDevice()
    {
        std::memset(&m_Color, 0, sizeof(m_Color));
        std::memset(&m_Depth, 0, sizeof(m_Depth));
        m_Color.width = 1280;
        m_Color.height = 720;
        m_Color.colorSurface = true;
        m_Color.backBuffer = true;
        m_Depth.width = 1280;
        m_Depth.height = 720;
        m_Depth.backBuffer = true;
        m_BackBufferColor = &m_Color;
        m_BackBufferDepth = &m_Depth;
        std::memset(&m_Bound, 0, sizeof(m_Bound));
        m_Bound.colorCount = 1;
        m_Bound.color[0] = &m_Color;
        m_Bound.depth = &m_Depth;
    }
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override
    {
        RecordingGfxDevice::SetRenderTargets(setup);
        m_Bound = setup;
        ++m_BindCount;
    }
    // A slot at or past the colour count answers an empty handle, even if the stored setup holds a
    // pointer there.
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override
    {
        return RenderSurfaceHandle(index < m_Bound.colorCount ? m_Bound.color[index] : nullptr);
    }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return RenderSurfaceHandle(m_Bound.depth); }
    int GetActiveRenderTargetCount() override { return m_Bound.colorCount; }
    RenderSurfaceHandle GetBackBufferColorSurface() override { return RenderSurfaceHandle(&m_Color); }
    RenderSurfaceHandle GetBackBufferDepthSurface() override { return RenderSurfaceHandle(&m_Depth); }
    // The base class is called for its record alone and its answer is dropped. The limit holds for
    // both sides and is inclusive: with m_MaxSize at 1024, 1024 x 1024 passes and 2048 x 2048 does
    // not.
    bool IsRenderTextureSizeSupported(int width, int height) override
    {
        RecordingGfxDevice::IsRenderTextureSizeSupported(width, height);
        return width <= m_MaxSize && height <= m_MaxSize;
    }
    RectInt GetViewport() override { return m_LastViewport; }
    void SetViewport(const RectInt& rect) override
    {
        RecordingGfxDevice::SetViewport(rect);
        m_LastViewport = rect;
    }

    RenderSurfaceBase m_Color;
    RenderSurfaceBase m_Depth;
    GfxRenderTargetSetup m_Bound;
    RectInt m_LastViewport{0, 0, 0, 0};
    int m_BindCount = 0;
    int m_MaxSize = 8192;
};

class RenderTextureTest : public ::testing::Test, protected TextureTestLog
{
protected:
    void SetUp() override
    {
        // Copied before the changes below so that TearDown can undo whatever a test does to this
        // global state.
        m_SavedCaps = GetGraphicsCapabilities();
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.hasRenderToTexture = true;
        caps.hasRenderToCubemap = true;
        caps.has3DTextures = caps.hasRenderTo3D = caps.has2DArrayTextures = true;
        caps.npotRenderTextureSupport = 1;
        caps.maxRenderTextureSize = 8192;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.hasMipMappedRenderTextures = caps.hasMipMappedCubeRenderTextures = caps.hasMipMapped3DRenderTextures = true;
        caps.hasMultiSample = true;
        // 0x14 is 4 + 16, bits 2 and 4, where bit n allows n samples: 2x and 4x are supported, 8x
        // is not.
        for (int i = 0; i < kRenderTextureFormatCount; ++i)
            caps.antiAliasingMask[i] = caps.antiAliasingMaskSRGB[i] = 0x14;
        for (uint32_t& mask : caps.antiAliasingDepthMask)
            mask = 0x14;
        caps.hasDepthRenderTextures = true;
        caps.hasNativeShadowMap = true;
        caps.hasSampleableDepthBuffer = false;
        caps.usesOpenGLTextureCoords = false;
        caps.hasStencil = true;
        SetMainGfxDevice(&device);
        SetRealGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        StartLogCapture();
        SetRenderTextureCameraServices(&kServices);
        gViewport = RectInt(0, 0, 1280, 720);
        gHasCamera = true;
        gCameraRendering = false;
    }
    void TearDown() override
    {
        for (RenderTexture* texture : m_Textures)
            DestroySingleObject(texture);
        SetRenderTextureCameraServices(nullptr);
        SetGfxDeviceForCurrentThread(nullptr);
        SetRealGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        GetGraphicsCapabilities() = m_SavedCaps;
    }

    // The settings go in before AwakeFromLoad, which may clamp them. The texture is described but
    // not yet created on the device, so a test can still change it.
    RenderTexture* New(int width, int height, RenderTextureFormat color = 0, DepthBufferFormat depth = 2)
    {
        RenderTexture* texture = NewObject<RenderTexture>();
        texture->Reset();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetColorFormat(color);
        texture->SetDepthFormat(depth);
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Textures.push_back(texture);
        return texture;
    }


    // Static because the services are plain function pointers with no object to carry state. SetUp
    // resets the viewport and the two camera flags for each test.
    static RectInt gViewport;
    static bool gHasCamera;
    static bool gCameraRendering;
    static std::vector<RenderSurfaceBase*> gDestroyedSurfaces;
    static bool CameraViewport(RectInt& viewport)
    {
        viewport = gViewport;
        return gHasCamera;
    }
    // Succeeds only with both flags set, and SetUp clears the second, so by default no camera is
    // rendering and the back buffer uses the screen size.
    static bool RenderingRect(RectInt& rect)
    {
        rect = RectInt(10, 20, 300, 200);
        return gHasCamera && gCameraRendering;
    }
    static bool ScreenSize(int& width, int& height)
    {
        width = 1280;
        height = 720;
        return true;
    }
    static void SurfaceDestroyed(RenderSurfaceHandle surface, RenderTexture*) { gDestroyedSurfaces.push_back(surface.object); }
    static constexpr RenderTextureCameraServices kServices = {SurfaceDestroyed, nullptr, CameraViewport, RenderingRect,
                                                              ScreenSize};

    RenderTargetTestDevice device;
    GraphicsCapabilities m_SavedCaps;
    std::vector<RenderTexture*> m_Textures;
};
