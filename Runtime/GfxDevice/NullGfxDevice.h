#pragma once

// A device that renders nothing: the whole frame runs without a graphics API. Operations return
// at once, creation hands out minimal objects that can be destroyed again, and queries answer
// fixed values. Everything not declared here is the generated default (nothing, false, null) or
// the base class's behaviour.

#include "GfxDevice/GfxDeviceNullDefaults.h"

class NullGfxDevice : public GfxDeviceNullDefaults
{
public:
    NullGfxDevice();
    ~NullGfxDevice() override;

    void SetInvertProjectionMatrix(bool) override {}
    DeviceBlendState* CreateBlendState(const GfxBlendState& desc) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& desc) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& desc) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& desc) override;
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }

    void SetWorldMatrix(const Matrix4x4f&) override {}
    void SetViewMatrix(const Matrix4x4f&) override {}
    void SetProjectionMatrix(const Matrix4x4f&) override {}
    const Matrix4x4f& GetWorldViewMatrix() override { return m_NullWorldView; }
    const Matrix4x4f& GetWorldMatrix() override { return m_NullWorld; }
    const Matrix4x4f& GetViewMatrix() override { return m_NullView; }
    const Matrix4x4f& GetProjectionMatrix() override { return m_NullProjection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() override { return GetProjectionMatrix(); }

    RectInt GetViewport() override { return RectInt(0, 0, 1, 1); }
    RectInt GetScissorRect() override { return RectInt(0, 0, 1, 1); }

    GpuProgram* CreateGpuProgram(int programType, const uint8_t* source, uint32_t sourceSize,
                                 CreateGpuProgramOutput& output) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void DestroyGpuProgramVariant(GpuProgramVariant* variant) override;

    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void DeleteBuffer(GfxBuffer* buffer) override;

    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    int RenderSurfaceStructMemorySize(bool) override { return sizeof(RenderSurfaceBase); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase*, RenderTextureFormat) override { return true; }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase*, DepthBufferFormat) override { return true; }

    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    bool IsValidState() override { return true; }

    // No pixels exist: the destination is filled with zeros so that nothing uninitialised is
    // taken for pixels.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;

    DynamicVBO* CreateDynamicVBO() override;

private:
    Matrix4x4f m_NullWorld;
    Matrix4x4f m_NullView;
    Matrix4x4f m_NullProjection;
    Matrix4x4f m_NullWorldView;
    RenderSurfaceBase* m_ActiveColorSurfaces[kMaxSupportedRenderTargets];
    RenderSurfaceBase* m_ActiveDepthSurface;
    int m_ActiveColorCount;
};

// Fills the graphics capabilities of the null device, creates it and announces it to plug-ins
// (renderer 4, event 0).
GfxDevice* CreateNullGfxDevice();
