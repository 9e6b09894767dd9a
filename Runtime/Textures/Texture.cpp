/*
 * Gives textures their device id, passes their sampler settings to the graphics device and keeps
 * the engine-wide limits that affect them. A setter stores a changed value and calls
 * ApplySettings, which gathers size, dimension and colour space and hands them to
 * TextureSettings::Apply, where wrap mode and anisotropy are resolved for the device. Changing an
 * engine-wide limit walks the existing textures to apply settings or upload again. The id map
 * works only between InitializeClass and CleanupClass; outside that span inserts and erases do
 * nothing and lookups return null.
 */
#include "Textures/Texture.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorUtility.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Serialization/PersistentManager.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/Sprite.h"
#include "GfxDevice/Formats/TextureFormat.h"

#include <cmath>
#include <map>

IMPLEMENT_OBJECT_CLASS(Texture, "Texture", true, false)

namespace
{
typedef std::map<TextureID, Texture*> TextureIDMap;
// Holds plain pointers and does not own the textures, so an entry has to be erased before its
// texture goes away; MainThreadCleanup does that.
TextureIDMap* gTextureIDMap = nullptr;

int gMasterTextureLimit = 0;
int gAnisoMode = Texture::kEnableAniso;
// The configured range. ApplyAnisoLimit derives the gUser pair below from it, and only that pair
// is used when settings are applied.
int gGlobalMinAniso = 9;
int gGlobalMaxAniso = 16;
int gUserMinAniso = 1;
int gUserMaxAniso = 16;

Texture::ReloadProceduralMaterialsFunction gReloadProceduralMaterials = nullptr;

void ReloadProceduralMaterials(bool unload, bool load)
{
    if (gReloadProceduralMaterials)
        gReloadProceduralMaterials(unload, load);
}

// Sprites compute their UVs from the GPU size of their texture, which has just changed.
void MarkAllSpriteUVsDirty()
{
    Sprite::MarkAllUVsDirty();
}

}  // namespace

// The real device is preferred, with the main one as fallback. Both the constructor and
// MainThreadCleanup come here to create and free ids. The result can be null, so callers check it.
GfxDevice* GetTextureIDDevice()
{
    GfxDevice* device = GetRealGfxDevice();
    return device ? device : GetMainGfxDevice();
}

// Clears the lowest set bit and tests what is left: 12 & 11 = 8, so 12 is not a power, while 16 &
// 15 = 0. Zero also returns true, so callers that must exclude it need their own range check.
bool IsPowerOfTwo(int value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    return (v & (v - 1)) == 0;
}

// Copies the highest set bit of value - 1 into all lower bits and adds one. 100 becomes 99, then
// 127, then 128. The subtraction keeps exact powers unchanged: 64 becomes 63 and then 64 again.
int NextPowerOfTwo(int value)
{
    if (value <= 0)
        return 0;
    uint32_t v = static_cast<uint32_t>(value) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int>(v + 1);
}

// --- TextureSettings ---

void TextureSettings::Reset()
{
    m_FilterMode = 1;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapMode = 0;
}

// Only ever lowers the filter mode to 0, when the device cannot filter the format; other formats
// keep their setting. Format 16, for example, falls back when hasHalfFiltering is false.
void TextureSettings::ResolveFilterForFormat(TextureFormat format)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const bool half = format >= 15 && format <= 17;
    const bool full = format == 6 || (format >= 18 && format <= 20) || format == 23;
    if ((half && !caps.hasHalfFiltering) || (full && !caps.hasFloatFiltering))
        m_FilterMode = 0;
}

void TextureSettings::ResolveFilterForRenderFormat(RenderTextureFormat format)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const bool half = format == 2 || format == 13 || format == 15 || format == 1 || format == 3;
    const bool full = format == 11 || format == 12 || format == 14;
    // Format 1 is in the half group and has a condition of its own, so it keeps its filter only if
    // both hasHalfFiltering and hasDepthFiltering are set.
    if ((half && !caps.hasHalfFiltering) || (full && !caps.hasFloatFiltering) ||
        (format == 1 && !caps.hasDepthFiltering))
        m_FilterMode = 0;
}

void TextureSettings::Apply(TextureID texture, TextureDimension dim, bool hasMipMap, TextureColorSpace colorSpace,
                            ShadowSamplingMode shadowMode, bool isNPOT) const
{
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        Apply(*device, texture, dim, hasMipMap, colorSpace, shadowMode, isNPOT);
}

void TextureSettings::Apply(GfxDevice& device, TextureID texture, TextureDimension dim, bool hasMipMap,
                            TextureColorSpace colorSpace, ShadowSamplingMode shadowMode, bool isNPOT) const
{
    int wrap = m_WrapMode;
    // Only the value sent to the device is replaced. m_WrapMode keeps the user's choice.
    if (isNPOT && GetGraphicsCapabilities().npotTextureSupport <= 1 && dim == kTexDim2D)
        wrap = 1;
    int aniso;
    // Level 0 and filter mode 0 are settled before the limits, so a forced minimum does not reach
    // them. With limits 9 to 16, level 2 becomes 9, level 20 becomes 16 and level 0 becomes 1.
    if (m_Aniso == 0 || m_FilterMode == 0)
        aniso = 1;
    else if (m_Aniso < gUserMinAniso)
        aniso = gUserMinAniso;
    else if (m_Aniso > gUserMaxAniso)
        aniso = gUserMaxAniso;
    else
        aniso = m_Aniso;
    // The device's sampler takes one wrap mode per axis; textures use the same for both.
    device.SetTextureParams(texture, dim, m_FilterMode, wrap, wrap, aniso, hasMipMap, m_MipBias, colorSpace, shadowMode);
}

// --- Texture ---

Texture::Texture(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode),
      m_TexID(0),
      m_TexData(nullptr),
      m_UsageMode(0),
      m_ColorSpace(0),
      m_RefCount(0),
      m_TexelSizeX(1.0f),
      m_TexelSizeY(1.0f),
      m_MipCount(1)
{
    m_TextureSettings.Reset();
    // Without a device the id stays 0, which MainThreadCleanup takes as nothing to free.
    if (GfxDevice* device = GetTextureIDDevice())
        m_TexID = device->CreateTextureID();
}

Texture::~Texture() {}

void Texture::MainThreadCleanup()
{
    // The map entry goes first, while m_TexID still names it. Setting the id to 0 afterwards keeps
    // a second cleanup from freeing it again.
    TextureIDMapErase(m_TexID);
    if (m_TexID != 0)
        if (GfxDevice* device = GetTextureIDDevice())
            device->FreeTextureID(m_TexID);
    m_TexID = 0;
    Super::MainThreadCleanup();
}

// Brings the filter mode into 0 to 2 and the wrap mode into 0 to 1. Anisotropy is left alone
// because TextureSettings::Apply limits it on each use.
void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_TextureSettings.m_FilterMode < 0)
        m_TextureSettings.m_FilterMode = 0;
    if (m_TextureSettings.m_FilterMode > 2)
        m_TextureSettings.m_FilterMode = 2;
    if (m_TextureSettings.m_WrapMode < 0)
        m_TextureSettings.m_WrapMode = 0;
    if (m_TextureSettings.m_WrapMode > 1)
        m_TextureSettings.m_WrapMode = 1;
}

void Texture::Reset()
{
    Super::Reset();
    m_UsageMode = 0;
    m_ColorSpace = 0;
}

void Texture::ApplySettings()
{
    const int width = GetGPUWidth();
    const int height = GetGPUHeight();
    const bool isNPOT = !IsPowerOfTwo(width) || !IsPowerOfTwo(height);
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetShadowSamplingMode(),
                            isNPOT);
}

// An unchanged mode returns before any device call. The same pattern holds for the setters that
// follow.
void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    // An unordered comparison (a NaN) counts as a change.
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetMipMapBiasNoDirty(float bias)
{
    SetMipMapBias(bias);
}

void Texture::SetUsageMode(TextureUsageMode mode)
{
    if (m_UsageMode == mode)
        return;
    m_UsageMode = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(TextureColorSpace space)
{
    if (m_ColorSpace == space)
        return;
    m_ColorSpace = space;
    ApplySettings();
}

TextureColorSpace Texture::GetActiveTextureColorSpace() const
{
    // The stored colour space counts only while the active one is 1; otherwise the device is told
    // 0.
    return GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

intptr_t Texture::GetNativeTexturePtr()
{
    GfxDevice* device = GetGfxDevice();
    return device ? device->GetNativeTexturePointer(m_TexID) : 0;
}

void Texture::Release()
{
    // The caller that brings the count to 0 destroys the texture with this call and must not touch
    // it afterwards.
    --m_RefCount;
    if (m_RefCount == 0)
        DestroySingleObject(this);
}

bool Texture::ExtractImage(ImageReference* image, int imageIndex) const
{
    return ExtractImageImpl(image, ImageReference::kBlitBilinear, true, imageIndex);
}

bool Texture::ExtractImageQuality(ImageReference* image, ImageReference::BlitMode mode, int imageIndex) const
{
    return ExtractImageImpl(image, mode, false, imageIndex);
}

bool Texture::QueryPersistentManagerForDataAvailability() const
{
    if (!IsPersistent())
        return false;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->IsObjectAvailable(GetInstanceID());
}

// Reloads only when the data is null and the texture is not readable. True means that this case
// applied, even for a texture that is not persistent and so had nothing to read.
bool Texture::ReloadFromStorageIfNeeded(const void* data, bool readable)
{
    if (data != nullptr || readable)
        return false;
    // The reload reads the stored object over this one, so the current sampler settings are saved,
    // put back and sent to the device again.
    const TextureSettings saved = m_TextureSettings;
    if (IsPersistent())
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->ReloadFromDisk(*this);
    m_TextureSettings = saved;
    ApplySettings();
    return true;
}

// --- id map ---

void Texture::TextureIDMapInsert(TextureID id, Texture* texture)
{
    // std::map::insert keeps an existing entry, so a second insert under the same id does not
    // replace the first texture.
    if (gTextureIDMap)
        gTextureIDMap->insert(std::make_pair(id, texture));
}

void Texture::TextureIDMapErase(TextureID id)
{
    if (gTextureIDMap)
        gTextureIDMap->erase(id);
}

Texture* Texture::FindTextureByID(TextureID id)
{
    if (!gTextureIDMap)
        return nullptr;
    TextureIDMap::const_iterator found = gTextureIDMap->find(id);
    return found != gTextureIDMap->end() ? found->second : nullptr;
}

void Texture::InitializeClass()
{
    if (!gTextureIDMap)
        gTextureIDMap = QORVA_NEW(TextureIDMap, kMemTexture)();
}

void Texture::CleanupClass()
{
    if (gTextureIDMap)
    {
        gTextureIDMap->clear();
        QORVA_DELETE(gTextureIDMap, kMemTexture);
    }
    gTextureIDMap = nullptr;
}

// --- engine-wide settings ---

int Texture::GetMasterTextureLimit()
{
    return gMasterTextureLimit;
}

void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (limit == gMasterTextureLimit)
        return;
    // Stored before the loop, so that anything asking for the limit during the uploads gets the
    // new value. Without reloadTextures, textures already on the device stay as they are.
    gMasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDTexture, textures, false);
    for (Object* object : textures)
    {
        if (object->GetClassID() == kClassIDProceduralTexture)
            continue;
        Texture* texture = static_cast<Texture*>(object);
        // A texture that cannot send its data again keeps its device copy, because unloading it
        // would leave nothing to show.
        if (!texture->CanReuploadDataToGfxDevice())
            continue;
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
    ReloadProceduralMaterials(true, true);
    MarkAllSpriteUVsDirty();
}

int Texture::GetAnisoLimit()
{
    return gAnisoMode;
}

void Texture::SetAnisoLimit(int mode)
{
    ApplyAnisoLimit(mode, false);
}

void Texture::ApplyAnisoLimit(int mode, bool force)
{
    // SetGlobalAnisoLimits passes force because the mode is unchanged there while the range behind
    // it is new.
    if (mode == gAnisoMode && !force)
        return;
    gAnisoMode = mode;
    // With the default range of 9 to 16, a texture at level 4 ends up at 1 when disabled, at 9
    // when forced and at 4 otherwise.
    if (mode == kDisableAniso)
        SetUserAnisoLimits(1, 1);
    else if (mode == kForceEnableAniso)
        SetUserAnisoLimits(gGlobalMinAniso, gGlobalMaxAniso);
    else
        SetUserAnisoLimits(1, gGlobalMaxAniso);
    // The device holds the resolved level for each texture, so new limits take effect only once
    // the settings are applied again.
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDTexture, textures, false);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

void Texture::SetGlobalAnisoLimits(int minimum, int maximum)
{
    if (minimum == -1)
        minimum = 9;
    if (maximum == -1)
        maximum = 16;
    // Compared after -1 has been replaced, so passing -1 twice while the range is already 9 to 16
    // changes nothing.
    if (minimum == gGlobalMinAniso && maximum == gGlobalMaxAniso)
        return;
    gGlobalMinAniso = minimum;
    gGlobalMaxAniso = maximum;
    ApplyAnisoLimit(gAnisoMode, true);
}

void Texture::GetGlobalAnisoLimits(int& minimum, int& maximum)
{
    minimum = gGlobalMinAniso;
    maximum = gGlobalMaxAniso;
}

void Texture::SetUserAnisoLimits(int minimum, int maximum)
{
    gUserMinAniso = minimum;
    gUserMaxAniso = maximum;
    if (minimum < 1)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
}

void Texture::GetUserAnisoLimits(int& minimum, int& maximum)
{
    minimum = gUserMinAniso;
    maximum = gUserMaxAniso;
}

void Texture::ReloadAll(bool unload, bool load, bool forceUnloadAll)
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(kClassIDTexture, ids, true);
    for (int id : ids)
    {
        // The list holds ids and not pointers, and each is resolved just before use; one that
        // yields no object is skipped.
        Object* object = PPtr<Object>::FromInstanceID(id);
        if (object == nullptr || object->GetClassID() == kClassIDProceduralTexture)
            continue;
        Texture* texture = static_cast<Texture*>(object);
        if (unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        if (load)
            texture->UploadToGfxDevice();
    }
    ReloadProceduralMaterials(unload, load);
    MarkAllSpriteUVsDirty();
}

bool Texture::HasNPOTTextureSupport(bool mipmapped)
{
    const int level = GetGraphicsCapabilities().npotTextureSupport;
    // Level 1 covers only textures without mips; level 2 covers both.
    return mipmapped ? level == 2 : level >= 1;
}

void Texture::SetReloadHooks(ReloadProceduralMaterialsFunction procedural)
{
    gReloadProceduralMaterials = procedural;
}
