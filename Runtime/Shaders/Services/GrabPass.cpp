/*
 * Copies the rendered picture into pool textures and publishes them as shader texture properties.
 * GrabScreenIntoTexture picks or obtains the texture for two routes: ApplyGrabPassNow copies the
 * pixels and binds at once, while GrabPassCache::Prepare only readies a record whose pixels
 * ApplyPreparedGrabPass copies when the pass draws. Both routes share the file-level texture
 * pointers, which the pool still owns. They therefore have to be released or reset before the
 * pool's textures go away, and InstallGrabPasses hooks the reset to the pool for that purpose.
 */
#include "Shaders/Services/GrabPass.h"

#include "GfxDevice/ShaderPropertyNames.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Textures/TempBufferPool.h"

#include <algorithm>

namespace
{
GrabPassCurrentCameraFunction gCurrentCamera = nullptr;

// The unnamed grabs' texture, and the named grabs of the current rendering in order of first grab.
RenderTexture* gSharedGrabTexture = nullptr;
struct NamedGrabTexture
{
    int nameID;
    RenderTexture* texture;
};
// Created on first use and deleted by UninstallGrabPasses, so code that goes round
// NamedGrabTextures() has to check for null.
dynamic_array<NamedGrabTexture>* gNamedGrabTextures = nullptr;

dynamic_array<NamedGrabTexture>& NamedGrabTextures()
{
    if (gNamedGrabTextures == nullptr)
        gNamedGrabTextures = QORVA_NEW(dynamic_array<NamedGrabTexture>, kMemShader)(kMemShader);
    return *gNamedGrabTextures;
}

// Wraps an index that is already known, so no string lookup is needed.
Tinctor::FastPropertyName PropertyNameOf(int nameID)
{
    Tinctor::FastPropertyName name;
    name.index = nameID;
    return name;
}

int GrabTextureNameID()
{
    static const Tinctor::FastPropertyName name("_GrabTexture");
    return name.index;
}

RenderTexture* GetGrabTemporaryTexture(const RectInt& rect, bool hdr)
{
    RenderTexture* texture = GetTempBufferPool().GetTempBuffer(rect.width, rect.height, kDepthFormatNone,
                                                               hdr ? kRTFormatDefaultHDR : kRTFormatDefault, 0, 0, 0, 1);
    if (texture != nullptr)
        texture->SetName("GrabPass Temp");
    return texture;
}

void ApplyGrabFromTinctor(const Tinctor::Pass& pass, ShaderPassContext& context) { ApplyGrabPassNow(pass, context); }

void ApplyPreparedFromTinctor(const Tinctor::Pass& pass, ShaderPassContext& context, GrabPassCache& cache)
{
    ApplyPreparedGrabPass(pass, context, cache);
}

const Tinctor::GrabPassFunctions kGrabPassFunctions = {ApplyGrabFromTinctor, ApplyPreparedFromTinctor};
}  // namespace

void SetGrabPassCurrentCameraFunction(GrabPassCurrentCameraFunction function) { gCurrentCamera = function; }

bool GetGrabPassCurrentCamera(GrabPassCamera& out) { return gCurrentCamera != nullptr && gCurrentCamera(out); }

// A grabTextureName of -1 marks an unnamed grab.
int GetGrabPassTextureName(const Tinctor::Pass& pass)
{
    return pass.grabTextureName == -1 ? GrabTextureNameID() : pass.grabTextureName;
}

RenderTexture* GrabScreenIntoTexture(const GrabPassCamera& camera, int nameID, bool shared, bool grabNow, bool& found)
{
    // An active render texture takes precedence over the camera: with a 1024x512 target the grab
    // covers (0, 0, 1024, 512) whatever cameraRect says.
    RectInt rect = camera.cameraRect;
    if (RenderTexture* active = RenderTexture::GetActive(0))
        rect = RectInt(0, 0, active->GetDataWidth(), active->GetDataHeight());
    found = false;

    RenderTexture* texture = nullptr;
    if (shared)
    {
        // The previous texture goes back first, so unnamed grabs hold at most one pool texture. If
        // the pool then gives none, the pointer becomes null and not stale.
        if (gSharedGrabTexture != nullptr)
            GetTempBufferPool().ReleaseTempBuffer(gSharedGrabTexture);
        texture = gSharedGrabTexture = GetGrabTemporaryTexture(rect, camera.hdr);
    }
    else
    {
        for (const NamedGrabTexture& named : NamedGrabTextures())
            if (named.nameID == nameID)
            {
                // Returns before Create and GrabPixels, so the pixels of the first grab are left
                // alone even when grabNow is set.
                found = true;
                return named.texture;
            }
        texture = GetGrabTemporaryTexture(rect, camera.hdr);
        // Only textures the pool gave are kept, so a later grab of the name tries again.
        if (texture != nullptr)
            NamedGrabTextures().push_back(NamedGrabTexture{nameID, texture});
    }
    if (texture == nullptr)
        return nullptr;
    texture->Create();
    texture->CorrectVerticalTexelSize(false);
    if (grabNow)
        texture->GrabPixels(rect.x, rect.y, rect.width, rect.height);
    texture->SetFilterMode(1);
    return texture;
}

void ApplyGrabPassNow(const Tinctor::Pass& pass, ShaderPassContext& context)
{
    GrabPassCamera camera;
    if (!GetGrabPassCurrentCamera(camera))
        return;
    const int name = GetGrabPassTextureName(pass);
    bool found = false;
    if (RenderTexture* texture = GrabScreenIntoTexture(camera, name, pass.grabTextureName == -1, true, found))
        texture->SetGlobalProperty(PropertyNameOf(name), context.properties);
}

GrabPassCache::~GrabPassCache()
{
    for (auto& entry : records)
        QORVA_DELETE(entry.second, label);
}

GrabPassRecord* GrabPassCache::Find(int nameID) const
{
    const auto it = records.find(nameID);
    return it != records.end() ? it->second : nullptr;
}

bool GrabPassCache::Prepare(const Tinctor::Pass& pass, const GrabPassCamera& camera)
{
    const int name = GetGrabPassTextureName(pass);
    // Unnamed passes all map to the same name, so they share one record per cache.
    if (records.find(name) != records.end())
        return true;
    const bool shared = pass.grabTextureName == -1;
    bool found = false;
    RenderTexture* texture = GrabScreenIntoTexture(camera, name, shared, false, found);
    if (texture == nullptr)
        return false;
    // A multisampled texture is grabbed into its resolved surface, the others straight into their
    // colour surface.
    const RenderSurfaceHandle surface =
        texture->GetAntiAliasing() > 1 ? texture->GetResolvedColorSurfaceHandle() : texture->GetColorSurfaceHandle();
    if (!surface.IsValid())
        return false;

    GrabPassRecord* record = QORVA_NEW(GrabPassRecord, label)(label);
    record->surface = surface;
    // The source rectangle starts from renderRect, not the cameraRect that may have sized the
    // texture, and is fitted to the texture before it is stored.
    RectInt rect = camera.renderRect;
    texture->FitGivenRect(rect.x, rect.y, rect.width, rect.height);
    record->rect = rect;
    const Tinctor::FastPropertyName property = PropertyNameOf(name);
    texture->SetGlobalProperty(property, record->properties);
    // Shared grabs never report found, so the flags start as 1 for an unnamed grab, 2 for a named
    // texture that already existed and 0 for a new named one.
    record->flags = (uint8_t)((shared ? GrabPassRecord::kShared : 0) | (found ? GrabPassRecord::kGrabbed : 0));
    records[name] = record;
    GetDefaultPassContext().properties.CopyTextureFrom(property, record->properties);
    return true;
}

void ApplyPreparedGrabPass(const Tinctor::Pass& pass, ShaderPassContext& context, GrabPassCache& cache)
{
    const int name = GetGrabPassTextureName(pass);
    GrabPassRecord* record = cache.Find(name);
    // Without a record, as after a failed Prepare, the context keeps its present binding.
    if (record == nullptr)
        return;
    // Flags 0 copy once and become 2, so later passes of that name only bind. Flags 1 become 3,
    // yet kShared still forces a new copy on every application.
    if ((record->flags & GrabPassRecord::kShared) != 0 || (record->flags & GrabPassRecord::kGrabbed) == 0)
    {
        RenderTexture::GrabPixels(record->surface, RenderSurfaceHandle(), record->rect.x, record->rect.y, record->rect.width,
                                  record->rect.height);
        record->flags |= GrabPassRecord::kGrabbed;
    }
    context.properties.CopyTextureFrom(PropertyNameOf(name), record->properties);
}

void ReleaseGrabPassTextures()
{
    const bool named = gNamedGrabTextures != nullptr && !gNamedGrabTextures->empty();
    if (gSharedGrabTexture != nullptr || named)
    {
        TempBufferPool& pool = GetTempBufferPool();
        if (gSharedGrabTexture != nullptr)
            pool.ReleaseTempBuffer(gSharedGrabTexture);
        if (named)
            for (const NamedGrabTexture& entry : *gNamedGrabTextures)
                pool.ReleaseTempBuffer(entry.texture);
    }
    // Clears the pointers just released, so that no later grab reuses or releases them again.
    ResetGrabPassTextures();
}

void ResetGrabPassTextures()
{
    gSharedGrabTexture = nullptr;
    if (gNamedGrabTextures != nullptr)
        gNamedGrabTextures->resize_uninitialized(0);
}

void InstallGrabPasses()
{
    Tinctor::SetGrabPassFunctions(&kGrabPassFunctions);
    // When the pool destroys all its textures, the pointers held here must be dropped without a
    // release.
    SetTempBufferPoolReleasedAllListener(ResetGrabPassTextures);
}

void UninstallGrabPasses()
{
    Tinctor::SetGrabPassFunctions(nullptr);
    SetTempBufferPoolReleasedAllListener(nullptr);
    // Textures still held are forgotten here, not given back; ReleaseGrabPassTextures has to run
    // earlier for that.
    ResetGrabPassTextures();
    QORVA_DELETE(gNamedGrabTextures, kMemShader);
    // Null lets a later named grab create the list afresh.
    gNamedGrabTextures = nullptr;
}

RenderTexture* GetSharedGrabTexture() { return gSharedGrabTexture; }

size_t GetNamedGrabTextureCount() { return gNamedGrabTextures != nullptr ? gNamedGrabTextures->size() : 0; }
