/*
 * Decides which reflection probes light a box and with what share, and renders the real-time
 * probes into textures. Probe components register with one manager, which each Update copies them
 * into index-matched arrays of cubes and cards that the per-renderer selection reads. Rendering is
 * a chain of steps: capture faces, convolve the mips, then copy the result out and refresh the
 * probe's cache entry. Whole renders run at once from one list, while time-sliced ones advance one
 * step per run from a queue. The steps of a render share a pooled texture pair, held by the probe
 * until the finishing step hands it back.
 */
#include "Rendering/Lighting/ReflectionProbes.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/GameObjectUtility.h"
#include "Math/Rotations.h"
#include "Rendering/Camera.h"
#include "Rendering/CubemapFilters.h"
#include "Rendering/ImageFilters.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Rendering/Lighting/Skybox.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Input/TimeManager.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Culling/BaseRenderer.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Serialization/TransferRedirects.h"
#include "Textures/BuiltinTextures.h"
#include "GfxDevice/Formats/ImageConversion.h"
#include "Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

IMPLEMENT_OBJECT_CLASS(ReflectionProbe, "ReflectionProbe", false, true)

namespace
{
// Null until Create runs. GetReflectionProbeManager creates it on demand, whereas
// GetReflectionProbeManagerPtr may return null, which callers have to check.
ReflectionProbeManager* gReflectionProbeManager = nullptr;

// Stands in when there is no texture to decode, and is also put on the cache entries that are
// blackened during a single-bounce capture.
const Vector4f kNoTextureDecode(1.0f, 0.01f, 0.0f, 0.0f);

// The linear flag needs both a linear project and a texture whose own colour space value is not 0;
// either one alone leaves it false.
Vector4f DecodeValuesOf(const Texture* texture, float intensity)
{
    if (texture == nullptr)
        return kNoTextureDecode;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace && texture->GetActiveTextureColorSpace() != 0;
    return GetTextureDecodeValuesWithIntensity(texture->GetUsageMode(), linear, intensity);
}

// Without a time manager the frame counts as 0, so render IDs handed out then are 0 too.
int CurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Clamped to 1 to 5, so a setting of 0 gives 1 and 9 gives 5. At least one bounce is needed, or
// the loop in RunStep would never capture or finish the probe.
int ReflectionBounces()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? std::max(1, std::min(5, settings->GetReflectionBounces())) : 1;
}

// ---------------------------------------------------------------------------------------------
// The graphics side of a render.

float (*gGetShadowDistance)() = nullptr;
// Works as a pair with the getter: the capture scope changes the distance only when both are set,
// because it could not put back a value it cannot read.
void (*gSetShadowDistance)(float) = nullptr;

// Sets the quality level's shadow distance to the probe's for the scope of a capture.
class CaptureShadowDistanceScope
{
public:
    // With either accessor missing, m_Restore stays false and the destructor writes nothing, so
    // the 0 in m_Saved never reaches the quality settings.
    explicit CaptureShadowDistanceScope(float distance)
    {
        if (gGetShadowDistance == nullptr || gSetShadowDistance == nullptr)
        {
            LogStringOnce("Reflection probes: no quality settings are connected; captures use the current shadow distance.", kLogModeWarning);
            return;
        }
        m_Saved = gGetShadowDistance();
        m_Restore = true;
        gSetShadowDistance(distance);
    }
    ~CaptureShadowDistanceScope()
    {
        if (m_Restore && gSetShadowDistance != nullptr)
            gSetShadowDistance(m_Saved);
    }
    // Not copyable, since a second scope holding the same saved value would restore it twice,
    // possibly in the middle of another capture.
    CaptureShadowDistanceScope(const CaptureShadowDistanceScope&) = delete;
    CaptureShadowDistanceScope& operator=(const CaptureShadowDistanceScope&) = delete;

private:
    float m_Saved = 0.0f;
    bool m_Restore = false;
};

// The settings a cube and a card capture share: background (through 8 bits per channel, opaque),
// clip planes, clear flags, layers and occlusion culling.
void SetupCaptureCamera(Camera& camera, const ReflectionProbe& probe, bool occlusionCulling)
{
    // The trip through bytes limits the colour to 0 to 1 in steps of 1/255. The probe's alpha is
    // dropped for 1, so the default background, whose alpha is 0, still clears to opaque.
    ColorRGBA32 background;
    background.FromColorRGBAf(probe.GetBackgroundColor());
    camera.SetBackgroundColor(ColorRGBAf(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1.0f));
    camera.SetNear(probe.GetNearClip());
    camera.SetFar(probe.GetFarClip());
    camera.SetClearFlags((int)probe.GetClearFlags());
    camera.SetCullingMask(probe.GetCullingMask());
    camera.SetUseOcclusionCulling(occlusionCulling);
}

// Null when the camera has no game object; the captures then leave the camera where it stands.
Transform* CameraTransform(Camera& camera)
{
    GameObject* go = camera.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

// The six faces of the mask seen from the probe's position into the cube target.
void CaptureCube(ReflectionProbe& probe, RenderTexture* target, int faceMask, bool occlusionCulling)
{
    if (target == nullptr)
        return;
    // The first flag is true only for 63, the mask with all six face bits set. With one face per
    // step the other five may hold pictures from earlier steps, which must survive.
    target->DiscardContents(faceMask == 63, true);
    Camera& camera = GetReflectionProbeManager().GetReflectionProbesCamera();
    Transform* transform = CameraTransform(camera);
    const Transform* probeTransform = probe.GetGameObjectPtr() != nullptr ? probe.GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    if (transform != nullptr)
    {
        // The cube is captured along the world axes, whatever the rotation of the probe's own
        // transform.
        transform->SetRotation(Quaternionf::identity());
        transform->SetPosition(probeTransform != nullptr ? const_cast<Transform*>(probeTransform)->GetPosition() : Vector3f(0, 0, 0));
    }
    // The camera is shared with CaptureCard, which leaves it orthographic and with the card's
    // aspect, so both are set again here.
    camera.SetOrthographic(false);
    // Lives until the function returns, so the render below runs under the probe's shadow distance
    // and the old one comes back afterwards.
    CaptureShadowDistanceScope shadows(probe.GetShadowDistance());
    SetupCaptureCamera(camera, probe, occlusionCulling);
    camera.SetAspect(1.0f);
    camera.StandaloneRenderToCubemap(target, faceMask, nullptr, nullptr);
}

// One orthographic picture along the card's axis into the 2D target.
void CaptureCard(ReflectionProbe& probe, RenderTexture* target, bool occlusionCulling)
{
    if (target == nullptr)
        return;
    Camera& camera = GetReflectionProbeManager().GetReflectionProbesCamera();
    Transform* probeTransform = probe.GetGameObjectPtr() != nullptr ? probe.GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    const Matrix4x4f m = probeTransform != nullptr ? probeTransform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::identity;
    const Vector3f scale = probeTransform != nullptr ? probeTransform->GetLossyScale() : Vector3f(1, 1, 1);
    // The floor of 0.01 keeps the size positive and the aspect division finite for a card scaled
    // to 0. UpdateProbeCacheEntry uses the same floor, so picture and cached axes agree on the
    // card's size.
    const float h = std::max(scale.y, 0.01f), w = std::max(scale.x, 0.01f);
    if (Transform* transform = CameraTransform(camera))
    {
        // The camera stands one near clip in front of the card and looks back along its negative Z
        // axis, which puts the near plane on the card itself: with a near clip of 0.3 it stands at
        // +0.3 and begins to see at 0.
        transform->SetPosition(m.GetPosition() + m.GetAxisZ() * probe.GetNearClip());
        Quaternionf rotation;
        if (LookRotationToQuaternion(-m.GetAxisZ(), -m.GetAxisY(), &rotation))
            transform->SetRotation(rotation);
    }
    CaptureShadowDistanceScope shadows(probe.GetShadowDistance());
    SetupCaptureCamera(camera, probe, occlusionCulling);
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera.SetOrthographic(true);
    // The orthographic size is half the picture's height. A card of scale (4, 2) gets size 2 and
    // aspect 2, a picture 8 wide and 4 high, so the scale acts as a half extent.
    camera.SetOrthographicSize(h);
    camera.SetAspect(w / h);
    camera.SetTargetTexture(target);
    camera.StandaloneRender(Camera::kRenderFlagSetRenderTarget, nullptr, -1);
    // The shared camera outlives this capture, so it must not keep pointing at a pooled texture
    // that can be destroyed before the next one.
    camera.SetTargetTexture(nullptr);
}

// Does nothing for a 2D target, so a card's picture gets no filtered mips here. The mask 63
// convolves the six faces together.
void ConvolveProbeCube(RenderTexture* texture, RenderTexture* scratch, int firstMip, int lastMip, bool finish)
{
    if (texture != nullptr && texture->GetDimension() == kTexDimCUBE)
        CubemapBlurMips(texture, scratch, false, 63, firstMip, lastMip, finish);
}

// The rendered texture into the probe's own texture or a script's target: every face and mip
// through the cube blend with weight 1. A card probe's picture is copied as a plain blit.
void CopyProbeTexture(RenderTexture* source, Texture* destination)
{
    // A null source or destination is passed over silently; the warning is kept for a real
    // destination that is not a render texture.
    RenderTexture* target = dynamic_cast<RenderTexture*>(destination);
    if (source == nullptr || target == nullptr)
    {
        if (source != nullptr && destination != nullptr)
            LogStringOnce("Reflection probes: a rendered probe is copied only into render textures; other targets keep their contents.",
                          kLogModeWarning);
        return;
    }
    // Blending the source with itself is a plain copy, done through the cube shader so that faces
    // and mips are carried over.
    if (source->GetDimension() == kTexDimCUBE && target->GetDimension() == kTexDimCUBE)
    {
        if (!CubemapBlend(source, source, 1.0f, target))
            LogStringOnce("Reflection probes: the shader \"Hidden/CubeBlend\" is missing; rendered probes are not copied.", kLogModeWarning);
        return;
    }
    if (ShaderPassContext* context = GetGlobalPassContextPtr())
        BlitCopy(*context, source, target);
}
// The built-in set. SetReflectionProbeRenderFunctions falls back to it as a whole for null, or
// entry by entry for the ones left null.
const ReflectionProbeRenderFunctions kDefaultRenderFunctions = {CaptureCube, CaptureCard, ConvolveProbeCube, CopyProbeTexture};
ReflectionProbeRenderFunctions gRenderFunctions = kDefaultRenderFunctions;

// The reader used until a real one is connected. Its false makes ExecuteQueuedSteps return before
// running anything.
bool NoQualitySettings()
{
    LogStringOnce("Reflection probes: no quality settings are connected; real-time probes do not render.", kLogModeWarning);
    return false;
}
// Never null: it starts on the fallback and its setter swaps null for the fallback, so
// ExecuteQueuedSteps calls it unchecked.
bool (*gQualityRead)() = NoQualitySettings;

bool DeviceSupportsProbeMipMaps()
{
    const GfxDevice* device = GetGfxDevice();
    return device != nullptr;  // every device this player makes samples explicit mip levels
}
}  // namespace

void SetReflectionProbeQualityRead(bool (*read)()) { gQualityRead = read != nullptr ? read : NoQualitySettings; }

// Null is accepted for either function; captures then use the current shadow distance and log that
// once.
void SetReflectionProbeShadowDistanceAccess(float (*get)(), void (*set)(float))
{
    gGetShadowDistance = get;
    gSetShadowDistance = set;
}

// Copies the table, so the caller's struct need not outlive the call. Null entries get the
// defaults, which lets the render steps call the four functions without checks.
void SetReflectionProbeRenderFunctions(const ReflectionProbeRenderFunctions* functions)
{
    gRenderFunctions = functions != nullptr ? *functions : kDefaultRenderFunctions;
    if (gRenderFunctions.captureCube == nullptr)
        gRenderFunctions.captureCube = CaptureCube;
    if (gRenderFunctions.captureCard == nullptr)
        gRenderFunctions.captureCard = CaptureCard;
    if (gRenderFunctions.convolve == nullptr)
        gRenderFunctions.convolve = ConvolveProbeCube;
    if (gRenderFunctions.copy == nullptr)
        gRenderFunctions.copy = CopyProbeTexture;
}

// ---------------------------------------------------------------------------------------------
// The component

ReflectionProbe::ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    Reset();
}

ReflectionProbe::~ReflectionProbe() {}

// Restores the settings to their defaults, without touching the cache index, queued steps or
// real-time texture of a probe in use.
void ReflectionProbe::Reset()
{
    Super::Reset();
    m_Type = kReflectionProbeTypeCube;
    m_Mode = kReflectionProbeBaked;
    m_RefreshMode = kReflectionProbeRefreshOnAwake;
    m_TimeSlicingMode = kReflectionProbeAllFacesAtOnce;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_Importance = 1;
    m_CustomBakedTexture = PPtr<Texture>();
    m_BakedTexture = PPtr<Texture>();
    // No render has been requested yet; QueueRender replaces this with a frame number.
    m_RenderID = -1;
}

// Brings settings into range after loading or a setter. The near clip has to be settled before the
// far clip, which is measured against it.
void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    // The value 0, 1 or 2 ends as 2. CreateRealtimeTexture has its own, higher minimum and applies
    // it without changing this field.
    if (m_Resolution < 3)
        m_Resolution = 2;
    if (m_UpdateFrequency <= 0)
        m_UpdateFrequency = 0;
    // Written as a negated comparison so that NaN, for which each comparison is false, is replaced
    // as well. The shadow distance and far clip use the same form.
    if (!(m_NearClip > 0.01f))
        m_NearClip = 0.01f;
    if (!(m_ShadowDistance > 0.0f))
        m_ShadowDistance = 0.0f;
    // Keeps the view range from being empty or reversed: near 0.3 with far 0.1 gives a far clip of
    // 0.30001.
    if (!(m_FarClip > m_NearClip + 1e-5f))
        m_FarClip = m_NearClip + 1e-5f;
    if (m_IntensityMultiplier < 0.0f)
        m_IntensityMultiplier = 0.0f;
    if (m_BlendDistance < 0.0f)
        m_BlendDistance = 0.0f;
    if (m_Importance < 0)
        m_Importance = 0;
}

// May move the far clip too: near set to 5 while far is 1 lifts far to just above 5.
void ReflectionProbe::SetNearClip(float value)
{
    m_NearClip = value;
    CheckConsistency();
}

// A value at or below the near clip is raised just above it; the near clip itself does not give
// way.
void ReflectionProbe::SetFarClip(float value)
{
    m_FarClip = value;
    CheckConsistency();
}

// The request made here runs only later, from the manager's queues, so the HDR check below still
// takes effect before textures are created for it.
void ReflectionProbe::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_RefreshMode != kReflectionProbeRefreshViaScripting)
        MarkForRendering();
    if (m_Mode == kReflectionProbeRealtime && m_HDR && GetGfxDevice() != nullptr)
    {
        const RenderTextureFormat hdr = MapRenderTextureFormat(kRTFormatDefaultHDR);
        const GraphicsCapabilities& caps = GetGraphicsCapabilities();
        // The range test comes first because the format is then used as an index into the
        // capability table.
        if (hdr < 0 || hdr >= kRenderTextureFormatCount || !caps.supportsRenderTextureFormat[hdr])
        {
            WarningStringObject("HDR Render Texture not supported, disabling HDR on reflection probe.", this);
            m_HDR = false;
        }
    }
}

// Registration has to come first, because MarkForRendering ignores a probe the manager does not
// know.
void ReflectionProbe::AddToManager()
{
    GetReflectionProbeManager().AddProbe(this);
    MarkForRendering();
}

// RemoveProbe must run before m_RenderData is cleared, since it finds the pooled record through
// the probe to mark it free. The manager may be gone by now, so it is fetched without being
// created.
void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
        manager->RemoveProbe(this);
    DestroyRealtimeTexture();
    m_RenderData = nullptr;
    m_RealtimeTextureValid = false;
}

// Queues a whole render only for a registered real-time probe and otherwise does nothing. That
// lets setters and loading code call it at times when the probe cannot render.
void ReflectionProbe::MarkForRendering()
{
    ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    if (m_Mode == kReflectionProbeRealtime && manager != nullptr && manager->IsRegistered(this))
        manager->QueueProbeStep(kProbeStepRenderAll, this, 63);
}

// The mode is stored before the request, so switching to real time queues a render while switching
// away from it does not.
void ReflectionProbe::SetMode(int mode)
{
    if (mode == m_Mode)
        return;
    m_Mode = mode;
    MarkForRendering();
}

void ReflectionProbe::SetRefreshMode(int mode)
{
    if (mode == m_RefreshMode)
        return;
    m_RefreshMode = mode;
    MarkForRendering();
}

// The cache entry is refreshed at once, so selection sees the new texture before the next Update
// rebuilds everything. A cache index of -1, for a probe not yet cached, makes that call do
// nothing.
void ReflectionProbe::SetBakedTexture(int textureInstanceID)
{
    if (textureInstanceID == m_BakedTexture.GetInstanceID())
        return;
    m_BakedTexture.SetInstanceID(textureInstanceID);
    MarkForRendering();
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
        manager->UpdateProbeCacheEntry(*this, m_CacheIndex);
}

void ReflectionProbe::SetCustomBakedTexture(int textureInstanceID)
{
    if (textureInstanceID == m_CustomBakedTexture.GetInstanceID())
        return;
    m_CustomBakedTexture.SetInstanceID(textureInstanceID);
    MarkForRendering();
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
        manager->UpdateProbeCacheEntry(*this, m_CacheIndex);
}

// Rotation and scale of the transform do not affect the box. Position (1, 0, 0), offset (0, 2, 0)
// and size 10 give centre (1, 2, 0) and extents of 5.
AABB ReflectionProbe::GetGlobalAABB()
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    const Vector3f position = transform != nullptr ? const_cast<Transform*>(transform)->GetPosition() : Vector3f(0, 0, 0);
    return AABB(position + m_BoxOffset, GetBoxExtents());
}

// Negative sizes count by magnitude, so -10 gives 5 and the box never turns inside out.
Vector3f ReflectionProbe::GetBoxExtents() const
{
    return Vector3f(std::fabs(m_BoxSize.x) * 0.5f, std::fabs(m_BoxSize.y) * 0.5f, std::fabs(m_BoxSize.z) * 0.5f);
}

// Gives an instance ID for the texture the current mode shows, where 0 means none. Callers must
// still cope with an ID whose object is gone.
int ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
        case kReflectionProbeBaked:
            return m_BakedTexture.GetInstanceID();
        case kReflectionProbeRealtime:
            // The texture counts only once a finished render was copied into it; until then the
            // black cube is shown instead of undefined contents.
            if (RenderTexture* own = m_RealtimeTexture.Dereference(); own != nullptr && m_RealtimeTextureValid)
                return own->GetInstanceID();
            {
                const Cubemap* black = GetBuiltinBlackCubeTexture();
                return black != nullptr ? reinterpret_cast<const Object*>(black)->GetInstanceID() : 0;
            }
        case kReflectionProbeCustom:
            return m_CustomBakedTexture.GetInstanceID();
        default:
            ErrorStringObject(Format("Unknown probe mode: %d", m_Mode), this);
            return 0;
    }
}

// An ID of 0 or of a destroyed texture falls through to the values for no texture.
Vector4f ReflectionProbe::GetHDRDecodeValues() const
{
    const int id = GetTexture();
    const Texture* texture = id != 0 ? dynamic_cast<Texture*>(Object::IDToPointer(id)) : nullptr;
    return DecodeValuesOf(texture, m_IntensityMultiplier);
}

// Makes a new texture on each call and keeps no reference to it: AcquireRenderData calls it twice
// for a pooled pair, and FinishProbeRender once for the probe's own texture.
RenderTexture* ReflectionProbe::CreateRealtimeTexture(bool mipmaps)
{
    const RenderTextureFormat format = MapRenderTextureFormat(m_HDR ? kRTFormatDefaultHDR : kRTFormatDefault);
    // sRGB conversion is wanted only for low-range colour in a linear project; HDR formats hold
    // linear values already.
    const bool srgb = GetActiveColorSpace() == kLinearColorSpace && !m_HDR;
    // Only the local size is clamped to 16 to 2048: a resolution of 8 gives 16 and 4096 gives
    // 2048, while m_Resolution stays as set.
    int size = m_Resolution;
    if (size < 16)
    {
        WarningStringObject(Format("The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
                                   16, GetName()),
                            this);
        size = 16;
    }
    else if (size > 2048)
    {
        WarningStringObject(Format("The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
                                   2048, GetName()),
                            this);
        size = 2048;
    }
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->Reset();
    texture->SetHideFlags(61);
    texture->SetName(GetName());
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetColorFormat(format);
    texture->SetDepthFormat(kDepthFormatNone);
    texture->SetDimension(m_Type == kReflectionProbeTypeCube ? kTexDimCUBE : kTexDim2D);
    texture->SetSRGBReadWrite(srgb);
    texture->SetMipMap(mipmaps);
    // The mip levels are allocated but not generated automatically, since the convolution steps
    // write blurred levels that generation would overwrite.
    texture->SetGenerateMips(false);
    texture->SetFilterMode(mipmaps ? 2 : 1);
    texture->SetAnisoLevel(0);
    texture->Create();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return texture;
}

// The returned ID is the frame in which the render was requested. An unregistered probe gets a
// warning and the current frame, with nothing queued.
int ReflectionProbe::RenderProbe(int timeSlicing, int targetTexture)
{
    ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    if (manager == nullptr || !manager->IsRegistered(this))
    {
        WarningStringObject("Attempting to update a disabled Reflection Probe. Action will be ignored.", this);
        return CurrentFrame();
    }
    // A render still in progress is not started again; the caller gets the ID of the one running,
    // and its new target and slicing mode are ignored.
    if (m_Rendering)
        return m_RenderID;
    return manager->QueueRender(*this, timeSlicing, targetTexture);
}

// Clears the flag that holds back further requests, so ScheduleEveryFrameProbes can queue the
// probe again at the next update.
void ReflectionProbe::FinishRender(int frame)
{
    m_Rendering = false;
    m_LastFinishedFrame = frame;
}

// Takes over the pointer without destroying a texture held before; FinishProbeRender passes back
// the same one when it exists.
void ReflectionProbe::SetRealtimeTexture(RenderTexture* texture, bool valid)
{
    m_RealtimeTexture = texture;
    m_RealtimeTextureValid = valid;
}

RenderTexture* ReflectionProbe::GetRealtimeTexture() const { return m_RealtimeTexture.Dereference(); }

// The texture may already have been destroyed elsewhere, in which case there is nothing to delete
// and only the reference and the valid flag are reset.
void ReflectionProbe::DestroyRealtimeTexture()
{
    if (RenderTexture* own = m_RealtimeTexture.Dereference())
        DestroySingleObject(own);
    m_RealtimeTexture = PPtr<RenderTexture>();
    m_RealtimeTextureValid = false;
}

// ---------------------------------------------------------------------------------------------
// Selection

float ReflectionProbeBoxWeight(const AABB& selection, const AABB& probe)
{
    // The weight is the volume shared by the two boxes, or -1 when they are apart. Boxes running
    // from 0 to 2 and from 1 to 3 on each axis share 1 x 1 x 1, so the weight is 1.
    const Vector3f rMin = selection.GetMin(), rMax = selection.GetMax();
    const Vector3f bMin = probe.GetMin(), bMax = probe.GetMax();
    if (rMin.x > bMax.x || rMin.y > bMax.y || rMin.z > bMax.z || bMin.x > rMax.x || bMin.y > rMax.y || bMin.z > rMax.z)
        return -1.0f;
    const float volume = (std::min(rMax.x, bMax.x) - std::max(rMin.x, bMin.x)) * (std::min(rMax.y, bMax.y) - std::max(rMin.y, bMin.y)) *
                         (std::min(rMax.z, bMax.z) - std::max(rMin.z, bMin.z));
    // Boxes that merely touch, or a flat selection, share no volume but still count: the floor
    // keeps their weight above 0, which is what callers test.
    return volume > 1e-5f ? volume : 1e-5f;
}

namespace
{
// Shared faces count as inside, so two equal boxes are inside each other.
bool BoxInside(const AABB& inner, const AABB& outer)
{
    const Vector3f iMin = inner.GetMin(), iMax = inner.GetMax(), oMin = outer.GetMin(), oMax = outer.GetMax();
    return iMin.x >= oMin.x && iMin.y >= oMin.y && iMin.z >= oMin.z && iMax.x <= oMax.x && iMax.y <= oMax.y && iMax.z <= oMax.z;
}

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The index refers to the cached cube arrays in SelectProbesForRenderer but to m_Probes in
// GetClosestReflectionProbes, so candidates of one must not be used with the other.
struct ProbeCandidate
{
    int index;
    float weight;
    int importance;
    float distance;  // squared, from the selection centre to the box centre
    AABB box;
};

// Importance decides first, then the larger overlap, then the nearer centre. The squared
// difference must exceed 1e-5, a gap of about 0.0032: weights 2.000 and 2.002 count as equal and
// distance settles it.
bool CandidateBefore(const ProbeCandidate& a, const ProbeCandidate& b)
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    const float d = a.weight - b.weight;
    if (d * d > 1e-5f)
        return a.weight > b.weight;
    return a.distance < b.distance;
}

// The w component carries the box projection switch, 1 or 0, beside the capture position, and
// EnlargeForBoxProjection reads it from there.
void FillSample(const AABB& box, const ReflectionProbeCubeData& data, ReflectionProbeData& out)
{
    out.cubemap = data.texture;
    out.decodeValues = data.decodeValues;
    out.center = box.GetCenter();
    out.extent = box.GetExtent();
    out.probePosition = Vector4f(data.position.x, data.position.y, data.position.z, data.boxProjection);
}

// Grows the box until the selection lies inside it. A box from -5 to 5 with a selection reaching 7
// becomes -5 to 7, so centre 1 and extent 6. The default sample has w at 0 and returns early,
// which matters because averaging its infinite bounds would give NaN.
void EnlargeForBoxProjection(ReflectionProbeData& sample, const AABB& selection)
{
    if (!(sample.probePosition.w > 0.0f))
        return;
    MinMaxAABB box(AABB(sample.center, sample.extent));
    box.Encapsulate(selection.GetMin());
    box.Encapsulate(selection.GetMax());
    sample.center = (box.GetMin() + box.GetMax()) * 0.5f;
    sample.extent = (box.GetMax() - box.GetMin()) * 0.5f;
}

Transform* TransformOf(Behaviour& behaviour)
{
    GameObject* go = behaviour.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}
}  // namespace

// Returns the first probe's share, the second one getting the rest. Both callers here pass the
// higher-ranked candidate first, and a weight of 0 for a missing second.
float ComputeReflectionProbeBlendFactor(float w0, int i0, const AABB& b0, float w1, int i1, const AABB& b1, const AABB& selection, int usage)
{
    const Vector3f e = selection.GetExtent();
    float volume = 8.0f * e.x * e.y * e.z;
    // A flat selection has no volume to divide by. With the same floor on the weight, a flat box
    // touching one probe gets 1e-5 / 1e-5, a full share of 1.
    if (!(volume > 1e-5f))
        volume = 1e-5f;
    if (w1 > 0.0f)
    {
        // The more important probe gets the part of the selection it covers: 6 of a volume of 8
        // gives 0.75 and leaves 0.25 to the other.
        if (i1 < i0)
            return w0 / volume;
        if (i1 > i0)
            return 1.0f - w1 / volume;
        // At equal importance an inner box takes the part it covers and the surrounding one fills
        // the remainder, so the inner probe fades in as the selection enters it.
        if (BoxInside(b0, b1))
            return w0 / volume;
        if (BoxInside(b1, b0))
            return 1.0f - w1 / volume;
        // Partly overlapping boxes share in proportion to their overlaps: 6 and 2 give 0.75.
        return w0 / (w0 + w1);
    }
    // A lone probe gives way to the default reflection where the selection leaves its box; under
    // the other usages it keeps the full share.
    if (usage == kReflectionProbesBlendAndSkybox)
        return std::max(0.0f, std::min(1.0f, w0 / volume));
    return 1.0f;
}

// An anchor that carries a cached cube probe picks that probe outright, returned with its index
// and importance. Otherwise the result is null and the index -1, and the selection box is what the
// caller should test with.
ReflectionProbe* ResolveProbeAnchor(Transform* anchor, const AABB& rendererBounds, AABB& selection, int& anchorIndex, int& anchorImportance)
{
    anchorIndex = -1;
    anchorImportance = -1;
    selection = rendererBounds;
    if (anchor == nullptr)
        return nullptr;
    if (GameObject* go = anchor->GetGameObjectPtr())
    {
        ReflectionProbe* probe = dynamic_cast<ReflectionProbe*>(go->QueryComponentImplementation(kClassIDReflectionProbe));
        // An index of -1 means the probe is not in the cache arrays, so it cannot be picked
        // directly and the anchor serves just as a position.
        if (probe != nullptr && probe->GetType() == kReflectionProbeTypeCube && probe->GetCacheIndex() != -1)
        {
            anchorIndex = probe->GetCacheIndex();
            anchorImportance = probe->GetImportance();
            return probe;
        }
        // Terrains would give their own bounds; no terrain module runs in this player.
    }
    // The renderer's box keeps its size and is moved to the anchor, so overlaps are measured
    // there.
    selection.SetCenterAndExtent(anchor->GetPosition(), rendererBounds.GetExtent());
    return nullptr;
}

// Reads only the arrays and default sample built by RebuildProbeCache, so later transform changes
// show after the next rebuild. No cubes, no overlap or an anchor index out of range yields the
// default sample.
void ReflectionProbeManager::SelectProbesForRenderer(const AABB& selection, int anchorIndex, int anchorImportance, int usage,
                                                     ReflectionProbeSampleData& out) const
{
    const int count = (int)m_CubeBounds.size();
    if (count == 0)
    {
        out = m_DefaultSample;
        return;
    }
    ProbeCandidate candidates[2];
    int found = 0;
    const Vector3f centre = selection.GetCenter();
    if (anchorIndex != -1)
    {
        // The index was stored earlier in the render node, and the arrays can have shrunk since,
        // so it is checked before use.
        if (anchorIndex < 0 || anchorIndex >= count)
        {
            out = m_DefaultSample;
            return;
        }
        candidates[0] = ProbeCandidate{anchorIndex, 1.0f, anchorImportance, 0.0f, m_CubeBounds[(size_t)anchorIndex]};
        found = 1;
        // A probe named by the anchor is not blended; the simple usage gives it a factor of 1
        // further down.
        usage = kReflectionProbesSimple;
    }
    else
    {
        // Only the first two in candidate order are used: keep them while scanning.
        for (int i = 0; i < count; ++i)
        {
            const float weight = ReflectionProbeBoxWeight(selection, m_CubeBounds[(size_t)i]);
            if (!(weight > 0.0f))
                continue;
            const ProbeCandidate c{i, weight, m_CubeData[(size_t)i].importance, SquaredDistance(centre, m_CubeBounds[(size_t)i].GetCenter()),
                                   m_CubeBounds[(size_t)i]};
            if (found < 2)
                candidates[found++] = c;
            else if (CandidateBefore(c, candidates[1]))
                candidates[1] = c;
            // A newcomer enters at the second place and moves up if it outranks the first. With A
            // and B kept, a better C replaces B and is then swapped, leaving C and A.
            if (found == 2 && CandidateBefore(candidates[1], candidates[0]))
                std::swap(candidates[0], candidates[1]);
        }
        if (found == 0)
        {
            out = m_DefaultSample;
            return;
        }
    }
    std::memset(static_cast<void*>(&out), 0, sizeof(out));
    FillSample(candidates[0].box, m_CubeData[(size_t)candidates[0].index], out.probes[0]);
    // A lone probe is paired with the default reflection, which receives whatever share the blend
    // factor leaves.
    if (found > 1)
        FillSample(candidates[1].box, m_CubeData[(size_t)candidates[1].index], out.probes[1]);
    else
        out.probes[1] = m_DefaultSample.probes[1];
    if (usage == kReflectionProbesSimple)
        out.blendFactor = 1.0f;
    else if (found > 1)
        out.blendFactor = ComputeReflectionProbeBlendFactor(candidates[0].weight, candidates[0].importance, candidates[0].box, candidates[1].weight,
                                                            candidates[1].importance, candidates[1].box, selection, usage);
    else
        out.blendFactor = ComputeReflectionProbeBlendFactor(candidates[0].weight, candidates[0].importance, candidates[0].box, 0.0f, -1, AABB(),
                                                            selection, usage);
    for (int i = 0; i < 2; ++i)
        EnlargeForBoxProjection(out.probes[i], selection);
}

// Walks the registered probes and their current boxes rather than the cache, so it can differ from
// SelectProbesForRenderer until the next rebuild. The list comes back best first.
void ReflectionProbeManager::GetClosestReflectionProbes(const AABB& bounds, Transform* anchor, int usage,
                                                        std::vector<std::pair<ReflectionProbe*, float> >& out) const
{
    // With probes off, the output keeps what it held, as this test comes before the clear.
    if (usage == kReflectionProbesOff)
        return;
    out.clear();
    AABB selection;
    int anchorIndex, anchorImportance;
    if (ReflectionProbe* probe = ResolveProbeAnchor(anchor, bounds, selection, anchorIndex, anchorImportance))
    {
        out.emplace_back(probe, 1.0f);
        return;
    }
    std::vector<ProbeCandidate> candidates;
    const Vector3f centre = selection.GetCenter();
    for (size_t i = 0; i < m_Probes.size(); ++i)
    {
        const AABB box = m_Probes[i]->GetGlobalAABB();
        const float weight = ReflectionProbeBoxWeight(selection, box);
        if (weight > 0.0f)
            candidates.push_back(ProbeCandidate{(int)i, weight, m_Probes[i]->GetImportance(), SquaredDistance(centre, box.GetCenter()), box});
    }
    std::sort(candidates.begin(), candidates.end(), CandidateBefore);
    // Each overlapping probe is listed, but with weight 0 at first; just the leading one or two
    // get a share below.
    for (const ProbeCandidate& c : candidates)
        out.emplace_back(m_Probes[(size_t)c.index], 0.0f);
    if (out.empty())
        return;
    if (usage == kReflectionProbesSimple)
    {
        out[0].second = 1.0f;
        return;
    }
    const bool two = candidates.size() >= 2;
    const float factor = ComputeReflectionProbeBlendFactor(candidates[0].weight, candidates[0].importance, candidates[0].box,
                                                           two ? candidates[1].weight : 0.0f, two ? candidates[1].importance : -1,
                                                           two ? candidates[1].box : AABB(), selection, usage);
    // With a factor of 0.75 the first two receive 0.75 and 0.25 and the rest stay at 0. A lone
    // probe keeps its factor even when that is below 1.
    out[0].second = factor;
    if (two)
        out[1].second = 1.0f - factor;
}

// The usage is packed into the renderer's flags, and the node's two stored values are the anchor's
// cache index and importance, as ResolveProbeAnchor gives them. Usage off or no manager gives the
// caller's default data.
void GetNodeReflectionProbeData(const RenderNode& node, const ReflectionProbeSampleData& defaultData, ReflectionProbeSampleData& out)
{
    const int usage = (int)((node.rendererData.m_Flags & BaseRenderer::kReflectionProbeUsageMask) >> BaseRenderer::kReflectionProbeUsageShift);
    const ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    if (usage == kReflectionProbesOff || manager == nullptr)
    {
        out = defaultData;
        return;
    }
    manager->SelectProbesForRenderer(node.reflectionProbeBounds, node.reflectionProbeIndices[0], node.reflectionProbeIndices[1], usage, out);
}

// ---------------------------------------------------------------------------------------------
// The manager's cache

ReflectionProbeManager::ReflectionProbeManager()
{
    std::memset(static_cast<void*>(&m_DefaultSample), 0, sizeof(m_DefaultSample));
}

// The pool goes first, since clearing it also detaches the records from the probes. Probes can
// outlive the manager, so their indices are reset to keep them from pointing into a later
// manager's arrays.
ReflectionProbeManager::~ReflectionProbeManager()
{
    ClearRenderDataPool();
    for (ReflectionProbe* probe : m_Probes)
        probe->SetCacheIndex(-1);
}

void ReflectionProbeManager::Create()
{
    if (gReflectionProbeManager == nullptr)
        gReflectionProbeManager = new ReflectionProbeManager();
}

void ReflectionProbeManager::Destroy()
{
    delete gReflectionProbeManager;
    gReflectionProbeManager = nullptr;
}

ReflectionProbeManager& GetReflectionProbeManager()
{
    ReflectionProbeManager::Create();
    return *gReflectionProbeManager;
}

ReflectionProbeManager* GetReflectionProbeManagerPtr() { return gReflectionProbeManager; }

// A second registration is ignored, so a probe takes at most one place and a single removal is
// enough.
void ReflectionProbeManager::AddProbe(ReflectionProbe* probe)
{
    if (probe == nullptr || IsRegistered(probe))
        return;
    m_Probes.push_back(probe);
}

// Compares addresses without reading the probe, so RunStep can ask about a step whose probe has
// been removed.
bool ReflectionProbeManager::IsRegistered(const ReflectionProbe* probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), probe) != m_Probes.end();
}

// The last probe fills the gap, so the order of m_Probes changes. The cache arrays are left alone,
// which keeps the other probes' indices usable until the next rebuild.
void ReflectionProbeManager::RemoveProbe(ReflectionProbe* probe)
{
    auto it = std::find(m_Probes.begin(), m_Probes.end(), probe);
    if (it == m_Probes.end())
        return;
    probe->SetCacheIndex(-1);
    *it = m_Probes.back();
    m_Probes.pop_back();
    // Steps hold raw probe pointers, so those of a removed probe must leave both lists.
    m_Immediate.erase(std::remove_if(m_Immediate.begin(), m_Immediate.end(), [probe](const ReflectionProbeStep& s) { return s.probe == probe; }),
                      m_Immediate.end());
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(), [probe](const ReflectionProbeStep& s) { return s.probe == probe; }), m_Queue.end());
    // The textures go back to the pool for another probe; this has to happen before the probe's
    // pointer to the record is cleared.
    if (ReflectionProbeRenderData* data = probe->GetRenderData())
        data->free = true;
    probe->SetRenderData(nullptr);
    probe->SetRendering(false);
}

// An ID whose texture has been destroyed counts like 0, and both fall back to the built-in black
// cube.
int ReflectionProbeManager::GetDefaultReflectionTextureID() const
{
    if (m_DefaultTexture != 0 && dynamic_cast<Texture*>(Object::IDToPointer(m_DefaultTexture)) != nullptr)
        return m_DefaultTexture;
    const Cubemap* black = GetBuiltinBlackCubeTexture();
    return black != nullptr ? reinterpret_cast<const Object*>(black)->GetInstanceID() : 0;
}

Vector4f ReflectionProbeManager::GetDefaultReflectionDecodeValues() const
{
    const Texture* texture = m_DefaultTexture != 0 ? dynamic_cast<Texture*>(Object::IDToPointer(m_DefaultTexture)) : nullptr;
    return DecodeValuesOf(texture, m_DefaultIntensity);
}

// Rebuilds at once, because the default sample holds the resolved texture and decode values rather
// than the ID and intensity.
void ReflectionProbeManager::SetDefaultReflection(int textureInstanceID, float intensity)
{
    m_DefaultTexture = textureInstanceID;
    m_DefaultIntensity = intensity;
    RebuildProbeCache();
}

namespace
{
// The flag picks a fallback of the right shape, as a card needs a 2D texture and a cube probe a
// cube.
TextureID DeviceTextureOf(int instanceID, bool cube)
{
    const Texture* texture = instanceID != 0 ? dynamic_cast<Texture*>(Object::IDToPointer(instanceID)) : nullptr;
    if (texture != nullptr)
        return texture->GetTextureID();
    return cube ? GetBlackCubeTextureID() : GetBlackTextureID();
}
}  // namespace

// Empties the arrays and numbers the probes anew, so an index kept from before may now mean
// another probe.
void ReflectionProbeManager::RebuildProbeCache()
{
    m_CubeBounds.clear();
    m_CubeData.clear();
    m_CardFrames.clear();
    m_CardData.clear();
    m_CubeBounds.reserve(m_Probes.size());
    m_CubeData.reserve(m_Probes.size());

    std::memset(static_cast<void*>(&m_DefaultSample), 0, sizeof(m_DefaultSample));
    const float inf = std::numeric_limits<float>::infinity();
    const TextureID defaultTexture = DeviceTextureOf(GetDefaultReflectionTextureID(), true);
    const Vector4f decode = GetDefaultReflectionDecodeValues();
    for (ReflectionProbeData& sample : m_DefaultSample.probes)
    {
        sample.cubemap = defaultTexture;
        sample.decodeValues = decode;
        sample.center = Vector3f(0, 0, 0);
        // The default reflection applies everywhere, which the infinite extent expresses; box
        // projection stays off through the 0 in w.
        sample.extent = Vector3f(inf, inf, inf);
        sample.probePosition = Vector4f(0, 0, 0, 0);
    }
    m_DefaultSample.blendFactor = 0.0f;

    // Cubes and cards are counted apart, so an index means something only together with the type:
    // a cube, a card and a cube get 0, 0 and 1.
    int cubes = 0, cards = 0;
    for (ReflectionProbe* probe : m_Probes)
    {
        if (probe->GetType() == kReflectionProbeTypeCard)
        {
            m_CardFrames.push_back(ReflectionProbeCardFrame());
            m_CardData.push_back(ReflectionProbeCardData());
            probe->SetCacheIndex(cards++);
        }
        else
        {
            // The empty entries come first because UpdateProbeCacheEntry fills existing slots and
            // ignores an index past the end.
            m_CubeBounds.push_back(AABB());
            m_CubeData.push_back(ReflectionProbeCubeData());
            probe->SetCacheIndex(cubes++);
        }
        UpdateProbeCacheEntry(*probe, probe->GetCacheIndex());
    }
}

// Rewrites one slot from the probe's present state, for the full rebuild as well as for a changed
// texture or finished render. It neither adds slots nor changes the index.
void ReflectionProbeManager::UpdateProbeCacheEntry(ReflectionProbe& probe, int index)
{
    if (index == -1)
        return;
    Transform* transform = TransformOf(probe);
    const bool cube = probe.GetType() != kReflectionProbeTypeCard;
    const TextureID texture = DeviceTextureOf(probe.GetTexture(), cube);
    const Vector4f decode = probe.GetHDRDecodeValues();
    if (cube)
    {
        // The probe's type chooses the array, and the index may stem from before a type change, so
        // it is checked against the array's size.
        if (index < 0 || index >= (int)m_CubeData.size())
            return;
        const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        // The same box as GetGlobalAABB gives, kept here so that selection needs no transform
        // access.
        m_CubeBounds[(size_t)index] = AABB(position + probe.GetBoxOffset(), probe.GetBoxExtents());
        ReflectionProbeCubeData& data = m_CubeData[(size_t)index];
        data.texture = texture;
        data.decodeValues = decode;
        data.position = position;
        data.boxProjection = probe.GetBoxProjection() ? 1.0f : 0.0f;
        data.importance = probe.GetImportance();
        return;
    }
    if (index < 0 || index >= (int)m_CardData.size())
        return;
    const Matrix4x4f m = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::identity;
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1, 1, 1);
    m_CardFrames[(size_t)index].position = m.GetPosition();
    m_CardFrames[(size_t)index].forward = m.GetAxisZ();
    ReflectionProbeCardData& data = m_CardData[(size_t)index];
    // Dividing the unit axis by the scale makes a dot product with it run from -1 to 1 across the
    // card: at scale 4, a point 4 units to the right gives 1.
    data.right = m.GetAxisX() / std::max(scale.x, 0.01f);
    data.up = m.GetAxisY() / std::max(scale.y, 0.01f);
    data.texture = texture;
    data.decodeValues = decode;
}

// ---------------------------------------------------------------------------------------------
// Real-time rendering

void ReflectionProbeManager::Update()
{
    // New requests come first so they can start in this update, and the rebuild precedes the steps
    // so captures see current boxes and textures. A finished step then refreshes its own entry.
    ScheduleEveryFrameProbes();
    RebuildProbeCache();
    ExecuteQueuedSteps();
}

// Whole renders go to the immediate list and the others to the sliced queue. Unregistered probes
// are refused, so a step cannot enter for a probe that RemoveProbe has already dealt with.
void ReflectionProbeManager::QueueProbeStep(int kind, ReflectionProbe* probe, int faceMask)
{
    if (probe == nullptr || !IsRegistered(probe))
        return;
    const ReflectionProbeStep step{probe, faceMask, kind};
    if (kind == kProbeStepRenderAll)
    {
        // One pending whole render per probe is enough, as it will use the settings in force when
        // it runs.
        for (const ReflectionProbeStep& s : m_Immediate)
            if (s.probe == probe && s.kind == kProbeStepRenderAll)
                return;
        m_Immediate.push_back(step);
        probe->SetRendering(true);
        return;
    }
    m_Queue.push_back(step);
}

// Starts a render with a new target and returns its ID. The sliced steps must be queued in this
// order: capture, first mip, then the other mips with the finish.
int ReflectionProbeManager::QueueRender(ReflectionProbe& probe, int timeSlicing, int targetTexture)
{
    probe.m_Rendering = false;
    probe.m_RenderData = nullptr;
    probe.m_TargetTexture = targetTexture;
    if (timeSlicing == kReflectionProbeNoTimeSlicing)
        probe.MarkForRendering();
    else
    {
        // One face per step, masks 1, 2, 4 up to 32, makes eight steps with the two convolutions;
        // all faces together make three. One queued step runs per update, so a sliced render lasts
        // at least that many updates.
        if (timeSlicing == kReflectionProbeIndividualFaces)
            for (int face = 0; face < 6; ++face)
                QueueProbeStep(kProbeStepRenderFaces, &probe, 1 << face);
        else
            QueueProbeStep(kProbeStepRenderFaces, &probe, 63);
        QueueProbeStep(kProbeStepConvolveFirstMip, &probe, 63);
        QueueProbeStep(kProbeStepConvolveAndFinish, &probe, 63);
        probe.m_Rendering = true;
    }
    // The ID is the frame number, so requests made in the same frame share it.
    probe.m_RenderID = CurrentFrame();
    return probe.m_RenderID;
}

// A probe still rendering is skipped, so a sliced render completes before the next starts. Target
// 0 sends the result to the probe's own texture.
void ReflectionProbeManager::ScheduleEveryFrameProbes()
{
    for (size_t i = 0; i < m_Probes.size(); ++i)
    {
        ReflectionProbe& probe = *m_Probes[i];
        if (probe.GetRefreshMode() == kReflectionProbeRefreshEveryFrame && probe.GetMode() == kReflectionProbeRealtime && !probe.IsRendering())
            QueueRender(probe, probe.GetTimeSlicingMode(), 0);
    }
}

// Returns true when a sliced render finished in this call; whole renders do not report it. While
// the quality setting is off nothing runs and the queued steps wait.
bool ReflectionProbeManager::ExecuteQueuedSteps()
{
    m_QualityFlag = gQualityRead() ? 1 : 0;
    if (m_QualityFlag == 0)
        return false;
    bool finished = false;
    // Steps may queue more steps: run the ones present now.
    std::vector<ReflectionProbeStep> immediate;
    immediate.swap(m_Immediate);
    for (const ReflectionProbeStep& step : immediate)
        RunStep(step, finished);
    // At most one sliced step runs per call, taken from the front, so probes waiting in the queue
    // finish in the order they were queued.
    if (!m_Queue.empty())
    {
        const ReflectionProbeStep step = m_Queue.front();
        m_Queue.pop_front();
        RunStep(step, finished);
    }
    return finished;
}

// Runs one step and sets the flag only when a sliced render ends. The step's value is the face
// mask, which only the face capture reads.
void ReflectionProbeManager::RunStep(const ReflectionProbeStep& step, bool& finished)
{
    // A probe removed by an earlier step of this run has no steps left to run.
    if (!IsRegistered(step.probe))
        return;
    ReflectionProbe& probe = *step.probe;
    switch (step.kind)
    {
        case kProbeStepRenderFaces:
            RenderProbeFaces(probe, step.value);
            break;
        case kProbeStepConvolveFirstMip:
            Convolve(probe, 1, 1, false);
            break;
        case kProbeStepConvolveAndFinish:
            Convolve(probe, 2, -1, true);
            FinishProbeRender(probe);
            finished = true;
            break;
        case kProbeStepRenderAll:
        {
            const int bounces = ReflectionBounces();
            // Each pass ends by publishing its result in the cache, so the next capture can see
            // the reflections of the one before. Three bounces mean three full captures, 18 faces
            // for a cube.
            for (int b = 0; b < bounces; ++b)
            {
                RenderProbeFaces(probe, 63);
                Convolve(probe, 1, 1, false);
                Convolve(probe, 2, -1, true);
                FinishProbeRender(probe);
            }
            break;
        }
        default:
            break;
    }
}

// Blurs the captured texture in place with the pair's second texture as scratch. A texture without
// mip levels has nothing to fill and is left alone.
void ReflectionProbeManager::Convolve(ReflectionProbe& probe, int firstMip, int lastMip, bool finish)
{
    ReflectionProbeRenderData* data = probe.GetRenderData();
    if (data == nullptr)
        data = AcquireRenderData(probe);
    RenderTexture* a = data != nullptr ? data->textureA.Dereference() : nullptr;
    if (a == nullptr || !a->GetMipMap())
        return;
    gRenderFunctions.convolve(a, data->textureB.Dereference(), firstMip, lastMip, finish);
}

// Reuses a free texture pair made under equal settings, or adds a new one to the pool. The pair
// stays with the probe until its render finishes or it is removed.
ReflectionProbeRenderData* ReflectionProbeManager::AcquireRenderData(ReflectionProbe& probe)
{
    Hash128 key;
    const GfxDevice* device = GetGfxDevice();
    const uint64_t deviceValue = device != nullptr ? (uint64_t)(int64_t)device->GetRenderer() : 0;
    const int32_t type = probe.GetType(), resolution = probe.GetResolution(), colorSpace = GetActiveColorSpace();
    const uint8_t hdr = probe.GetHDR() ? 1 : 0;
    const uint8_t srgb = colorSpace == kLinearColorSpace && !probe.GetHDR() ? 1 : 0;
    // The key covers what decides the textures' shape and format, so a probe can take over
    // another's pair without recreating it.
    key.Append(&deviceValue, sizeof(deviceValue));
    key.Append(&type, sizeof(type));
    key.Append(&resolution, sizeof(resolution));
    key.Append(&hdr, 1);
    key.Append(&colorSpace, sizeof(colorSpace));
    key.Append(&srgb, 1);
    // A record in use is passed over even when its key matches, because a sliced render keeps its
    // partial result there between updates.
    for (ReflectionProbeRenderData* data : m_Pool)
        if (data->free && data->key == key)
        {
            data->free = false;
            probe.SetRenderData(data);
            return data;
        }
    ReflectionProbeRenderData* data = new ReflectionProbeRenderData();
    data->key = key;
    const bool mipmaps = DeviceSupportsProbeMipMaps();
    // The first texture receives the capture and the second is scratch for the convolution, so
    // both are made alike.
    data->textureA = probe.CreateRealtimeTexture(mipmaps);
    data->textureB = probe.CreateRealtimeTexture(mipmaps);
    data->ownsTextures = true;
    data->free = false;
    m_Pool.push_back(data);
    probe.SetRenderData(data);
    return data;
}

// The camera is kept by instance ID rather than pointer, so if it has been destroyed the lookup
// yields null and a new one is made.
Camera& ReflectionProbeManager::GetReflectionProbesCamera()
{
    if (Camera* camera = dynamic_cast<Camera*>(Object::IDToPointer(m_CaptureCamera)))
        return *camera;
    GameObject& go = CreateGameObjectWithHideFlags("Reflection Probes Camera", true, 61, "Camera", nullptr);
    Camera* camera = static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
    // Disabled: it renders only when a capture asks.
    camera->SetEnabled(false);
    m_CaptureCamera = camera->GetInstanceID();
    return *camera;
}

// Captures the masked faces into the probe's pooled texture. A card has a single picture and takes
// no mask.
void ReflectionProbeManager::RenderProbeFaces(ReflectionProbe& probe, int faceMask)
{
    const int bounces = ReflectionBounces();
    // With one bounce the cached textures and decode values are overwritten for the time of the
    // capture, while boxes and importance stay, so selection works as before but finds black.
    if (bounces == 1)
    {
        // No probe reflections in the capture: every probe shows black.
        for (size_t i = 0; i < m_CubeData.size(); ++i)
        {
            m_CubeData[i].texture = GetBlackCubeTextureID();
            m_CubeData[i].decodeValues = kNoTextureDecode;
        }
        for (size_t i = 0; i < m_CardData.size(); ++i)
        {
            m_CardData[i].texture = GetBlackTextureID();
            m_CardData[i].decodeValues = kNoTextureDecode;
        }
    }
    ReflectionProbeRenderData* data = probe.GetRenderData();
    if (data == nullptr)
        data = AcquireRenderData(probe);
    // The counter is raised just around the capture and must return to its old value, so a new way
    // out of this stretch needs the decrement too.
    GetReflectionProbeCaptureCounter()++;
    if (probe.GetType() == kReflectionProbeTypeCard)
        gRenderFunctions.captureCard(probe, data->textureA.Dereference(), probe.GetUseOcclusionCulling());
    else
        gRenderFunctions.captureCube(probe, data->textureA.Dereference(), faceMask, probe.GetUseOcclusionCulling());
    GetReflectionProbeCaptureCounter()--;
    // Brings back the textures that were blackened above; without it renderers would show black
    // reflections until the next update.
    if (bounces == 1)
        RebuildProbeCache();
}

// Copies the result out, refreshes the cache entry and hands the texture pair back. The copy has
// to come before the release, as another probe may then draw into the pair.
void ReflectionProbeManager::FinishProbeRender(ReflectionProbe& probe)
{
    ReflectionProbeRenderData* data = probe.GetRenderData();
    if (data == nullptr)
        data = AcquireRenderData(probe);
    // An ID of 0 or of a destroyed texture gives null, and the result goes to the probe's own
    // texture instead.
    Texture* target = probe.GetTargetTexture() != 0 ? dynamic_cast<Texture*>(Object::IDToPointer(probe.GetTargetTexture())) : nullptr;
    if (target != nullptr)
    {
        gRenderFunctions.copy(data->textureA.Dereference(), target);
        // The result now lives in the script's texture, so the probe's own is dropped and
        // GetTexture returns the black cube for a real-time probe.
        probe.DestroyRealtimeTexture();
    }
    else
    {
        RenderTexture* own = probe.GetRealtimeTexture();
        if (own == nullptr)
            own = probe.CreateRealtimeTexture(DeviceSupportsProbeMipMaps());
        gRenderFunctions.copy(data->textureA.Dereference(), own);
        // Marked valid after the copy, and before the cache update below, which asks GetTexture
        // and would otherwise store the black cube.
        probe.SetRealtimeTexture(own, true);
    }
    probe.FinishRender(CurrentFrame());
    UpdateProbeCacheEntry(probe, probe.GetCacheIndex());
    data->free = true;
    probe.SetRenderData(nullptr);
}

// The probes let go of their records before these are deleted, and the steps are dropped with
// them, so no render carries on half done. Registration is untouched.
void ReflectionProbeManager::ClearRenderDataPool()
{
    for (ReflectionProbe* probe : m_Probes)
    {
        probe->SetRenderData(nullptr);
        probe->SetRendering(false);
    }
    m_Immediate.clear();
    m_Queue.clear();
    for (ReflectionProbeRenderData* data : m_Pool)
    {
        // The pool destroys just the textures it made itself, as AcquireRenderData notes in this
        // flag.
        if (data->ownsTextures)
        {
            // Either may already be gone (the player's shutdown destroys every object first).
            if (RenderTexture* a = data->textureA.Dereference())
                DestroySingleObject(a);
            if (RenderTexture* b = data->textureB.Dereference())
                DestroySingleObject(b);
        }
        delete data;
    }
    m_Pool.clear();
}

// ---------------------------------------------------------------------------------------------

namespace
{
void RegisterReflectionProbeEntry()
{
    ReflectionProbe::RegisterClassA();
    RegisterTransferRedirects<ReflectionProbe>();
}
}  // namespace

// Only stores the callback; the class and its transfer redirects are registered when class
// initialisation calls it.
void RegisterReflectionProbeClass() { RegisterInitializeClassCallback(kClassIDReflectionProbe, RegisterReflectionProbeEntry, nullptr, nullptr, nullptr); }
