#pragma once
// RenderTexture: the texture the GPU renders into. Its settings are plain fields that can change
// freely until the device surfaces exist; Create checks them against the device's capabilities,
// applies the fallbacks and asks the device for the colour surface, the resolved colour surface of
// a multisampled texture and the depth surface. The static SetActive family binds render textures,
// raw surfaces or the back buffer as the device's targets. Serialized as "RenderTexture".

#include "GfxDevice/GfxDeviceTypes.h"
#include "Math/Color.h"
#include "Math/Rect.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Textures/Texture.h"

class ShaderPassContext;
class ShaderPropertySheet;
class RenderTexture;

enum
{
    kRTFormatRGBA32 = 0,
    kRTFormatRGBAHalf = 2,
    kRTFormatRGB565 = 4,
    kRTFormatRGBA4444 = 5,
    kRTFormatRGBA5551 = 6,
    kRTFormatDefault = 7,
    kRTFormatRGB10A2 = 8,
    kRTFormatDefaultHDR = 9,
    kRTFormatRGBA64 = 10,
    kRTFormatRGBAFloat = 11,
    kRTFormatRGFloat = 12,
    kRTFormatRGHalf = 13,
    kRTFormatRFloat = 14,
    kRTFormatRHalf = 15,
    kRTFormatR8 = 16,
    kRTFormatRGBAInt = 17,
    kRTFormatRGInt = 18,
    kRTFormatRInt = 19,
    kRTFormatBGRA32 = 20,
    kRTFormatRG11B10Float = 22,
    kRTFormatCount = 23
};

enum
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2
};

// Surface flags passed to the device's surface creation.
enum RenderSurfaceFlags
{
    kSurfaceCreateMipmap = 0x2,
    kSurfaceCreateSRGB = 0x4,
    kSurfaceCreateShadowmap = 0x8,
    kSurfaceCreateRandomWrite = 0x10,
    kSurfaceCreateSampleOnly = 0x20,
    kSurfaceCreateNeverUsed = 0x40,
    kSurfaceCreateAutoGenMips = 0x80,
    kSurfaceCreateVRUsage = 0x400
};

// Binding flags of the SetActive family.
enum RenderTextureActivateFlags
{
    kFlagDontSetViewport = 0x1,
    kFlagForceResolve = 0x2,
    kFlagDontRestoreColor = 0x4,
    kFlagDontRestoreDepth = 0x8,
    kFlagPassThrough10 = 0x10,
    kFlagDontResolve = 0x20
};

typedef int32_t VRUsage;

// Bytes a render texture of these settings takes (colour with slices, faces and mips, plus depth).
int EstimateRenderTextureSize(int width, int height, int volumeDepth, RenderTextureFormat colorFormat,
                              DepthBufferFormat depthFormat, TextureDimension dim, bool mipMap);
// Bytes per pixel of a render-texture format as the estimate counts them (0 for an unknown value).
int GetRenderTextureFormatBytes(RenderTextureFormat format);
// kRTFormatDefault and kRTFormatDefaultHDR replaced by the device's defaults.
RenderTextureFormat MapRenderTextureFormat(RenderTextureFormat format);

// The render-texture memory counter: bytes of every created render texture's estimate.
int64_t GetRenderTextureMemoryCounter();

// What render textures need of the cameras and the render manager, which come later in the build;
// the rendering subsystem installs these when it makes its render manager. Unset entries do nothing.
struct RenderTextureCameraServices
{
    // Every camera forgets the surface / the texture.
    void (*onRenderSurfaceDestroyed)(RenderSurfaceHandle surface, RenderTexture* texture);
    void (*onRenderTextureDestroyed)(RenderTexture* texture);
    // The current camera's integer viewport; false without a current camera.
    bool (*getCurrentCameraViewport)(RectInt& viewport);
    // The pixel rectangle of the current camera when it is rendering; false otherwise.
    bool (*getRenderingCameraRect)(RectInt& rect);
    // Screen width and height for the back buffer's viewport.
    bool (*getScreenSize)(int& width, int& height);
};
void SetRenderTextureCameraServices(const RenderTextureCameraServices* services);
const RenderTextureCameraServices& GetRenderTextureCameraServices();

// Which render texture owns a render surface: the renderers' registry once their start-up installs
// it (the entries known until then move into it), this layer's own map without one.
struct RenderSurfaceOwnerTable
{
    void (*add)(RenderSurfaceBase* surface, RenderTexture* owner);
    void (*remove)(RenderSurfaceBase* surface);
    RenderTexture* (*find)(RenderSurfaceBase* surface);
};
// Null puts this layer's own map back (empty).
void SetRenderSurfaceOwnerTable(const RenderSurfaceOwnerTable* table);
void RegisterRenderSurfaceOwner(RenderSurfaceHandle surface, RenderTexture* owner);
void UnregisterRenderSurfaceOwner(RenderSurfaceHandle surface);
RenderTexture* FindRenderTextureForSurface(RenderSurfaceHandle surface);

class RenderTexture : public Texture
{
    DECLARE_OBJECT_CLASS(RenderTexture, Texture)
public:
    RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RenderTexture() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    int64_t GetRuntimeMemorySize() const override;

    // --- Texture ---
    void ApplySettings() override;
    ShadowSamplingMode GetShadowSamplingMode() const override { return m_ShadowSamplingMode; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetTextureLayerCount() const override;
    TextureDimension GetDimension() const override { return m_Dimension; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImageImpl(ImageReference*, ImageReference::BlitMode, bool, int) const override { return false; }

    // --- settings ---
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    RenderTextureFormat GetColorFormat() const { return m_ColorFormat; }
    DepthBufferFormat GetDepthFormat() const { return m_DepthFormat; }
    VRUsage GetVRUsage() const { return m_VRUsage; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    bool GetEnableRandomWrite() const { return m_EnableRandomWrite; }
    bool GetCreatedFromScript() const { return m_CreatedFromScript; }
    bool GetSampleOnlyDepth() const { return m_SampleOnlyDepth; }
    bool GetAllowVerticalFlip() const { return m_AllowVerticalFlip; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    bool IsDepthTextureRegistered() const { return m_SecondaryTexIDUsed; }

    void SetWidth(int width);
    void SetHeight(int height);
    void SetMipMap(bool mipmap);
    void SetAntiAliasing(int samples);
    void SetVolumeDepth(int depth);
    void SetGenerateMips(bool generate);
    void SetSRGBReadWrite(bool srgb);
    void SetVRUsage(VRUsage usage);
    void SetEnableRandomWrite(bool enable);
    void SetDepthFormat(DepthBufferFormat format);
    void SetColorFormat(RenderTextureFormat format);
    void SetDimension(TextureDimension dim);
    void SetShadowSamplingMode(ShadowSamplingMode mode);
    void SetAllowVerticalFlip(bool allow) { m_AllowVerticalFlip = allow; }
    void SetCreatedFromScript(bool fromScript) { m_CreatedFromScript = fromScript; }
    void SetSampleOnlyDepth(bool sampleOnly) { m_SampleOnlyDepth = sampleOnly; }

    // --- surfaces ---
    bool Create() { return Create(RenderSurfaceHandle(), RenderSurfaceHandle()); }
    bool Create(RenderSurfaceHandle colorToShare, RenderSurfaceHandle depthToShare);
    bool IsCreated() const { return m_ColorHandle.IsValid() || m_DepthHandle.IsValid(); }
    // Binds the back buffer when this texture is active, then destroys the surfaces.
    void Release();
    void DestroySurfaces();
    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetResolvedColorSurfaceHandle() const { return m_ResolvedColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }
    RenderSurfaceHandle GetColorSurfaceHandleNoAA() const { return m_AntiAliasing > 1 ? m_ResolvedColorHandle : m_ColorHandle; }
    bool IsAntiAliased() const { return m_AntiAliasing > 1; }
    bool GetIsPowerOfTwo() const { return IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height); }

    void DiscardContents();
    void DiscardContents(bool discardColor, bool discardDepth);
    static void DiscardContentsOfSurfaces(RenderTexture* texture, bool discardColor, bool discardDepth);
    void ResolveAntiAliasedSurface();
    void MarkRestoreExpected();
    void GrabPixels(int x, int y, int width, int height);
    static void GrabPixels(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height);

    bool GetSupportedMipMapFlag(bool mipmap) const;
    void OnUpdateExtents(bool mipFlag);
    void SetGlobalProperty(Tinctor::FastPropertyName name, ShaderPropertySheet& sheet);
    void CorrectVerticalTexelSize(bool positive);
    bool CalculateNeedsInvertedProjection() const;
    void FitGivenRect(int& x, int& y, int& width, int& height) const;
    intptr_t GetNativeDepthBufferPtr();
    static bool SupportsStencil(const RenderTexture* texture);

    // --- binding ---
    static void SetActive(RenderTexture* texture, int mipLevel = 0, CubemapFace face = -1, int depthSlice = 0,
                          uint32_t flags = 0);
    static bool SetActive(int count, const RenderSurfaceHandle* colorHandles, RenderSurfaceHandle depthHandle,
                          RenderTexture* const* textures, int mipLevel, CubemapFace face, int depthSlice, uint32_t flags);
    static bool SetActive(const GfxRenderTargetSetup& setup, RenderTexture* const* textures, uint32_t flags);
    static void SetBackbufferActive() { SetActive(nullptr, 0, -1, 0, 0); }
    static RenderTexture* GetActive(int index = 0);
    static RenderTexture* EnsureCreated(RenderTexture* texture);
    static void ReleaseAll();

    static int GetLiveRenderTextureCount();

    // Told of every successful creation (the player reports the first one).
    typedef void (*CreateListener)(RenderTexture& texture);
    static void SetCreateListener(CreateListener listener);

private:
    void LinkLive();
    void UnlinkLive();

    int32_t m_Width;
    int32_t m_Height;
    int32_t m_AntiAliasing;
    int32_t m_VolumeDepth;
    RenderTextureFormat m_ColorFormat;
    DepthBufferFormat m_DepthFormat;
    TextureDimension m_Dimension;
    ShadowSamplingMode m_ShadowSamplingMode;
    VRUsage m_VRUsage;
    bool m_MipMap;
    bool m_GenerateMips;
    bool m_SRGB;
    bool m_EnableRandomWrite;
    bool m_CreatedFromScript;
    bool m_SampleOnlyDepth;
    bool m_AllowVerticalFlip;
    TextureID m_SecondaryTexID;
    RenderSurfaceHandle m_ColorHandle;
    RenderSurfaceHandle m_ResolvedColorHandle;
    RenderSurfaceHandle m_DepthHandle;
    int32_t m_RegisteredSizeForStats;
    RenderTexture* m_LiveNext;
    RenderTexture* m_LivePrev;
    bool m_SecondaryTexIDUsed;
};

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}
