#pragma once
// The render manager: the one object that knows the enabled cameras, in two lists ordered by depth
// (on-screen cameras, and cameras that draw into a render texture), and renders them once a frame:
// the off-screen cameras first, then the cameras of each display. List changes made while it
// renders wait until the walk ends (removals first, then additions). It also keeps the behaviours
// whose scripts have "OnRenderObject" and fans engine events out to its cameras.

#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/GameObjects/Behaviour.h"

#include <map>

class Camera;
class Projector;
class RenderTexture;
struct GrabPassCamera;

class RenderManager
{
public:
    typedef dynamic_array<PPtr<Camera> > CameraContainer;

    RenderManager();
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void ApplyPendingChanges();

    void RenderOffscreenCameras();
    void RenderCamerasForDisplay(int display);
    void ClearAllIntermediateRenderers();
    bool AnyCameraNeedsMotionVectors() const;
    void UpdatePreviousViewProjectionMatrices();
    void WindowSizeHasChanged();
    void OnRenderSurfaceDestroyed(RenderSurfaceHandle surface, RenderTexture* texture);
    void OnRenderTextureDestroyed(RenderTexture* texture);
    void OnDeviceReleasingBuffers();

    Camera* GetCurrentCamera() const;
    int GetCurrentCameraID() const { return m_CurrentCamera.GetInstanceID(); }
    void SetCurrentCamera(Camera* camera);

    const CameraContainer& GetOnscreenCameras() const { return m_Cameras; }
    const CameraContainer& GetOffscreenCameras() const { return m_OffScreenCameras; }
    bool IsInsideRendering() const { return m_InsideRenderOrCull; }

    void SetSkipStereoCameras(bool clearDisplays);
    void ClearSkipStereoCameras() { m_SkipStereoCameras = false; }

    // Projectors by render queue; equal queues keep insertion order.
    void AddProjector(Projector* projector, int queue);
    void RemoveProjector(Projector* projector);
    const std::multimap<int, Projector*>& GetProjectors() const { return m_Projectors; }

    // Behaviours whose scripts have "OnRenderObject"; a behaviour links itself at the front.
    void AddOnRenderObject(BehaviourListNode& node) { node.InsertBefore(m_OnRenderObjects.First()); }
    void RenderPostLayers();

    // How one "OnRenderObject" behaviour is called (the script behaviour's call by default).
    typedef void (*RenderObjectCall)(Behaviour& behaviour);
    static void SetRenderObjectCall(RenderObjectCall call);

private:
    void RenderCamera(Camera& camera);

    PPtr<Camera> m_CurrentCamera;
    CameraContainer m_Cameras;
    CameraContainer m_OffScreenCameras;
    CameraContainer m_CamerasToAdd;
    CameraContainer m_CamerasToRemove;
    bool m_InsideRenderOrCull;
    bool m_SkipStereoCameras;
    bool m_PendingClear;
    std::multimap<int, Projector*> m_Projectors;
    List<Behaviour> m_OnRenderObjects;
};

// The instance (created at start-up, destroyed at shutdown).
RenderManager& GetRenderManager();
RenderManager* GetRenderManagerPtr();
void CreateRenderManager();
void DestroyRenderManager();

// What a grab pass reads of a camera: its screen rectangle, its render rectangle and its HDR flag.
GrabPassCamera MakeGrabPassCamera(const Camera& camera);
