#pragma once

// Grab passes: a shader pass that draws nothing but copies what has been rendered so far (the
// active render texture, or the camera's part of the back buffer) into a temporary render texture
// and binds it as a texture property, so that later passes sample the scene behind the object.
// An unnamed grab ("_GrabTexture") grabs again on every application; a named grab grabs once per
// camera rendering and every later grab of that name reuses the texture until the render loop
// releases its temporary textures.

#include "Foundation/Memory/MemoryManager.h"
#include "Math/Rect.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Textures/RenderTexture.h"

#include <map>

namespace Tinctor
{
class Pass;
}

// What a grab reads of the camera it is made for. The rendering subsystem, which comes later in the
// build, fills it from its camera: the camera's pixel rectangle on the screen and its render
// rectangle (both rounded to integers), and whether it renders in HDR.
struct GrabPassCamera
{
    RectInt cameraRect;
    RectInt renderRect;
    bool hdr = false;
};

// The render manager's current camera; false when there is none. Installed by the rendering
// subsystem with its render manager; unset, no camera is current.
typedef bool (*GrabPassCurrentCameraFunction)(GrabPassCamera& out);
void SetGrabPassCurrentCameraFunction(GrabPassCurrentCameraFunction function);
bool GetGrabPassCurrentCamera(GrabPassCamera& out);

// Grabs the current target into a temporary texture for `nameID` (shared: the one texture of
// unnamed grabs, replaced on every call). `grabNow` copies the pixels at once; otherwise the texture
// is only made ready. `found` tells that a named texture already held this rendering's grab.
RenderTexture* GrabScreenIntoTexture(const GrabPassCamera& camera, int nameID, bool shared, bool grabNow, bool& found);

// One prepared grab of a render loop's rendering.
struct GrabPassRecord
{
    enum
    {
        kShared = 1 << 0,
        kGrabbed = 1 << 1
    };
    explicit GrabPassRecord(MemLabelIdentifier label) : properties(label) {}
    ShaderPropertySheet properties;  // the grab texture property with its companions
    RenderSurfaceHandle surface;     // the colour surface grabbed into
    RectInt rect;
    uint8_t flags = 0;
};

// The grabs a render loop prepares while it builds its pass list, applied when the passes draw.
// One per rendering; destroying it frees its records.
struct GrabPassCache
{
    explicit GrabPassCache(MemLabelIdentifier label = kMemTempJobAlloc) : label(label) {}
    ~GrabPassCache();
    GrabPassCache(const GrabPassCache&) = delete;
    GrabPassCache& operator=(const GrabPassCache&) = delete;

    // Makes the grab texture of the pass ready and binds it in the global pass context; true when
    // the pass has a prepared grab. Each name is prepared once per cache.
    bool Prepare(const Tinctor::Pass& pass, const GrabPassCamera& camera);
    GrabPassRecord* Find(int nameID) const;
    size_t GetRecordCount() const { return records.size(); }

    MemLabelIdentifier label;
    std::map<int, GrabPassRecord*> records;
};

// The property name a grab pass binds: its own texture name, or "_GrabTexture".
int GetGrabPassTextureName(const Tinctor::Pass& pass);

// The grab of a pass applied without a prepared cache: grabs now for the current camera and binds
// the texture in the context (nothing without a current camera).
void ApplyGrabPassNow(const Tinctor::Pass& pass, ShaderPassContext& context);
// The prepared grab of a pass: grabs into the record's surface unless a named texture already holds
// this rendering's grab, then binds the texture in the context.
void ApplyPreparedGrabPass(const Tinctor::Pass& pass, ShaderPassContext& context, GrabPassCache& cache);

// Gives every grab texture back to the pool (a render loop releasing its temporary textures).
void ReleaseGrabPassTextures();
// Forgets the grab textures without giving them back (the pool has destroyed all of its textures).
void ResetGrabPassTextures();

// Connects grab passes to pass application and to the temporary pool; the player does this at
// start-up, tests that apply grab passes do it themselves.
void InstallGrabPasses();
void UninstallGrabPasses();

// For tests: the unnamed grab texture and the named ones of this rendering.
RenderTexture* GetSharedGrabTexture();
size_t GetNamedGrabTextureCount();
