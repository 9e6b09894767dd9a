/*
 * Keeps cameras in two depth-ordered lists, one for those with a target texture and one for the
 * rest, and renders each list in its own loop. While a loop runs, adding or removing a camera only
 * queues the change, and the loop applies the queue once it has finished. Each loop sets the
 * current camera before rendering it, and the callbacks given to the render texture and grab pass
 * code read that camera through the single global manager. Projectors and the per-object script
 * callbacks are kept here as well, in lists of their own.
 */
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Rendering/RenderManager.h"

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Mono/MonoBehaviour.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/RendererScene.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Services/GrabPass.h"
#include "GfxDevice/DisplayTable.h"
#include "Input/ScreenManager.h"

#include <algorithm>

namespace
{
// Null before CreateRenderManager and after DestroyRenderManager, which is why the callbacks below
// test it.
RenderManager* gRenderManager = nullptr;

// What render textures and the temporary pool ask of the cameras.
void SurfaceDestroyed(RenderSurfaceHandle surface, RenderTexture* texture)
{
    if (gRenderManager != nullptr)
        gRenderManager->OnRenderSurfaceDestroyed(surface, texture);
}
void TextureDestroyed(RenderTexture* texture)
{
    if (gRenderManager != nullptr)
        gRenderManager->OnRenderTextureDestroyed(texture);
}
bool CurrentCameraViewport(RectInt& viewport)
{
    Camera* camera = gRenderManager != nullptr ? gRenderManager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    viewport = camera->GetScreenViewportRectInt();
    return true;
}
// Unlike CurrentCameraViewport, this also fails when the current camera is not rendering at the
// moment; rect is then left untouched.
bool RenderingCameraRect(RectInt& rect)
{
    Camera* camera = gRenderManager != nullptr ? gRenderManager->GetCurrentCamera() : nullptr;
    if (camera == nullptr || !camera->GetIsRendering())
        return false;
    rect = RectfToRectInt(camera->GetCameraRect(false));
    return true;
}
bool ScreenSize(int& width, int& height)
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return false;
    width = screen->GetWidth();
    height = screen->GetHeight();
    return true;
}
bool CurrentGrabPassCamera(GrabPassCamera& out)
{
    Camera* camera = gRenderManager != nullptr ? gRenderManager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    out = MakeGrabPassCamera(*camera);
    return true;
}
// Filled by position, so the order here must follow the members of RenderTextureCameraServices.
const RenderTextureCameraServices kCameraServices = {SurfaceDestroyed, TextureDestroyed, CurrentCameraViewport,
                                                     RenderingCameraRect, ScreenSize};

// The cast is unchecked: while this default call is installed, each behaviour linked into
// m_OnRenderObjects must be a MonoBehaviour.
void CallScriptOnRenderObject(Behaviour& behaviour) { static_cast<MonoBehaviour&>(behaviour).CallOnRenderObject(); }
RenderManager::RenderObjectCall gRenderObjectCall = CallScriptOnRenderObject;

// Compacts the list in place and keeps the order of the rest, so depth order survives: IDs {5, 7,
// 5, 9} without 5 become {7, 9}. It compares IDs without dereferencing, so entries whose camera is
// already gone can be removed too. An ID that is not in the list changes nothing.
void RemoveID(RenderManager::CameraContainer& cameras, int instanceID)
{
    size_t kept = 0;
    for (size_t i = 0; i < cameras.size(); ++i)
        if (cameras[i].GetInstanceID() != instanceID)
            cameras[kept++] = cameras[i];
    cameras.resize_uninitialized(kept);
}
}  // namespace

RenderManager::RenderManager()
    : m_Cameras(kMemRenderer), m_OffScreenCameras(kMemRenderer), m_CamerasToAdd(kMemRenderer), m_CamerasToRemove(kMemRenderer),
      m_InsideRenderOrCull(false), m_SkipStereoCameras(false), m_PendingClear(false)
{
}

RenderManager::~RenderManager() { m_OnRenderObjects.Clear(); }

// Also serves to re-file a camera already known: it is taken out of every list first, then
// inserted by its present depth and target texture. The camera must not be null.
void RenderManager::AddCamera(Camera* camera)
{
    const int id = camera->GetInstanceID();
    if (m_InsideRenderOrCull)
    {
        // The latest request wins: a removal queued earlier in the same loop is dropped. Queuing
        // the same camera twice does no harm, because replaying the queue through this method
        // removes the earlier entry before inserting.
        RemoveID(m_CamerasToRemove, id);
        m_CamerasToAdd.push_back(PPtr<Camera>(camera));
        return;
    }
    RemoveID(m_CamerasToAdd, id);
    RemoveID(m_CamerasToRemove, id);
    RemoveID(m_Cameras, id);
    RemoveID(m_OffScreenCameras, id);

    // The list is chosen once, at insertion; a target texture set later does not move the camera
    // by itself.
    CameraContainer& target = camera->GetTargetTexture() != nullptr ? m_OffScreenCameras : m_Cameras;
    const float depth = camera->GetDepth();
    CameraContainer::iterator position = target.end();
    for (CameraContainer::iterator it = target.begin(); it != target.end(); ++it)
    {
        Camera* other = it->Dereference();
        // Inserting before the first strictly greater depth puts a camera after those of equal
        // depth: adding depth 1 to {0, 1, 2} places it at index 2. Entries that no longer resolve
        // are passed over, and with no greater depth the position stays at the end.
        if (other != nullptr && other->GetDepth() > depth)
        {
            position = it;
            break;
        }
    }
    target.insert(position, PPtr<Camera>(camera));
}

// The camera leaves both queues first, so it never waits in the add and remove queues at once.
// During a loop the live lists stay untouched, as the loops walk them by index, and only the
// removal is queued.
void RenderManager::RemoveCamera(Camera* camera)
{
    const int id = camera->GetInstanceID();
    RemoveID(m_CamerasToAdd, id);
    RemoveID(m_CamerasToRemove, id);
    if (m_InsideRenderOrCull)
        m_CamerasToRemove.push_back(PPtr<Camera>(camera));
    else
    {
        RemoveID(m_Cameras, id);
        RemoveID(m_OffScreenCameras, id);
    }
    // The current camera falls back to the front of the on-screen list, or to null when that list
    // is empty.
    if (m_CurrentCamera.GetInstanceID() == id)
        m_CurrentCamera = m_Cameras.empty() ? PPtr<Camera>() : m_Cameras[0];
}

// Must run with m_InsideRenderOrCull false; otherwise AddCamera and RemoveCamera would queue the
// changes again instead of carrying them out.
void RenderManager::ApplyPendingChanges()
{
    CameraContainer removals(kMemRenderer);
    // The queue is swapped into a local list because RemoveCamera edits m_CamerasToRemove, which
    // would otherwise change during the walk. The additions below are swapped out for the same
    // reason.
    removals.swap(m_CamerasToRemove);
    for (PPtr<Camera>& pending : removals)
    {
        if (Camera* camera = pending.Dereference())
            RemoveCamera(camera);
        else
        {
            // The camera was destroyed while its removal waited, so its entries are taken out by
            // the ID the pointer still holds.
            RemoveID(m_Cameras, pending.GetInstanceID());
            RemoveID(m_OffScreenCameras, pending.GetInstanceID());
        }
    }
    CameraContainer additions(kMemRenderer);
    additions.swap(m_CamerasToAdd);
    // A camera destroyed while waiting to be added is dropped here.
    for (PPtr<Camera>& pending : additions)
        if (Camera* camera = pending.Dereference())
            AddCamera(camera);
}

Camera* RenderManager::GetCurrentCamera() const { return m_CurrentCamera.Dereference(); }

void RenderManager::SetCurrentCamera(Camera* camera) { m_CurrentCamera = PPtr<Camera>(camera); }

// A camera that is disabled from the start is neither culled nor rendered. The cull results live
// only for this call, so Render has to use them before it returns.
void RenderManager::RenderCamera(Camera& camera)
{
    CullResults results;
    if (camera.GetEnabled())
        camera.Cull(results, false);
    // A camera that disabled itself while culling is not rendered and keeps nothing of the frame.
    if (camera.GetEnabled())
    {
        camera.UpdateVelocity();
        camera.Render(results, GetGlobalPassContextPtr(), Camera::kRenderFlagSetRenderTarget);
        camera.ClearIntermediateRenderers(0);
    }
}

void RenderManager::RenderOffscreenCameras()
{
    m_InsideRenderOrCull = true;
    // The list may not change while it is walked (changes are queued), so indices stay valid.
    for (size_t i = 0; i < m_OffScreenCameras.size(); ++i)
    {
        Camera* camera = m_OffScreenCameras[i].Dereference();
        // An entry that no longer resolves clears the current camera, so the callbacks don't go on
        // reporting the previous one.
        m_CurrentCamera = camera ? m_OffScreenCameras[i] : PPtr<Camera>();
        if (camera != nullptr)
            RenderCamera(*camera);
        // Removals deferred while the camera was culled and rendered take effect before the next.
        if (RendererScene* scene = GetRendererScenePtr())
            scene->ApplyPendingRemovals();
    }
    // Reflection probes: the cache for the frame and one time-sliced render step.
    if (ReflectionProbeManager* probes = GetReflectionProbeManagerPtr())
        probes->Update();
    // The flag drops only after the probes' update, so camera changes made during that step are
    // queued too and applied just below.
    m_InsideRenderOrCull = false;
    ApplyPendingChanges();
}

void RenderManager::RenderCamerasForDisplay(int display)
{
    // The clear asked for by SetSkipStereoCameras happens once, on the first call for whichever
    // display comes next, and before any camera draws. The request is used up even if there is no
    // device.
    if (m_PendingClear)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        m_PendingClear = false;
    }
    m_InsideRenderOrCull = true;
    // Display 0 counts as active without asking; any other display must be active or none of its
    // cameras render.
    const bool displayActive = display == 0 || IsDisplayActive(display);
    for (size_t i = 0; i < m_Cameras.size(); ++i)
    {
        Camera* camera = m_Cameras[i].Dereference();
        if (camera == nullptr || camera->GetTargetDisplay() != display || !displayActive)
            continue;
        const bool stereo = camera->GetStereoEnabled();
        if (stereo && m_SkipStereoCameras)
            continue;
        RendererScene* scene = GetRendererScenePtr();
        // Applied before the camera culls, so that its culling meets the new occlusion data.
        if (scene != nullptr)
            scene->ApplyPendingOcclusionData();
        m_CurrentCamera = m_Cameras[i];
        // A disabled stereo camera takes the other branch, where RenderCamera's own enabled tests
        // make it a no-op.
        if (stereo && camera->GetEnabled())
            camera->RenderStereo(Camera::kRenderFlagSetRenderTarget);
        else
            RenderCamera(*camera);
        if (scene != nullptr)
            scene->ApplyPendingRemovals();
    }
    m_InsideRenderOrCull = false;
    ApplyPendingChanges();
}

void RenderManager::ClearAllIntermediateRenderers()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->ApplyPendingBoundsUpdates();
    for (CameraContainer* list : {&m_OffScreenCameras, &m_Cameras})
        for (PPtr<Camera>& entry : *list)
            if (Camera* camera = entry.Dereference())
                camera->ClearIntermediateRenderers(0);
}

void RenderManager::OnDeviceReleasingBuffers()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->ClearIntermediateRenderers();
    for (CameraContainer* list : {&m_OffScreenCameras, &m_Cameras})
        for (PPtr<Camera>& entry : *list)
            if (Camera* camera = entry.Dereference())
                camera->ClearIntermediateRenderers(0);
}

// Disabled cameras don't count, even if their depth texture mode has the motion vector bit set.
bool RenderManager::AnyCameraNeedsMotionVectors() const
{
    for (const CameraContainer* list : {&m_Cameras, &m_OffScreenCameras})
        for (const PPtr<Camera>& entry : *list)
        {
            Camera* camera = entry.Dereference();
            if (camera != nullptr && camera->GetEnabled() && (camera->GetDepthTextureMode() & Camera::kDepthTexMotionVectorsBit) != 0)
                return true;
        }
    return false;
}

void RenderManager::UpdatePreviousViewProjectionMatrices()
{
    for (CameraContainer* list : {&m_Cameras, &m_OffScreenCameras})
        for (PPtr<Camera>& entry : *list)
            if (Camera* camera = entry.Dereference())
                camera->UpdatePreviousViewProjectionMatrix();
}

// Only the on-screen list is told; cameras filed under a target texture are not notified.
void RenderManager::WindowSizeHasChanged()
{
    for (PPtr<Camera>& entry : m_Cameras)
        if (Camera* camera = entry.Dereference())
            camera->WindowSizeHasChanged();
}

void RenderManager::OnRenderSurfaceDestroyed(RenderSurfaceHandle surface, RenderTexture* texture)
{
    for (CameraContainer* list : {&m_OffScreenCameras, &m_Cameras})
        for (PPtr<Camera>& entry : *list)
            if (Camera* camera = entry.Dereference())
                camera->OnRenderSurfaceDestroyed(surface, texture);
}

void RenderManager::OnRenderTextureDestroyed(RenderTexture* texture)
{
    for (PPtr<Camera>& entry : m_OffScreenCameras)
        if (Camera* camera = entry.Dereference())
            camera->OnRenderTextureDestroyed(texture);
}

void RenderManager::SetSkipStereoCameras(bool clearDisplays)
{
    m_SkipStereoCameras = true;
    m_PendingClear = clearDisplays;
}

void RenderManager::AddProjector(Projector* projector, int queue)
{
    // upper_bound: after every entry of the same queue.
    m_Projectors.insert(m_Projectors.upper_bound(queue), std::make_pair(queue, projector));
}

// Removes the projector from every queue it was added to. Erasing invalidates the iterator, so the
// walk continues from the one erase returns.
void RenderManager::RemoveProjector(Projector* projector)
{
    for (std::multimap<int, Projector*>::iterator it = m_Projectors.begin(); it != m_Projectors.end();)
        it = it->second == projector ? m_Projectors.erase(it) : std::next(it);
}

void RenderManager::RenderPostLayers()
{
    // Each node goes back to the list before its call, so a behaviour may unlink itself (or
    // another) while the walk runs and the list keeps its order.
    List<Behaviour> running;
    // The whole list moves to the local one, leaving m_OnRenderObjects to be refilled node by
    // node. A behaviour linked into m_OnRenderObjects during the walk is therefore not called
    // until the next walk.
    running.Append(m_OnRenderObjects);
    while (!running.empty())
    {
        BehaviourListNode* node = running.First();
        // Linking the node back also takes it out of running; that is what lets the loop move on
        // and end.
        m_OnRenderObjects.push_back(*node);
        gRenderObjectCall(*node->GetData());
    }
}

// Passing null restores the default script call.
void RenderManager::SetRenderObjectCall(RenderObjectCall call) { gRenderObjectCall = call ? call : CallScriptOnRenderObject; }

// Dereferences without a test, so it may be called only between CreateRenderManager and
// DestroyRenderManager; GetRenderManagerPtr suits callers that may run outside that span.
RenderManager& GetRenderManager() { return *gRenderManager; }
RenderManager* GetRenderManagerPtr() { return gRenderManager; }

// A repeated call keeps the existing manager and just installs the callbacks again.
void CreateRenderManager()
{
    if (gRenderManager == nullptr)
        gRenderManager = QORVA_NEW(RenderManager, kMemRenderer)();
    SetRenderTextureCameraServices(&kCameraServices);
    SetGrabPassCurrentCameraFunction(CurrentGrabPassCamera);
}

void DestroyRenderManager()
{
    // The callbacks are withdrawn before the manager is deleted, so nothing released during its
    // destruction can reach it through them.
    SetRenderTextureCameraServices(nullptr);
    SetGrabPassCurrentCameraFunction(nullptr);
    QORVA_DELETE(gRenderManager, kMemRenderer);
    gRenderManager = nullptr;
}

GrabPassCamera MakeGrabPassCamera(const Camera& camera)
{
    GrabPassCamera out;
    out.cameraRect = RectfToRectInt(camera.GetCameraRect(true));
    out.renderRect = RectfToRectInt(camera.GetRenderRectangle());
    out.hdr = camera.GetUsingHDR();
    return out;
}
