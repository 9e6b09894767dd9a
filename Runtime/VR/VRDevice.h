#pragma once
// The active VR device: the one implementation of IVRDevice, made by the VR module on a registered
// descriptor. It keeps its own copy of the descriptor and the record the descriptor's initialise
// fills, and calls the back end through them: life cycle, presence, focus and audio here
// (VRDevice.cpp), frames and stereo cameras (VRDeviceFrame.cpp), eye textures (VREyeTextures),
// tracked nodes (VRTrackedNodes).

#include "VR/PluginAPI/QorvaVRDevice.h"

#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include <cstdint>
#include <memory>

class RenderTexture;
class VREyeTextures;
class VRSplashScreen;
class VRTrackedNodes;

class VRDevice : public IVRDevice
{
public:
    explicit VRDevice(const VRDeviceDescriptor& descriptor);
    ~VRDevice() override;
    VRDevice(const VRDevice&) = delete;
    VRDevice& operator=(const VRDevice&) = delete;

    // --- IVRDevice ---
    bool IsActive() override { return m_Enabled && m_Present; }
    const void* GetGraphicsAdapterId() override;
    bool IsHeadMountedActive() override { return IsActive() && m_Descriptor.headMounted != 0; }
    bool UsesDriverStereo() override { return m_Descriptor.driverStereo != 0; }
    void DisableIfEnabled() override;
    bool CreateEyeTextureResource(void* nativeDevice, RenderSurfaceBase* surface, bool* flip, void** native) override;
    bool ReleaseEyeTextureResource(void* nativeDevice, RenderSurfaceBase* surface) override;
    void RequestEyeTextureRebuild() override { m_EyeTextureRebuildRequested = true; }
    void BeginFrame() override;
    void Update() override;
    void FixedUpdate() override;
    void DrawOcclusionMesh() override;
    void SubmitFrame() override;
    void PostPresent() override;
    void OnPauseChanged(bool paused) override;
    void BeginStereoCamera(Camera* camera, bool combinedCulling) override;
    void BeginEye(Camera* camera, int eye, int mode) override;
    void EndEye(Camera* camera, int eye) override;
    void EndStereoCamera(Camera* camera) override;
    Matrix4x4f GetEyeViewMatrix(Camera* camera, int eye) override;
    Matrix4x4f GetEyeProjectionMatrix(Camera* camera, int eye) override;
    void GetCullingParameters(Camera* camera, Matrix4x4f* view, Matrix4x4f* projection, float* separation) override;
    bool ControlsPresentation() override { return IsActive() && m_Record.controlsPresentation != 0; }
    bool GetSinglePassEyeViewport(int eye, Rectf* out) override;
    bool UsesStandardSkybox() override { return IsActive() && m_Record.finiteSkybox == 0; }
    bool DrivesFieldOfView() override { return IsActive() && m_Record.drivesFieldOfView != 0; }
    float GetFieldOfView() override { return m_Record.fieldOfView; }
    bool DrivesAspect() override { return IsActive() && m_Record.drivesAspect != 0; }
    float GetAspect() override { return m_Record.aspect; }
    bool DrivesStereoSeparation() override { return IsActive() && m_Record.drivesStereoSeparation != 0; }
    float GetStereoSeparation() override;
    int GetEyeTextureWidth() override;
    int GetEyeTextureHeight() override;
    void OnRenderEvent(int event, unsigned data) override;
    bool IsShowingSplash() override;
    void CreateSplash() override;
    bool HasFocusQuery() override { return m_Enabled && m_Record.lacksFocus != nullptr; }
    bool CanChangePauseState(int state) override;
    bool ShowSplashOverlay(Texture* texture, const Vector3f* position, const Vector3f* size) override;
    void HideSplashOverlay() override;
    const char* GetDeviceName() override { return m_Descriptor.name; }
    const char* GetModel() override;

    // --- life cycle ---
    bool Initialize();
    void Enable();
    void Disable();
    void SetEnabled(bool value);
    void CheckPresence();
    void HandleFocus();
    void ApplyAudioDevices();
    bool AudioDevicesChanged();

    // --- settings (scripting) ---
    void SetShowDeviceView(bool value);
    void Recenter();
    void SetRenderViewportScale(float scale);
    void SetRenderScale(float scale);

    // --- eye textures and nodes ---
    bool CreateEyeTextures();
    void DestroyEyeTextures();
    RenderTexture* GetEyeTexture(int eye);
    void MoveTrackedCameras();
    Vector3f GetNodeLocalPosition(const char* name);
    Quaternionf GetNodeLocalRotation(const char* name);

    // --- state ---
    bool GetEnabled() const { return m_Enabled; }
    bool GetPresent() const { return m_Present; }
    bool GetShowDeviceView() const { return m_ShowDeviceView; }
    bool GetClearPending() const { return m_ClearPending; }
    bool GetPausedByDevice() const { return m_PausedByDevice; }
    bool GetRenderingSuspended() const { return m_RenderingSuspended; }
    bool GetEyeTextureRebuildRequested() const { return m_EyeTextureRebuildRequested; }
    float GetRenderScale() const { return m_RenderScale; }
    float GetRenderViewportScale() const { return m_RenderViewportScale; }
    int GetCurrentEye() const { return m_CurrentEye; }
    uint32_t GetFrameIndex() const { return m_FrameIndex; }
    uint32_t GetPendingFence() const { return m_PendingFence; }
    const VRDeviceDescriptor& GetDescriptor() const { return m_Descriptor; }
    VRDeviceRecord& GetRecord() { return m_Record; }
    VREyeTextures* GetEyeTextures() { return m_EyeTextures.get(); }

    // --- splash ---
    typedef VRSplashScreen* (*SplashFactory)();
    typedef void (*SplashUpdateCallback)(const Quaternionf& cameraRotation, const Vector3f& offset, const Vector3f& velocity);
    // Set by a back end that makes a splash of its own.
    void SetSplashFactory(SplashFactory factory) { m_SplashFactory = factory; }
    void SetSplashUpdateCallback(SplashUpdateCallback callback) { m_SplashUpdateCallback = callback; }
    // Runs the splash (from the module's update); a finished splash is deleted.
    void UpdateSplash();
    VRSplashScreen* GetSplash() { return m_Splash; }
    VRTrackedNodes* GetTrackedNodes() { return m_Nodes.get(); }

private:
    void SendMainEvent(int event, unsigned data);
    void SendRenderEvent(int event, unsigned data);
    void DrainGPU();
    void DeleteSplash();
    void DrawOcclusionMeshOfEye(int eye);
    // The on-screen stereo cameras render into the eye textures only while the device is active: when
    // that changed, their implicit aspects follow the size they now render to.
    void CamerasFollowActivity(bool wasActive);

    // A copy: re-registering the name while the device lives leaves nothing pointing at freed memory.
    VRDeviceDescriptor m_Descriptor;
    VRDeviceRecord m_Record;
    std::unique_ptr<VRTrackedNodes> m_Nodes;
    std::unique_ptr<VREyeTextures> m_EyeTextures;
    VRSplashScreen* m_Splash = nullptr;
    SplashFactory m_SplashFactory = nullptr;
    SplashUpdateCallback m_SplashUpdateCallback = nullptr;
    int m_SavedOrientation = 0;
    bool m_Enabled = false;
    bool m_Present = false;
    bool m_RecreateWhenPresent = false;
    bool m_ClearPending = false;
    bool m_ShowDeviceView = true;
    bool m_EyeTextureRebuildRequested = false;
    float m_RenderScale = 1.0f;
    float m_RenderViewportScale = 1.0f;
    int m_CurrentEye = -1;
    uint32_t m_FrameIndex = 0;
    uint32_t m_PendingFence = 0;
    bool m_PausedByDevice = false;
    bool m_RenderingSuspended = false;
    uint8_t m_AudioOutputId[16] = {};
    // The output id the audio module last refused: asked once, not again every frame.
    uint8_t m_RefusedAudioOutputId[16] = {};
    bool m_AudioOutputRefused = false;
    uint8_t m_AudioInputId[16] = {};
};

// The graphics capabilities' single-pass stereo kind (0 none, 1 double-wide, 2 texture array), and
// the eye-texture layout the game renders with: one texture per eye unless the player setting
// "singlePassStereoRendering" is on and the device has a single-pass kind (1 -> double-wide,
// 2 -> texture array).
int SinglePassStereoKind();
int RequestedEyeTextureLayout();
// Once a VR device is made: when "singlePassStereoRendering" is on and the graphics device has no
// single-pass kind, says once in the log that stereo cameras render each eye in a pass of its own.
void ReportSinglePassStereoFallback();

// The active device as the VR module made it (null without one).
VRDevice* GetVRDevice();
