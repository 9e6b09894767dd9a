#pragma once
// STAND-IN: the render texture until the textures subsystem brings the real class. It carries only
// what the cameras and the render manager read of one: its size, anti-aliasing, format, its colour
// and depth surfaces, the created-by-script flag, and the active colour targets. Its surfaces are
// plain records of the device's common surface part; no device resource is made for them.
// Releasing its surfaces and destroying it tell the render manager, as the real class will.

#include "GfxDevice/GfxDeviceTypes.h"
#include "Objects/BaseClasses/EditorExtension.h"

class RenderTexture : public NamedObject
{
    DECLARE_OBJECT_CLASS(RenderTexture, NamedObject)
public:
    RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RenderTexture() override;
    void MainThreadCleanup() override;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    void SetWidth(int width) { m_Width = width; }
    void SetHeight(int height) { m_Height = height; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    void SetAntiAliasing(int samples) { m_AntiAliasing = samples; }
    int GetColorFormat() const { return m_ColorFormat; }
    void SetColorFormat(int format) { m_ColorFormat = format; }
    bool GetCreatedFromScript() const { return m_CreatedFromScript; }
    void SetCreatedFromScript(bool fromScript) { m_CreatedFromScript = fromScript; }

    // Makes the colour and depth surfaces at the current size when they do not exist.
    bool Create();
    bool IsCreated() const { return m_ColorHandle.IsValid(); }
    // Destroys the surfaces (the render manager hears of each one first).
    void Release();
    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }

    // The texture bound as colour target `index` (null: the back buffer).
    static RenderTexture* GetActive(int index);
    static void SetActive(RenderTexture* texture);

private:
    int m_Width;
    int m_Height;
    int m_AntiAliasing;
    int m_ColorFormat;
    bool m_CreatedFromScript;
    RenderSurfaceHandle m_ColorHandle;
    RenderSurfaceHandle m_DepthHandle;
};
