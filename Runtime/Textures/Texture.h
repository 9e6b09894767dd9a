#pragma once
// Texture: the abstract base of every texture object. It owns the device texture id, the sampler
// settings, usage mode and stored colour space, texel size and mip count, a reference count for
// holders outside the object system, and the engine-wide texture state: the id → texture map, the
// master texture limit and the anisotropic filtering limits.

#include "GfxDevice/GfxDeviceTypes.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Serialization/TransferBase.h"
#include "GfxDevice/Formats/Image.h"

#include <cstdint>

class GfxDevice;

typedef int32_t ShadowSamplingMode;

// The sampler settings every texture class serializes as "m_TextureSettings".
struct TextureSettings
{
    DECLARE_SERIALIZE(GLTextureSettings)

    int32_t m_FilterMode;  // 0 point, 1 bilinear, 2 trilinear
    int32_t m_Aniso;       // 0 or 1: no anisotropy
    float m_MipBias;
    int32_t m_WrapMode;  // 0 repeat, 1 clamp

    TextureSettings() { Reset(); }
    void Reset();
    // Point filtering when the device cannot filter the format's half or float texels.
    void ResolveFilterForFormat(TextureFormat format);
    void ResolveFilterForRenderFormat(RenderTextureFormat format);
    // Sets the device sampler of a texture; the stored settings stay as they are.
    void Apply(TextureID texture, TextureDimension dim, bool hasMipMap, TextureColorSpace colorSpace,
               ShadowSamplingMode shadowMode, bool isNPOT) const;
    void Apply(GfxDevice& device, TextureID texture, TextureDimension dim, bool hasMipMap, TextureColorSpace colorSpace,
               ShadowSamplingMode shadowMode, bool isNPOT) const;
};

template<class TransferFunction>
void TextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_FilterMode, "m_FilterMode");
    transfer.Transfer(m_Aniso, "m_Aniso");
    transfer.Transfer(m_MipBias, "m_MipBias");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
}

class Texture : public NamedObject
{
    DECLARE_OBJECT_CLASS(Texture, NamedObject)
public:
    enum AnisotropicFiltering
    {
        kDisableAniso = 0,
        kEnableAniso = 1,
        kForceEnableAniso = 2
    };

    Texture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture() override;

    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void Reset() override;

    // The texture's own transfer is its name; subclasses transfer settings and the rest.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

    // --- virtual interface shared by every texture kind ---
    virtual void ApplySettings();
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetGPUWidth() const { return GetDataWidth(); }
    virtual int GetGPUHeight() const { return GetDataHeight(); }
    virtual bool IsUnscaledTextureUploaded() const { return false; }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int GetMipmapCount() const { return m_MipCount; }
    virtual ShadowSamplingMode GetShadowSamplingMode() const { return 2; }
    virtual bool IsNPOTAllowed() const { return false; }
    virtual bool CanReuploadDataToGfxDevice() const { return true; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual int GetTextureLayerCount() const { return 1; }
    virtual TextureDimension GetDimension() const = 0;
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;
    virtual bool ExtractImageImpl(ImageReference* image, ImageReference::BlitMode mode, bool useMipLevel,
                                  int imageIndex) const = 0;

    TextureID GetTextureID() const { return m_TexID; }
    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    TextureSettings& GetSettings() { return m_TextureSettings; }
    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    int GetWrapMode() const { return m_TextureSettings.m_WrapMode; }
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetAnisoLevel(int level);
    void SetMipMapBias(float bias);
    void SetMipMapBiasNoDirty(float bias);

    TextureUsageMode GetUsageMode() const { return m_UsageMode; }
    void SetUsageMode(TextureUsageMode mode);
    void SetUsageModeNoDirtyNoApply(TextureUsageMode mode) { m_UsageMode = mode; }
    TextureColorSpace GetStoredColorSpace() const { return m_ColorSpace; }
    void SetStoredColorSpace(TextureColorSpace space);
    void SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace space) { m_ColorSpace = space; }
    // The stored colour space while the project renders in linear space, else 0.
    TextureColorSpace GetActiveTextureColorSpace() const;

    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }

    intptr_t GetNativeTexturePtr();

    // Holders outside the object system; the last Release destroys the texture.
    void Retain() { ++m_RefCount; }
    void Release();
    int GetRetainCount() const { return m_RefCount; }

    bool ExtractImage(ImageReference* image, int imageIndex = 0) const;
    bool ExtractImageQuality(ImageReference* image, ImageReference::BlitMode mode, int imageIndex = 0) const;

    // Whether the persistent manager can read this object again from its file.
    bool QueryPersistentManagerForDataAvailability() const;
    // Reloads the object from its file when its pixels are gone and it is not readable; the
    // settings changed at run time survive. True when the reload path was taken.
    bool ReloadFromStorageIfNeeded(const void* data, bool readable);

    // --- id map ---
    static void TextureIDMapInsert(TextureID id, Texture* texture);
    static void TextureIDMapErase(TextureID id);
    static Texture* FindTextureByID(TextureID id);
    static void InitializeClass();
    static void CleanupClass();

    // --- engine-wide settings ---
    static int GetMasterTextureLimit();
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    static int GetAnisoLimit();
    static void SetAnisoLimit(int mode);
    static void ApplyAnisoLimit(int mode, bool force);
    static void SetGlobalAnisoLimits(int minimum, int maximum);
    static void GetGlobalAnisoLimits(int& minimum, int& maximum);
    static void SetUserAnisoLimits(int minimum, int maximum);
    static void GetUserAnisoLimits(int& minimum, int& maximum);
    static void ReloadAll(bool unload, bool load, bool forceUnloadAll);
    static bool HasNPOTTextureSupport(bool mipmapped);

    // Hook of the owner of procedural materials; does nothing until that subsystem installs it.
    typedef void (*ReloadProceduralMaterialsFunction)(bool unload, bool load);
    static void SetReloadHooks(ReloadProceduralMaterialsFunction procedural);

protected:
    TextureSettings m_TextureSettings;
    TextureID m_TexID;
    void* m_TexData;  // the concrete class's CPU data (Texture2D: its SharedTextureData)
    TextureUsageMode m_UsageMode;
    TextureColorSpace m_ColorSpace;
    int32_t m_RefCount;
    float m_TexelSizeX;
    float m_TexelSizeY;
    int32_t m_MipCount;
};

// The device that hands out texture ids: the one that executes commands, else the main device.
GfxDevice* GetTextureIDDevice();

bool IsPowerOfTwo(int value);
int NextPowerOfTwo(int value);
