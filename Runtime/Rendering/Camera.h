#pragma once
// Camera: the component that looks at the scene. It keeps its settings (serialized with the scene),
// the matrices and rectangles derived from them as caches with dirty and implicit flags, its
// target buffers, and the lists it owns for other parts of rendering (command buffers per event,
// image filters in its render loop, intermediate renderers). The render manager keeps the enabled
// cameras in depth order and renders them once a frame.

#include "GfxDevice/GfxDeviceTypes.h"

#include <vector>

#include "Math/Color.h"
#include "Math/Geometry/Plane.h"
#include "Math/Matrix4x4.h"
#include "Math/Rect.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Meshes/MeshScripting.h"  // ScriptingRenderBuffer
#include "Objects/GameObjects/Behaviour.h"
#include "Rendering/CameraOwnedObjects.h"
#include "Rendering/CommandBufferEventLists.h"
#include "Rendering/Culling/CullingParameters.h"
#include "Textures/RenderTexture.h"
#include "Rendering/SerializeRenderingTypes.h"
#include "Serialization/TransferPPtr.h"

class GfxDevice;
class Shader;
class Material;
class RenderNodeQueue;
class SharedRendererScene;
struct CullResults;
struct CullingParameters;
class Camera;

// Flags of a culling request.
enum CullFlag
{
    kCullFlagForceEvenIfCameraIsNotActive = 1,
    kCullFlagOcclusionCull = 2,
    kCullFlagNeedsLighting = 4,
    kCullFlagStereo = 8
};

struct CameraCullingParameters
{
    Camera* camera;
    Shader* replacementShader;  // null for none
    int replacementTag;         // -1 for none
    int cullFlag;
    intptr_t occlusionSingleJob;
    int occlusionQueryOption;
};
struct ShaderPassContext;

// Eyes are the device layer's StereoscopicEye values: 0 left, 1 right; 2 is the mono eye.
enum
{
    kStereoscopicEyeLeft = 0,
    kStereoscopicEyeRight = 1,
    kMonoEye = 2,
    kNumLayers = 32,
    kMaxCameraTargets = 8
};

struct CameraTemporarySettings
{
    int renderingPath;
    float fieldOfView;
    float aspect;
    bool implicitAspect;
    bool implicitFieldOfView;
};

struct CameraRenderingParams
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
};

class Camera : public Behaviour
{
    DECLARE_OBJECT_CLASS(Camera, Behaviour)
public:
    enum ClearMode
    {
        kSkybox = 1,
        kSolidColor = 2,
        kDepthOnly = 3,
        kDontClear = 4
    };
    enum OpaqueSortMode { kOpaqueSortDefault = 0, kOpaqueSortFrontToBack = 1, kOpaqueSortNoDistanceSort = 2 };
    enum TransparencySortMode { kTransparencySortDefault = 0, kTransparencySortPerspective = 1, kTransparencySortOrthographic = 2 };
    enum DepthTextureMode { kDepthTexDepthBit = 1, kDepthTexDepthNormalsBit = 2, kDepthTexMotionVectorsBit = 4 };
    // What a render of the camera does (Camera::Render's flags).
    enum RenderFlag
    {
        kRenderFlagStandalone = 0x1,
        kRenderFlagSinglePassStereo = 0x2,
        kRenderFlagSetRenderTarget = 0x4,
        kRenderFlagPrepareImageFilters = 0x8,
        kRenderFlagDontRestoreState = 0x10,
        kRenderFlagUseSecondIntermediate = 0x20,
        kRenderFlagNoScriptMessages = 0x40,
        kRenderFlagDontCopyTarget = 0x80
    };
    // A caller's own drawing in place of the render loop dispatch.
    typedef void (*RenderFunction)(Camera& camera, RenderLoop& loop, RenderNodeQueue& queue);

    struct MatrixState
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f projection;
        Matrix4x4f skyboxProjection;
        bool implicitWorldToCamera;
        bool implicitProjection;
        bool implicitSkyboxProjection;
    };

    Camera(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Camera() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // The camera listens to its transform's changes (its view matrix follows them).
    uint32_t CalculateSupportedMessages() override { return kSupportsTransformChangedMessage; }
    enum { kSupportsTransformChangedMessage = 8 };

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // --- plain settings ---
    ClearMode GetClearFlags() const { return (ClearMode)m_ClearFlags; }
    void SetClearFlags(int flags) { m_ClearFlags = (uint32_t)flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    int GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    bool GetUseOcclusionCulling() const { return m_OcclusionCulling; }
    void SetUseOcclusionCulling(bool use) { m_OcclusionCulling = use; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    int GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    void SetOpaqueSortMode(int mode) { m_OpaqueSortMode = mode; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int mode) { m_TransparencySortMode = mode; }
    bool GetClearStencilAfterLightingPass() const { return m_ClearStencilAfterLightingPass; }
    void SetClearStencilAfterLightingPass(bool clear) { m_ClearStencilAfterLightingPass = clear; }
    bool GetStereoMirrorMode() const { return m_StereoMirrorMode; }
    void SetStereoMirrorMode(bool mirror) { m_StereoMirrorMode = mirror; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    void SetStereoConvergence(float convergence) { m_StereoConvergence = convergence; }
    void SetStereoSeparation(float separation) { m_StereoSeparation = separation; }
    int GetStereoTargetEye() const { return m_TargetEye; }
    // A change of the eyes can start or end stereo for the camera: an implicit aspect follows the size
    // it now renders to (the eye's or the screen's).
    void SetStereoTargetEye(int eyes);
    int GetCameraType() const { return m_CameraType; }
    void SetCameraType(int type) { m_CameraType = type; }
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }
    int GetTargetDisplay() const { return m_TargetDisplay; }
    float GetDepth() const { return m_Depth; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetPreviousViewProjectionMatrix() const { return m_PreviousViewProjectionMatrix; }
    void SetPreviousViewProjectionMatrix(const Matrix4x4f& m) { m_PreviousViewProjectionMatrix = m; }
    IntermediateRenderers& GetIntermediateRenderers() { return *m_IntermediateRenderers; }
    const RenderSurfaceHandle* GetTargetColorBuffers() const { return m_TargetColorBuffer; }
    int GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    RenderSurfaceHandle GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    RenderTexture* const* GetTargetBuffersOriginatedFrom() const { return m_TargetBuffersOriginatedFrom; }
    bool IsImplicitWorldToCameraMatrix() const { return m_ImplicitWorldToCameraMatrix; }
    bool IsImplicitProjectionMatrix() const { return m_ImplicitProjectionMatrix; }
    bool IsImplicitStereoProjectionMatrices() const { return m_ImplicitStereoProjectionMatrices; }
    bool IsImplicitStereoViewMatrices() const { return m_ImplicitStereoViewMatrices; }
    bool IsImplicitAspect() const { return m_ImplicitAspect; }
    bool IsImplicitFieldOfView() const { return m_ImplicitFieldOfView; }
    bool GetIsRendering() const { return m_IsRendering; }
    bool GetIsRenderingStereo() const { return m_IsRenderingStereo; }
    bool GetIsCulling() const { return m_IsCulling; }
    QorvaStr GetReplacementShaderTag() const { return m_ReplacementTag; }
    int GetReplacementShaderInstanceID() const { return m_ReplacementShader; }
    // The camera's own replacement shader; null when none is set or it is gone.
    Shader* GetReplacementShader() const;
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[kNumLayers]);
    PPtr<RenderTexture> GetTargetTexturePPtr() const { return m_TargetTexture; }
    RenderTexture* GetTargetTexture() const { return m_TargetTexture.Dereference(); }

    // --- setters with side effects ---
    void SetFov(float fov);
    void ResetFieldOfView();
    void SetNear(float nearPlane);
    void SetFar(float farPlane);
    void SetOrthographicSize(float size);
    void SetOrthographic(bool orthographic);
    void SetAspect(float aspect);
    void ResetAspect();
    void SetNormalizedViewportRect(const Rectf& rect);
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetTargetDisplay(int display);
    void SetDepth(float depth);
    void SetDepthTextureMode(int mode);
    void SetReplacementShader(Shader* shader, const QorvaStr& tag);
    void SetReplacementShaderInstanceID(int shaderInstanceID, const QorvaStr& tag);
    void ResetReplacementShader();
    void GetTemporarySettings(CameraTemporarySettings& settings) const;
    void SetTemporarySettings(const CameraTemporarySettings& settings);
    void CopyFrom(const Camera& other);

    // --- target buffers ---
    void SetTargetTexture(RenderTexture* texture);
    void SetTargetBuffers(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, RenderTexture* const* textures);
    void SetTargetBuffersScript(int count, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer* depth);
    void OnRenderTextureDestroyed(RenderTexture* texture);
    void OnRenderSurfaceDestroyed(RenderSurfaceHandle surface, RenderTexture* texture);
    void SetSurfaceUseResolvedBuffer(RenderTexture* texture);
    void SetSurfaceUseResolvedBuffer(RenderSurfaceHandle color, RenderSurfaceHandle depth);

    // --- command buffers, image filters, intermediate renderers ---
    void AddCommandBuffer(RenderCameraEventType event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffer(RenderCameraEventType event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(RenderCameraEventType event);
    void RemoveAllCommandBuffers();
    const CommandBufferEventLists::BufferList& GetCommandBuffers(RenderCameraEventType event) const;
    int GetCommandBufferCount() const;
    void PrepareRenderEventCB(RenderCameraEventType event, ShaderPassContext& context, RenderNodeQueue& queue);
    void InvokeRenderEventCB(RenderCameraEventType event, ShaderPassContext& context, RenderNodeQueue& queue);
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    const ImageFilters& GetImageFilters() const { return m_RenderLoop->imageFilters; }
    RenderTexture* GetBuiltinRenderTexture(int type) const;
    void ClearIntermediateRenderers(size_t fromIndex = 0);
    // velocity = (position - last position) x inverse frame delta time; last position = position.
    void UpdateVelocity();

    // --- rendering (culling and drawing proper come with the renderer scene and render loops) ---
    bool IsValidToRender() const;
    // Culls the scene for this camera into the results (flags 4, +2 with occlusion culling, +8
    // for stereo).
    void Cull(CullResults& results, bool stereo);
    // The same for an on-demand render: culls even when disabled (flags 5, +2).
    void StandaloneCull(Shader* replacementShader, int replacementTag, CullResults& results);
    // Renders the scene from the camera's position into the faces of a cube texture whose bits are
    // set in faceMask (bit i = face i: +X, -X, +Y, -Y, +Z, -Z): a readable ARGB32/RGB24 Cubemap
    // (read back into its image and uploaded) or a cube RenderTexture (copied face by face on the
    // GPU). The cull function and its user data go to each face's scene culling. False, with an
    // error for a wrong target, when nothing could be rendered.
    bool StandaloneRenderToCubemap(Texture* texture, int faceMask, CustomCullFunction cullFunction, void* cullUserData);
    // Culls (even when disabled) and renders the camera once into its target, dropping its
    // intermediate renderers afterwards; the render state is saved and put back unless the flags
    // hold kRenderFlagDontRestoreState. A replacement tag of -1 means none.
    void StandaloneRender(int renderFlags, Shader* replacementShader, int replacementTag);
    void CustomCull(const CameraCullingParameters& parameters, CullResults& results);
    // The results' replacement shader: the request's when it brings one, else the camera's own with
    // its tag's id (-1 for an empty tag), else none.
    void ChooseReplacementShader(const CameraCullingParameters& parameters, CullResults& results) const;
    // The managed Camera class's static events, raised with this camera when scripts run.
    enum ManagedCameraEvent { kCameraEventPreCull = 0, kCameraEventPreRender = 1, kCameraEventPostRender = 2 };
    void FireManagedCameraEvent(ManagedCameraEvent event);
    void PrepareCullingParameters(const CameraCullingParameters& parameters, int renderingPath, CullResults& results);
    void PrepareCullingParametersRendererArrays(const CameraCullingParameters& parameters, CullResults& results);
    void CalculateCullingParameters(CullingParameters& parameters) const;
    void Render(CullResults& results, ShaderPassContext* context, int renderFlags);
    void Render(CullResults& results, ShaderPassContext* context, const CameraRenderingParams* params, int renderFlags);
    void DoRender(CullResults& results, SharedRendererScene* scene, int renderFlags, RenderFunction function, RenderNodeQueue* queue);
    // Drawn by DoRender after the post-render message of a camera that renders (enabled or
    // standalone): the real-time GI debug view, installed by the GI module (null: nothing).
    typedef void (*AfterRenderDebugFunction)();
    static void SetAfterRenderDebugFunction(AfterRenderDebugFunction function);
    // The depth textures the render needs before its main pass: the depth texture mode's, and the
    // depth texture the screen-space shadows of a forward camera read when the hardware tier uses
    // cascaded shadow maps and a visible light casts shadows.
    void UpdateDepthTextures(CullResults& results, SharedRendererScene* scene, ShaderPassContext& context, const CameraRenderingParams& params,
                             bool singlePass = false);
    // Both render in single-pass stereo when the camera does (both eyes side by side, each its half).
    void RenderDepthTexture(SharedRendererScene& scene, ShaderPassContext& context, const CameraRenderingParams& params, Shader* replacement = nullptr,
                            int replacementTag = -1, bool singlePass = false);
    // Into a camera-sized ARGB32 temporary cleared to (0.5, 0.5, 1, 1): the view's normals and depth
    // drawn with the graphics settings' depth-normals shader, chosen per object by "RenderType".
    void RenderDepthNormalsTexture(SharedRendererScene& scene, ShaderPassContext& context, const CameraRenderingParams& params,
                                   bool singlePass = false);
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    void SetupRender(ShaderPassContext& context, int renderFlags);
    void SetupRender(ShaderPassContext& context, const CameraRenderingParams& params, int renderFlags);
    void SetCameraShaderProps(ShaderPassContext& context, const CameraRenderingParams& params);
    // Binds the current target texture or the camera's target buffers; true for the back buffer.
    bool ApplyRenderTexture();
    void RenderStereo(int renderFlags);
    void ClearNoSkybox(bool colorOnly);
    void Clear();
    void RenderSkybox();
    Material* GetSkyboxMaterial() const;
    void DoRenderPostLayers(CullResults& results, ShaderPassContext& context, bool singlePass);
    // The halo manager's halos (and, with a flare layer, the lens flares) for this view.
    void RenderHaloAndLensFlare(CullResults& results, ShaderPassContext& context, const Matrix4x4f& view);
    void DoRenderGUILayer();
    void CleanupAfterRendering(CullResults* results);
    RenderLoop& GetRenderLoop() { return *m_RenderLoop; }
    ShadowMapCache& GetShadowMapCache() { return *m_ShadowCache; }

    // --- rendering decisions ---
    int CalculateRenderingPath() const;
    bool CalculateUsingHDR() const;
    std::vector<QorvaStr> GetHDRWarnings() const;
    bool CalculateNeedsToRenderIntoRT() const;
    int CalculateAntiAliasingForRT() const;
    bool GetUsesScreenForCompositing(bool forceIntoRT) const;
    bool CalculateCanDoShadows() const;
    bool GetShouldUseOpaqueDepthSorting() const;
    bool GetUsingHDR() const { return m_UsingHDR; }
    // The clear flags ClearNoSkybox uses (the device's clear bits; 0 for no clear).
    uint32_t CalculateClearFlags(bool colorOnly) const;

    // --- matrices ---
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& m);
    void ResetWorldToCameraMatrix();
    Matrix4x4f GetCameraToWorldMatrix() const;
    Vector3f GetPosition() const;
    static void CalculateMatrixShaderProps(const Matrix4x4f& view, Matrix4x4f& worldToCamera, Matrix4x4f& cameraToWorld);
    const Matrix4x4f& GetProjectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4f& m);
    void ResetProjectionMatrix();
    void GetImplicitProjectionMatrix(float nearPlane, Matrix4x4f& out) const;
    void GetImplicitProjectionMatrix(float nearPlane, float farPlane, float fov, float aspect, Matrix4x4f& out) const;
    void GetSkyboxProjectionMatrix(float distance, Matrix4x4f& out) const;
    const Matrix4x4f& GetNonJitteredProjectionMatrix() const;
    void SetNonJitteredProjectionMatrix(const Matrix4x4f& m);
    const Matrix4x4f& GetWorldToClipMatrix() const;
    void GetClipToWorldMatrix(Matrix4x4f& out) const;
    const Matrix4x4f& GetCullingMatrix() const;
    void SetCullingMatrix(const Matrix4x4f& m);
    void ResetCullingMatrix();
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    void UpdatePreviousViewProjectionMatrix();
    void SaveMatrixState(MatrixState& state) const;
    void RestoreMatrixState(const MatrixState& state);
    CameraRenderingParams ExtractCameraRenderingParams() const;
    float GetFov() const;
    float GetAspect() const;
    void WindowSizeHasChanged();

    // --- stereo ---
    bool GetStereoEnabled() const;
    bool GetStereoSingleCullEnabled() const;
    int GetSinglePassStereo() const;
    // Both eyes in one pass (on): the device takes the capability's single-pass kind and each eye's
    // matrices and viewport, the pass context "QORVA_SINGLE_PASS_STEREO", new temporaries the
    // double-wide layout; End undoes the three. Nothing when off.
    void BeginSinglePassStereo(GfxDevice& device, ShaderPassContext& context, bool on);
    void EndSinglePassStereo(GfxDevice& device, ShaderPassContext& context, bool on);
    void GetStereoEyeRange(int& first, int& end) const;
    const Matrix4x4f& GetStereoViewMatrix(StereoscopicEye eye) const;
    const Matrix4x4f& GetStereoProjectionMatrix(StereoscopicEye eye) const;
    void SetStereoViewMatrix(StereoscopicEye eye, const Matrix4x4f& m);
    void SetStereoProjectionMatrix(StereoscopicEye eye, const Matrix4x4f& m);
    void ResetStereoViewMatrices();
    void ResetStereoProjectionMatrices();
    const Matrix4x4f& GetStereoWorldToClipMatrix(StereoscopicEye eye) const;
    void GetStereoSkyboxProjectionMatrix(StereoscopicEye eye, float distance, Matrix4x4f& out) const;
    float GetStereoSeparation() const;

    // --- rectangles ---
    Rectf GetCameraTargetRect() const;
    Rectf GetCameraRect(bool screen) const;
    Rectf GetScreenViewportRect() const { return GetCameraRect(true); }
    Rectf GetPhysicalViewportRect() const { return GetCameraRect(false); }
    RectInt GetScreenViewportRectInt() const;
    void SetScreenViewportRect(const Rectf& rect);
    Rectf GetRenderRectangle() const;

    // --- point and ray conversions ---
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* ok = nullptr) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point) const;
    Vector3f ViewportToWorldPoint(const Vector3f& point) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    Vector3f ViewportToCameraPoint(const Vector3f& point) const;
    Ray ScreenPointToRay(const Vector2f& point) const;
    Ray ViewportPointToRay(const Vector2f& point) const;
    void CalculateViewportRayVectors(const Rectf& rect, float distance, int eye, Vector3f out[4]) const;
    float CalculateNearPlaneWorldSpaceLength() const;
    float CalculateFarPlaneWorldSpaceLength() const;

    // --- culling geometry ---
    void CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& matrix, float farOffset, float& outFarBase, bool force) const;
    void CalculateFarCullDistances(float out[kNumLayers], float base) const;
    // The smaller of the quality level's shadow distance and the far plane.
    float CalculateShadowDistance() const;

private:
    void SetTargetBuffersImpl(RenderTexture* texture, int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                              RenderTexture* const* textures);
    void MarkProjectionDirty() { m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = m_DirtySkyboxProjectionMatrix = true; }
    bool IsTargetOffscreen() const { return m_TargetTexture.GetInstanceID() != 0 && GetTargetTexture() != nullptr; }
    bool ProjectPoint(const Vector3f& point, Vector3f& out) const;
    bool UnprojectPoint(const Vector3f& screen, Vector3f& out) const;
    Transform& GetCameraTransform() const;
    static void TransformChanged(void* receiver, int messageIndex, MessageData& data);

    // Serialized settings.
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    float m_NearClip;
    float m_FarClip;
    float m_FieldOfView;
    bool m_Orthographic;
    float m_OrthographicSize;
    float m_Depth;
    LayerBitField m_CullingMask;
    int m_RenderingPath;
    PPtr<RenderTexture> m_TargetTexture;
    int m_TargetDisplay;
    int m_TargetEye;
    bool m_HDR;
    bool m_OcclusionCulling;
    float m_StereoConvergence;
    float m_StereoSeparation;
    bool m_StereoMirrorMode;

    // Settings that are not serialized.
    uint32_t m_EventMask;
    int m_OpaqueSortMode;
    int m_TransparencySortMode;
    int m_DepthTextureMode;
    float m_LayerCullDistances[kNumLayers];
    bool m_LayerCullSpherical;
    bool m_ClearStencilAfterLightingPass;
    int m_CameraType;
    int m_ReplacementShader;
    QorvaStr m_ReplacementTag;
    float m_Aspect;

    // Explicit or derived matrices (mutable: the getters refresh the caches).
    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_SkyboxProjectionMatrix;
    mutable Matrix4x4f m_CullingMatrix;
    mutable Matrix4x4f m_StereoViewMatrices[2];
    mutable Matrix4x4f m_StereoProjectionMatrices[2];
    mutable Matrix4x4f m_StereoWorldToClipMatrices[2];
    mutable Matrix4x4f m_WorldToClipMatrix;
    Matrix4x4f m_NonJitteredProjectionMatrix;
    bool m_NonJitteredProjectionMatrixSet;
    bool m_ImplicitWorldToCameraMatrix;
    bool m_ImplicitProjectionMatrix;
    bool m_ImplicitSkyboxProjectionMatrix;
    bool m_ImplicitCullingMatrix;
    bool m_ImplicitStereoViewMatrices;
    bool m_ImplicitStereoProjectionMatrices;
    bool m_ImplicitAspect;
    bool m_ImplicitFieldOfView;
    mutable bool m_DirtyWorldToCameraMatrix;
    mutable bool m_DirtyProjectionMatrix;
    mutable bool m_DirtyWorldToClipMatrix;
    mutable bool m_DirtySkyboxProjectionMatrix;

    // Target buffers.
    RenderSurfaceHandle m_TargetColorBuffer[kMaxCameraTargets];
    int m_TargetColorBufferCount;
    RenderSurfaceHandle m_TargetDepthBuffer;
    RenderTexture* m_TargetBuffersOriginatedFrom[kMaxCameraTargets];

    // Per-frame state.
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    Matrix4x4f m_PreviousViewProjectionMatrix;
    bool m_UsingHDR;
    bool m_IsRendering;
    bool m_IsRenderingStereo;
    bool m_IsCulling;
    RenderTexture* m_CurrentTargetTexture;
    RenderTexture* m_DepthTexture;
    RenderTexture* m_DepthNormalsTexture;

    // Owned objects.
    CommandBufferEventLists* m_RenderEvents;
    RenderLoop* m_RenderLoop;
    ShadowMapCache* m_ShadowCache;
    IntermediateRenderers* m_IntermediateRenderers;
};

// Enters the rendering classes (the camera, the light, the render settings) into the class registry.
void RegisterRenderingClasses();
// Before cameras draw (the player loop's camera step and every on-demand render): the particle
// jobs finish, the light probe proxy volumes update and the queued renderers enter the scene.
void PrepareRenderersForRendering();

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    const int kSimpleEditor = 0x800;
    const int kColorField = 0x200000;
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", kColorField);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", kSimpleEditor);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
}
