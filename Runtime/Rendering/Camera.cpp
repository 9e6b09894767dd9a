/*
 * Holds a camera's lens, viewport and render target settings, keeps the camera filed with the
 * render manager, and drives the two-eye stereo render. Setters that affect the lens store the
 * value and mark the projection dirty, while a moved transform marks the view dirty. The implicit
 * flags tell whether a value such as the aspect is worked out by the camera or was fixed by a
 * caller. SetTargetTexture, SetTargetBuffers and SetTargetBuffersScript all end in
 * SetTargetBuffersImpl, which takes a registered camera out of the manager and adds it again.
 * MainThreadCleanup has to run before the destructor, which frees only the storage the constructor
 * created.
 */
#include "Rendering/Camera.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Input/TimeManager.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingRuntime.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/CullResults.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/GUILayer.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/Lighting/Halo.h"
#include "Rendering/Lighting/LightProbeGroup.h"
#include "Rendering/Lighting/LightProbes.h"
#include "Rendering/Lighting/LightProbeProxyVolume.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Rendering/Lighting/Projector.h"
#include "Rendering/Lighting/Skybox.h"
#include "Rendering/RenderManager.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <cmath>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(Camera, "Camera", false, true)

namespace
{
// Looks an object up by instance ID through a temporary PPtr. SetTargetBuffersScript reads a null
// result as "this buffer belongs to the screen, not to a texture".
template<class T>
T* dynamic_pptr_cast(int instanceID)
{
    PPtr<T> pointer;
    pointer.SetInstanceID(instanceID);
    return pointer.Dereference();
}

// With no graphics device this gives a default handle, so target setup can still run and then
// compares null surfaces.
RenderSurfaceHandle BackBufferColor()
{
    GfxDevice* device = GetGfxDevice();
    return device ? device->GetBackBufferColorSurface() : RenderSurfaceHandle();
}
RenderSurfaceHandle BackBufferDepth()
{
    GfxDevice* device = GetGfxDevice();
    return device ? device->GetBackBufferDepthSurface() : RenderSurfaceHandle();
}
}  // namespace

// The lens and viewport start at zero, which IsValidToRender rejects: a new camera needs Reset or
// loaded values before it can draw. All the implicit and dirty flags start true, so the identity
// matrices set below are only placeholders, not results to rely on.
Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ClearFlags(0), m_NormalizedViewPortRect(0, 0, 0, 0), m_NearClip(0), m_FarClip(0),
      m_FieldOfView(0), m_Orthographic(false), m_OrthographicSize(0), m_Depth(0), m_RenderingPath(0),
      m_TargetDisplay(0), m_TargetEye(3), m_HDR(false), m_OcclusionCulling(true), m_StereoConvergence(10.0f),
      m_StereoSeparation(0.022f), m_StereoMirrorMode(false), m_EventMask(0xFFFFFFFFu), m_OpaqueSortMode(0),
      m_TransparencySortMode(0), m_DepthTextureMode(0), m_LayerCullSpherical(false),
      m_ClearStencilAfterLightingPass(false), m_CameraType(1), m_ReplacementShader(0), m_Aspect(1.0f),
      m_NonJitteredProjectionMatrixSet(false), m_ImplicitWorldToCameraMatrix(true), m_ImplicitProjectionMatrix(true),
      m_ImplicitSkyboxProjectionMatrix(true), m_ImplicitCullingMatrix(true), m_ImplicitStereoViewMatrices(true),
      m_ImplicitStereoProjectionMatrices(true), m_ImplicitAspect(true), m_ImplicitFieldOfView(true),
      m_DirtyWorldToCameraMatrix(true), m_DirtyProjectionMatrix(true), m_DirtyWorldToClipMatrix(true),
      m_DirtySkyboxProjectionMatrix(true), m_TargetColorBufferCount(1), m_Velocity(0, 0, 0), m_LastPosition(0, 0, 0),
      m_UsingHDR(false), m_IsRendering(false), m_IsRenderingStereo(false), m_IsCulling(false)
{
    // All 32 bits set: no layer is masked out until a caller or loaded data narrows the mask.
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    for (float& distance : m_LayerCullDistances)
        distance = 0.0f;
    Matrix4x4f* identities[] = {&m_WorldToCameraMatrix, &m_ProjectionMatrix, &m_SkyboxProjectionMatrix, &m_CullingMatrix,
                                &m_StereoViewMatrices[0], &m_StereoViewMatrices[1], &m_StereoProjectionMatrices[0],
                                &m_StereoProjectionMatrices[1], &m_StereoWorldToClipMatrices[0],
                                &m_StereoWorldToClipMatrices[1], &m_WorldToClipMatrix, &m_NonJitteredProjectionMatrix,
                                &m_PreviousViewProjectionMatrix};
    for (Matrix4x4f* m : identities)
        m->SetIdentity();
    for (int i = 0; i < kMaxCameraTargets; ++i)
        m_TargetBuffersOriginatedFrom[i] = nullptr;

    // The camera owns the event lists, render loop, shadow cache and intermediate renderers
    // created here. Each has its matching release in the destructor, and the memory label used
    // there must agree with the one used here.
    m_RenderEvents = QORVA_NEW(CommandBufferEventLists, kMemRenderer)(kRenderCameraEventCount);
    m_CurrentTargetTexture = nullptr;
    m_DepthTexture = nullptr;
    m_DepthNormalsTexture = nullptr;
    m_RenderLoop = CreateRenderLoop();
    m_ShadowCache = CreateShadowMapCache();
    m_IntermediateRenderers = QORVA_NEW_ALIGNED(IntermediateRenderers, label, 16)();
}

Camera::~Camera()
{
    // The list owns the intermediate renderers drawn for this camera alone: they go with it.
    m_IntermediateRenderers->Clear(0);
    QORVA_DELETE(m_IntermediateRenderers, GetMemoryLabel());
    DeleteRenderLoop(m_RenderLoop);
    DestroyShadowMapCache(m_ShadowCache);
    // Owners drop their references first (MainThreadCleanup); what is left is only storage.
    QORVA_DELETE(m_RenderEvents, kMemRenderer);
}

void Camera::Reset()
{
    Super::Reset();
    m_ClearFlags = kSkybox;
    // Byte colour values scaled to the 0..1 range, for example 49 / 255 is about 0.192. Alpha is
    // zero.
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_NormalizedViewPortRect = Rectf(0, 0, 1, 1);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_FieldOfView = 60.0f;
    m_Orthographic = false;
    m_OrthographicSize = 5.0f;
    m_Depth = 0.0f;
    // -1 is the lowest value CheckConsistency lets through; the others it accepts are 0 to 3.
    m_RenderingPath = -1;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_HDR = false;
    m_OpaqueSortMode = 0;
    m_TransparencySortMode = 0;
    m_Aspect = 1.0f;
    MarkProjectionDirty();
}

void Camera::InitializeClass()
{
    // Registered for the class, not per camera: the handler gets the camera to update as its
    // receiver.
    GameObject::RegisterMessageHandler(kClassIDCamera, kTransformChanged, &Camera::TransformChanged, kMessageParameterInt);
    // Lets data saved under the old name "is ortho graphic" load into the field now called
    // "orthographic".
    RegisterAllowNameConversion("Camera", "is ortho graphic", "orthographic");
}

// Only sets flags, so moving an object many times between renders costs no matrix work. The
// projection does not depend on the transform and stays valid; world-to-clip combines both, so it
// is marked along with the view.
void Camera::TransformChanged(void* receiver, int, MessageData&)
{
    Camera* camera = static_cast<Camera*>(receiver);
    camera->m_DirtyWorldToCameraMatrix = true;
    camera->m_DirtyWorldToClipMatrix = true;
}

// Dereferences the component without a check: the game object must have a Transform.
Transform& Camera::GetCameraTransform() const { return *GetGameObject().QueryComponentTransform(); }

void Camera::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Values changed on a camera already in the manager, without a load from disk, may include its
    // depth. Taking it out and adding it again files it under the new values.
    if ((mode & kDidLoadFromDisk) == 0 && IsAddedToManager())
    {
        GetRenderManager().RemoveCamera(this);
        GetRenderManager().AddCamera(this);
    }
    // Loading writes the fields without going through the setters, so no cached matrix can be
    // trusted to match them.
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = m_DirtySkyboxProjectionMatrix = true;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::AddToManager()
{
    GetRenderManager().AddCamera(this);
    if (m_ImplicitAspect)
        ResetAspect();
    // Starting from the current position keeps the first UpdateVelocity from measuring a jump from
    // wherever the camera was when it was last updated, or from the origin.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0, 0, 0);
    UpdatePreviousViewProjectionMatrix();
}

void Camera::RemoveFromManager()
{
    // Index 0 drops the whole list, so nothing queued for this camera is left over if it is added
    // again later.
    ClearIntermediateRenderers(0);
    GetRenderManager().RemoveCamera(this);
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_RenderingPath < -1)
        m_RenderingPath = -1;
    else if (m_RenderingPath > 3)
        m_RenderingPath = 3;
    // A perspective projection divides by the near distance, so it must be above zero. An
    // orthographic camera may keep a zero or negative near plane.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    // Must follow the near clamp, since it builds on the corrected value. A perspective camera
    // loaded with near 0 and far 0 ends with near 0.01 and far 0.02.
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::MainThreadCleanup()
{
    // The command buffers are let go while the event lists still exist; the destructor later frees
    // only the lists themselves.
    RemoveAllCommandBuffers();
    if (RenderTexture* target = GetTargetTexture())
        target->Release();
    m_RenderEvents->CleanupAll();
    ::CleanupAfterRendering(*m_RenderLoop);
    // The depth textures are temporaries of a render; the pool takes them back with the render loops.
    m_DepthTexture = nullptr;
    m_DepthNormalsTexture = nullptr;
    // With stereo enabled the cached shadow maps are kept here, and the cache goes with
    // DestroyShadowMapCache in the destructor.
    if (!GetStereoEnabled())
        ReleaseAll(*m_ShadowCache);
    // The LOD sources forget this camera's cross-fade state.
    if (CameraLODCleanupFunction lod = GetCameraLODCleanupFunction())
        lod(*this);
    Super::MainThreadCleanup();
}

void Camera::SetLayerCullDistances(const float distances[kNumLayers])
{
    // The parameter is really a pointer, so the size has to come from the member array. The caller
    // must supply kNumLayers floats.
    std::memcpy(m_LayerCullDistances, distances, sizeof(m_LayerCullDistances));
}

// Clears the implicit flag, so the value counts as the caller's own until ResetFieldOfView goes
// back to 60 degrees.
void Camera::SetFov(float fov)
{
    m_FieldOfView = fov;
    m_ImplicitFieldOfView = false;
    MarkProjectionDirty();
}

void Camera::ResetFieldOfView()
{
    m_FieldOfView = 60.0f;
    m_ImplicitFieldOfView = true;
    MarkProjectionDirty();
}

void Camera::SetNear(float nearPlane)
{
    // Stored as given. The limits are applied elsewhere: CheckConsistency clamps the planes, and
    // IsValidToRender refuses a near plane at or beyond the far one.
    m_NearClip = nearPlane;
    MarkProjectionDirty();
}

void Camera::SetFar(float farPlane)
{
    m_FarClip = farPlane;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    MarkProjectionDirty();
}

// Pins the aspect: later changes of viewport, target, eye or display no longer recompute it,
// because each of them calls ResetAspect only while the implicit flag is set.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    MarkProjectionDirty();
    m_ImplicitAspect = false;
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    // An implicit aspect follows the shape of the area drawn to, so a new viewport means working
    // it out again.
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetStereoTargetEye(int eyes)
{
    if (eyes == m_TargetEye)
        return;
    m_TargetEye = eyes;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetTargetDisplay(int display)
{
    m_TargetDisplay = display;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    if (IsActive() && GetEnabled())
    {
        // Goes through the full remove and add, which has side effects beyond the new filing: the
        // intermediate renderers are cleared, and the velocity and last position start afresh. An
        // inactive or disabled camera just stores the depth.
        RemoveFromManager();
        AddToManager();
    }
}

void Camera::SetDepthTextureMode(int mode)
{
    // Motion vectors are built from depth, so asking for them alone is widened rather than
    // refused: a mode holding only the motion vector bit is stored with the depth bit as well,
    // after a warning.
    if ((mode & kDepthTexMotionVectorsBit) != 0 && (mode & kDepthTexDepthBit) == 0)
    {
        DebugStringToFile("Motion vectors require depth texture. Adding this flag to depthTexureMode", 0, "", __LINE__,
                          kLogModeWarning, GetInstanceID());
        mode |= kDepthTexDepthBit;
    }
    m_DepthTextureMode = mode;
}

// Does nothing when the scripting runtime is not loaded or the managed method was not found, so
// rendering code can call it unconditionally. An event other than pre-cull and pre-render selects
// the post-render method.
void Camera::FireManagedCameraEvent(ManagedCameraEvent event)
{
    if (!IsScriptingRuntimeLoaded())
        return;
    const EngineScriptingClasses& classes = GetCommonScriptingClasses();
    const ScriptingMethodMono& method =
        event == kCameraEventPreCull ? classes.fireOnPreCull : (event == kCameraEventPreRender ? classes.fireOnPreRender : classes.fireOnPostRender);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(this));
    invocation.Invoke();
}

void Camera::SetReplacementShaderInstanceID(int shaderInstanceID, const QorvaStr& tag)
{
    // Keeps the instance ID, not a pointer, so the camera does not hold an address that could
    // outlive the shader. ID 0 stands for no replacement.
    m_ReplacementShader = shaderInstanceID;
    m_ReplacementTag = tag;
}

void Camera::SetReplacementShader(Shader* shader, const QorvaStr& tag)
{
    SetReplacementShaderInstanceID(shader ? reinterpret_cast<Object*>(shader)->GetInstanceID() : 0, tag);
}

void Camera::ResetReplacementShader()
{
    m_ReplacementShader = 0;
    m_ReplacementTag.clear();
}

void Camera::GetTemporarySettings(CameraTemporarySettings& settings) const
{
    settings.renderingPath = m_RenderingPath;
    settings.fieldOfView = m_FieldOfView;
    settings.aspect = m_Aspect;
    settings.implicitAspect = m_ImplicitAspect;
    settings.implicitFieldOfView = m_ImplicitFieldOfView;
}

// The counterpart of GetTemporarySettings. It writes the fields directly because SetFov and
// SetAspect would clear the implicit flags, and a camera whose aspect was automatic would come
// back with it pinned.
void Camera::SetTemporarySettings(const CameraTemporarySettings& settings)
{
    m_RenderingPath = settings.renderingPath;
    m_FieldOfView = settings.fieldOfView;
    m_Aspect = settings.aspect;
    m_ImplicitAspect = settings.implicitAspect;
    m_ImplicitFieldOfView = settings.implicitFieldOfView;
    MarkProjectionDirty();
}

// Makes this camera match another, including its object's transform and layer. Most fields are
// copied raw; only the target and the depth need extra work, because the render manager's filing
// depends on them.
void Camera::CopyFrom(const Camera& other)
{
    Transform& transform = GetCameraTransform();
    Transform& otherTransform = other.GetCameraTransform();
    transform.SetLocalScale(otherTransform.GetLocalScale());
    transform.SetPosition(otherTransform.GetPosition());
    Quaternionf rotation = otherTransform.GetRotation();
    // Rescales the rotation to unit length before setting it: (0, 0, 0, 2) becomes (0, 0, 0, 1). A
    // zero quaternion has no direction to keep and is passed on unchanged, which avoids dividing
    // by zero.
    const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w);
    if (length > 0.0f)
        rotation = Quaternionf(rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length);
    transform.SetRotation(rotation);
    GetGameObject().SetLayer(other.GetGameObject().GetLayer());

    m_WorldToCameraMatrix = other.m_WorldToCameraMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_WorldToClipMatrix = other.m_WorldToClipMatrix;
    m_SkyboxProjectionMatrix = other.m_SkyboxProjectionMatrix;
    m_FieldOfView = other.m_FieldOfView;
    for (int eye = 0; eye < 2; ++eye)
    {
        m_StereoViewMatrices[eye] = other.m_StereoViewMatrices[eye];
        m_StereoProjectionMatrices[eye] = other.m_StereoProjectionMatrices[eye];
        m_StereoWorldToClipMatrices[eye] = other.m_StereoWorldToClipMatrices[eye];
    }
    m_CullingMatrix = other.m_CullingMatrix;

    // The target goes through the common setter so that the render manager files this camera
    // again when it moves between the on-screen and off-screen lists.
    RenderTexture* otherTarget = other.GetTargetTexture();
    // The setter runs when the other camera's texture resolves or when it has no texture at all.
    // If it has an ID that finds no texture, passing null would mean ID 0, so the setter is
    // skipped and the ID is copied below.
    if (otherTarget != nullptr || other.m_TargetTexture.GetInstanceID() == 0)
        SetTargetBuffersImpl(otherTarget, other.m_TargetColorBufferCount, other.m_TargetColorBuffer, other.m_TargetDepthBuffer,
                             other.m_TargetBuffersOriginatedFrom);
    m_TargetTexture = other.m_TargetTexture;
    for (int i = 0; i < kMaxCameraTargets; ++i)
    {
        m_TargetColorBuffer[i] = other.m_TargetColorBuffer[i];
        m_TargetBuffersOriginatedFrom[i] = other.m_TargetBuffersOriginatedFrom[i];
    }
    m_TargetColorBufferCount = other.m_TargetColorBufferCount;
    m_TargetDepthBuffer = other.m_TargetDepthBuffer;

    m_TargetDisplay = other.m_TargetDisplay;
    m_TargetEye = other.m_TargetEye;
    m_ReplacementShader = other.m_ReplacementShader;
    m_ReplacementTag = other.m_ReplacementTag;
    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    // Has to be compared before the next line overwrites the old depth.
    const bool depthChanged = m_Depth != other.m_Depth;
    m_Depth = other.m_Depth;
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    m_OrthographicSize = other.m_OrthographicSize;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_RenderingPath = other.m_RenderingPath;
    std::memcpy(m_LayerCullDistances, other.m_LayerCullDistances, sizeof(m_LayerCullDistances));
    // Replaces any aspect that ResetAspect worked out inside the target setter above, so this copy
    // must stay after that call.
    m_Aspect = other.m_Aspect;
    m_OpaqueSortMode = other.m_OpaqueSortMode;
    m_TransparencySortMode = other.m_TransparencySortMode;
    m_DepthTextureMode = other.m_DepthTextureMode;
    // The flags travel with the cached matrices copied earlier. A clean flag beside a matrix from
    // another state would leave a stale matrix in use.
    m_DirtyWorldToCameraMatrix = other.m_DirtyWorldToCameraMatrix;
    m_DirtyProjectionMatrix = other.m_DirtyProjectionMatrix;
    m_DirtyWorldToClipMatrix = other.m_DirtyWorldToClipMatrix;
    m_DirtySkyboxProjectionMatrix = other.m_DirtySkyboxProjectionMatrix;
    m_ImplicitWorldToCameraMatrix = other.m_ImplicitWorldToCameraMatrix;
    m_ImplicitProjectionMatrix = other.m_ImplicitProjectionMatrix;
    m_ImplicitSkyboxProjectionMatrix = other.m_ImplicitSkyboxProjectionMatrix;
    m_ImplicitCullingMatrix = other.m_ImplicitCullingMatrix;
    m_ImplicitStereoViewMatrices = other.m_ImplicitStereoViewMatrices;
    m_ImplicitStereoProjectionMatrices = other.m_ImplicitStereoProjectionMatrices;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_ImplicitFieldOfView = other.m_ImplicitFieldOfView;
    m_Orthographic = other.m_Orthographic;
    m_OcclusionCulling = other.m_OcclusionCulling;
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_HDR = other.m_HDR;
    m_UsingHDR = other.m_UsingHDR;
    m_ClearStencilAfterLightingPass = other.m_ClearStencilAfterLightingPass;
    m_StereoSeparation = other.m_StereoSeparation;
    m_StereoConvergence = other.m_StereoConvergence;
    m_CameraType = other.m_CameraType;
    m_StereoMirrorMode = other.m_StereoMirrorMode;
    // A new depth re-files the camera too, as SetDepth does.
    if (depthChanged && IsAddedToManager())
    {
        // Talks to the manager directly instead of using RemoveFromManager and AddToManager, which
        // would reset the velocity and last position just copied.
        GetRenderManager().RemoveCamera(this);
        GetRenderManager().AddCamera(this);
    }
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    // A null texture means the screen, so the back buffer surfaces are stored explicitly and can
    // be compared like any others.
    RenderSurfaceHandle color = texture ? texture->GetColorSurfaceHandle() : BackBufferColor();
    RenderSurfaceHandle depth = texture ? texture->GetDepthSurfaceHandle() : BackBufferDepth();
    RenderTexture* textures[1] = {texture};
    SetTargetBuffersImpl(texture, 1, &color, depth, textures);
}

void Camera::SetTargetBuffers(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, RenderTexture* const* textures)
{
    // Surfaces set this way have no single target texture. The optional texture array only records
    // where each colour surface came from.
    SetTargetBuffersImpl(nullptr, count, colors, depth, textures);
}

void Camera::SetTargetBuffersImpl(RenderTexture* texture, int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                  RenderTexture* const* textures)
{
    const int textureID = texture ? texture->GetInstanceID() : 0;
    // A repeated texture is recognised by its ID alone. With no texture both IDs are 0, which does
    // not tell the screen from explicit buffers, so the surfaces themselves are compared.
    // Returning early avoids needless re-filing.
    if (textureID == m_TargetTexture.GetInstanceID())
    {
        if (texture != nullptr)
            return;
        bool unchanged = count == m_TargetColorBufferCount && depth.object == m_TargetDepthBuffer.object;
        for (int i = 0; unchanged && i < count; ++i)
            unchanged = colors[i].object == m_TargetColorBuffer[i].object;
        if (unchanged)
            return;
    }
    RenderManager& manager = GetRenderManager();
    // These two describe the state before the change, so they must be read before the fields below
    // are overwritten.
    const bool wasCurrent = manager.GetCurrentCameraID() == GetInstanceID();
    const bool oldOffscreen = GetTargetTexture() != nullptr || m_TargetBuffersOriginatedFrom[0] != nullptr;

    m_TargetTexture.SetInstanceID(textureID);
    // Walks every slot, not just the first count: going from 4 buffers to 1 clears slots 1 to 3,
    // so no old surface or texture stays behind. The texture array may be null, as RenderStereo
    // passes it.
    for (int i = 0; i < kMaxCameraTargets; ++i)
    {
        m_TargetColorBuffer[i] = i < count ? colors[i] : RenderSurfaceHandle();
        m_TargetBuffersOriginatedFrom[i] = i < count && textures ? textures[i] : nullptr;
    }
    m_TargetDepthBuffer = depth;
    m_TargetColorBufferCount = count;
    if (m_ImplicitAspect)
        ResetAspect();

    if (IsAddedToManager())
    {
        manager.RemoveCamera(this);
        manager.AddCamera(this);
        const bool newOffscreen = texture != nullptr || m_TargetBuffersOriginatedFrom[0] != nullptr;
        // A camera that was current is made current again only if it drew off-screen both before
        // and after. When it moves to or from the screen, the manager's own choice stands.
        if (wasCurrent && oldOffscreen && newOffscreen)
            manager.SetCurrentCamera(this);
    }
}

void Camera::SetTargetBuffersScript(int count, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer* depth)
{
    // A count the target arrays cannot hold is refused before anything is read.
    if (count < 1 || count > kMaxCameraTargets)
    {
        ErrorString("Camera.SetTargetBuffers can only accept 1 to 8 color buffers.");
        return;
    }
    RenderSurfaceHandle colorHandles[kMaxCameraTargets];
    RenderTexture* textures[kMaxCameraTargets] = {};
    for (int i = 0; i < count; ++i)
    {
        // A buffer without a surface stands for the back buffer.
        colorHandles[i] = colors[i].surface ? RenderSurfaceHandle(colors[i].surface) : BackBufferColor();
        textures[i] = dynamic_pptr_cast<RenderTexture>(colors[i].renderTextureInstanceID);
    }
    const RenderSurfaceHandle depthHandle = depth->surface ? RenderSurfaceHandle(depth->surface) : BackBufferDepth();
    RenderTexture* depthTexture = dynamic_pptr_cast<RenderTexture>(depth->renderTextureInstanceID);

    // The first colour buffer decides the kind, and all others, depth included, must agree. For
    // example, a texture in slot 0 and a screen buffer in slot 1 is refused, with the old targets
    // left in place.
    const bool firstFromTexture = textures[0] != nullptr;
    for (int i = 1; i < count; ++i)
    {
        if ((textures[i] != nullptr) != firstFromTexture)
        {
            ErrorString("You're trying to mix color buffers from RenderTexture and from screen.");
            return;
        }
    }
    if ((depthTexture != nullptr) != firstFromTexture)
    {
        ErrorString("You're trying to mix color and depth buffers from RenderTexture and from screen.");
        return;
    }
    const RenderSurfaceBase* first = colorHandles[0].object;
    // Compares with the first colour surface: a 512x512 colour with a 512x256 depth fails. If the
    // first surface is null there is no size to compare, so everything passes; if only the other
    // one is null, it fails.
    auto sameSize = [first](const RenderSurfaceBase* surface) {
        if (first == nullptr || surface == nullptr)
            return first == surface || first == nullptr;
        return surface->width == first->width && surface->height == first->height;
    };
    bool sizesMatch = sameSize(depthHandle.object);
    for (int i = 1; sizesMatch && i < count; ++i)
        sizesMatch = sameSize(colorHandles[i].object);
    if (!sizesMatch)
    {
        ErrorString("Camera.SetTargetBuffers can only accept RenderBuffers with same size.");
        return;
    }

    if (m_TargetTexture.GetInstanceID() == 0)
    {
        bool unchanged = count == m_TargetColorBufferCount && depthHandle.object == m_TargetDepthBuffer.object;
        for (int i = 0; unchanged && i < count; ++i)
            unchanged = colorHandles[i].object == m_TargetColorBuffer[i].object;
        if (unchanged)
            return;
    }
    SetTargetBuffersImpl(nullptr, count, colorHandles, depthHandle, textures);
}

void Camera::OnRenderTextureDestroyed(RenderTexture* texture)
{
    // The match is by instance ID, so a camera that draws elsewhere is left alone and logs
    // nothing.
    if (texture == nullptr || texture->GetInstanceID() != m_TargetTexture.GetInstanceID())
        return;
    // Back to the back buffer.
    m_TargetTexture.SetInstanceID(0);
    for (int i = 0; i < kMaxCameraTargets; ++i)
    {
        m_TargetColorBuffer[i] = RenderSurfaceHandle();
        m_TargetBuffersOriginatedFrom[i] = nullptr;
    }
    // Follows the loop that empties every slot, so slot 0 ends up with the back buffer and the
    // rest stay empty.
    m_TargetColorBuffer[0] = BackBufferColor();
    m_TargetDepthBuffer = BackBufferDepth();
    m_TargetColorBufferCount = 1;
    DebugStringToFile("Releasing render texture that is set as Camera.targetTexture!", 0, "", __LINE__, kLogModeError,
                      GetInstanceID());
}

void Camera::OnRenderSurfaceDestroyed(RenderSurfaceHandle surface, RenderTexture* texture)
{
    const bool isTargetTexture = texture != nullptr && texture->GetInstanceID() == m_TargetTexture.GetInstanceID();
    // The null test matters: two unset handles would compare equal, and a camera without a depth
    // surface would react to the loss of a null one.
    bool isOwnSurface = surface.object != nullptr && surface.object == m_TargetDepthBuffer.object;
    for (int i = 0; i < m_TargetColorBufferCount && !isOwnSurface; ++i)
        isOwnSurface = surface.object != nullptr && surface.object == m_TargetColorBuffer[i].object;
    if (!isTargetTexture && !isOwnSurface)
        return;
    m_TargetColorBuffer[0].Reset();
    m_TargetDepthBuffer.Reset();
    m_TargetColorBufferCount = 1;
    // The textures the surfaces came from go too, so that a destroyed texture never becomes the
    // target of a render.
    for (RenderTexture*& origin : m_TargetBuffersOriginatedFrom)
        origin = nullptr;
    // Reports only surfaces that were set as explicit buffers. A lost target texture gets its own
    // message from OnRenderTextureDestroyed.
    if (m_TargetTexture.GetInstanceID() == 0 && isOwnSurface)
        DebugStringToFile("Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!",
                          0, "", __LINE__, kLogModeError, GetInstanceID());
}

void Camera::SetSurfaceUseResolvedBuffer(RenderTexture* texture)
{
    if (texture != nullptr)
        SetSurfaceUseResolvedBuffer(texture->GetColorSurfaceHandle(), texture->GetDepthSurfaceHandle());
}

void Camera::SetSurfaceUseResolvedBuffer(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    GfxDevice* device = GetGfxDevice();
    // Only a multisampled surface has a separate resolved copy: 4 samples go on, 1 sample returns
    // here. The colour surface decides for depth too.
    if (device == nullptr || !color.IsValid() || color.object->samples <= 1)
        return;
    // The surface flag that makes the device read the resolved (single-sample) copy.
    const uint32_t kUseResolvedBuffer = 0x100;
    device->SetSurfaceUseResolvedBuffer(color.object, kUseResolvedBuffer, 0);
    if (depth.IsValid())
        device->SetSurfaceUseResolvedBuffer(depth.object, kUseResolvedBuffer, 0);
}

void Camera::AddCommandBuffer(RenderCameraEventType event, RenderingCommandBuffer* buffer) { m_RenderEvents->Add(event, buffer); }
void Camera::RemoveCommandBuffer(RenderCameraEventType event, RenderingCommandBuffer* buffer) { m_RenderEvents->Remove(event, buffer); }
void Camera::RemoveCommandBuffers(RenderCameraEventType event) { m_RenderEvents->RemoveAllForEvent(event); }
void Camera::RemoveAllCommandBuffers() { m_RenderEvents->RemoveAll(); }
const CommandBufferEventLists::BufferList& Camera::GetCommandBuffers(RenderCameraEventType event) const
{
    return m_RenderEvents->Get(event);
}
int Camera::GetCommandBufferCount() const { return m_RenderEvents->GetTotalCount(); }
void Camera::PrepareRenderEventCB(RenderCameraEventType event, ShaderPassContext& context, RenderNodeQueue& queue)
{
    m_RenderEvents->PrepareEvent(event, context, queue);
}
void Camera::InvokeRenderEventCB(RenderCameraEventType event, ShaderPassContext& context, RenderNodeQueue& queue)
{
    // Preparation has to come before execution. PrepareRenderEventCB does the first half alone,
    // for callers that need to prepare without drawing.
    m_RenderEvents->PrepareEvent(event, context, queue);
    m_RenderEvents->ExecuteEvent(event, context, queue);
}

void Camera::AddImageFilter(const ImageFilter& filter) { m_RenderLoop->imageFilters.AddImageFilter(filter); }
void Camera::RemoveImageFilter(const ImageFilter& filter) { m_RenderLoop->imageFilters.RemoveImageFilter(filter); }

RenderTexture* Camera::GetBuiltinRenderTexture(int type) const
{
    // Types 1 and 2 follow the state of the render, so they are answered live, before the table
    // lookup. Other values are range checked: -1 gives null instead of reading outside the table.
    if (type == 2)
        return m_CurrentTargetTexture;
    if (type == 1)
        return RenderTexture::GetActive(0);
    if (type < 0 || type >= kBuiltinRenderTextureCount)
        return nullptr;
    return m_RenderLoop->builtinRenderTextures[type];
}

void Camera::ClearIntermediateRenderers(size_t fromIndex) { m_IntermediateRenderers->Clear(fromIndex); }

// Distance since the last call times the inverse frame time: 0.5 units in a 0.02 second frame is
// 0.5 * 50 = 25 units per second. It should run once per frame, as a second call finds no movement
// and gives zero. Without a time manager the velocity is zero.
void Camera::UpdateVelocity()
{
    const Vector3f position = GetPosition();
    const TimeManager* time = GetTimeManagerPtr();
    const float invDeltaTime = time ? time->GetInvDeltaTime() : 0.0f;
    m_Velocity = (position - m_LastPosition) * invDeltaTime;
    m_LastPosition = position;
}

bool Camera::IsValidToRender() const
{
    // The normalized viewport must cover part of the target, whatever the target's size.
    const Rectf& r = m_NormalizedViewPortRect;
    // Rejects a rectangle that is empty or wholly outside 0..1. With x = -0.5 and width 0.5 the
    // right edge is exactly 0, so nothing is visible and the camera is skipped.
    if (r.width <= 0.00001f || r.height <= 0.00001f || r.x >= 1.0f || r.x + r.width <= 0.0f || r.y >= 1.0f || r.y + r.height <= 0.0f)
        return false;
    if (m_NearClip >= m_FarClip)
        return false;
    // Size and field of view are tested by magnitude, so negative values pass and only those near
    // zero, which would make the projection degenerate, fail. Only perspective needs a near plane
    // above zero.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f;
}

// Culls once for both eyes or once per eye, then draws both eyes in one pass or one after the
// other. The camera's own matrices are overwritten for each cull and draw, so they are saved first
// and put back at the end.
void Camera::RenderStereo(int renderFlags)
{
    IVRDevice* vr = GetIVRDevice();
    if (vr == nullptr)
        return;
    m_IsRenderingStereo = true;
    MatrixState saved;
    SaveMatrixState(saved);
    // Saved separately because the VR device may change the viewport for each eye.
    const Rectf savedViewport = m_NormalizedViewPortRect;
    int first = 0, end = 0;
    GetStereoEyeRange(first, end);
    const bool singleCull = GetStereoSingleCullEnabled();
    vr->BeginStereoCamera(this, singleCull);

    CullResults results[2];
    CameraCullingParameters parameters = {};
    parameters.camera = this;
    parameters.replacementTag = -1;
    const int occlusion = GetUseOcclusionCulling() ? kCullFlagOcclusionCull : 0;
    if (singleCull)
    {
        Matrix4x4f view, projection;
        float separation = 0.0f;
        // The device supplies one view and projection for a cull that both eyes share, and its
        // result goes in slot 0.
        vr->GetCullingParameters(this, &view, &projection, &separation);
        SetWorldToCameraMatrix(view);
        SetProjectionMatrix(projection);
        parameters.cullFlag = kCullFlagNeedsLighting | kCullFlagStereo | occlusion;
        CustomCull(parameters, results[0]);
    }
    else
    {
        // Each eye is culled like an ordinary single view, so the stereo state is switched off for
        // these culls and back on before drawing.
        m_IsRenderingStereo = false;
        parameters.cullFlag = kCullFlagNeedsLighting | occlusion;
        for (int eye = first; eye < end; ++eye)
        {
            // Each eye's matrices are derived from the camera's own view, not the previous eye's.
            RestoreMatrixState(saved);
            const Matrix4x4f view = GetStereoViewMatrix(eye), projection = GetStereoProjectionMatrix(eye);
            SetWorldToCameraMatrix(view);
            SetProjectionMatrix(projection);
            CustomCull(parameters, results[eye]);
        }
        m_IsRenderingStereo = true;
    }
    // Called once here and not per eye: the second call would find no movement and zero the
    // velocity.
    UpdateVelocity();

    const int kind = GetSinglePassStereo();
    // One pass needs both eyes in the range, a shared cull result and a device mode that supports
    // it. A camera that targets one eye, for example a range of 0 to 1, always takes the loop
    // below.
    if (first == 0 && end == 2 && singleCull && kind != 0)
    {
        vr->BeginEye(this, 0, kind);
        RestoreMatrixState(saved);
        const Matrix4x4f view = GetStereoViewMatrix(0), projection = GetStereoProjectionMatrix(0);
        SetWorldToCameraMatrix(view);
        SetProjectionMatrix(projection);
        // Captured after the eye's matrices are set, so that the parameters describe this eye and
        // not the restored camera view.
        const CameraRenderingParams params = ExtractCameraRenderingParams();
        Render(results[0], GetGlobalPassContextPtr(), &params, renderFlags | kRenderFlagSinglePassStereo);
        vr->EndEye(this, 0);
    }
    else
    {
        for (int eye = first; eye < end; ++eye)
        {
            // The device may set its eye texture as the target and the eye's viewport.
            vr->BeginEye(this, eye, 0);
            RestoreMatrixState(saved);
            const Matrix4x4f view = GetStereoViewMatrix(eye), projection = GetStereoProjectionMatrix(eye);
            SetWorldToCameraMatrix(view);
            SetProjectionMatrix(projection);
            const CameraRenderingParams params = ExtractCameraRenderingParams();
            Render(singleCull ? results[0] : results[eye], GetGlobalPassContextPtr(), &params, renderFlags);
            // Shadows collected in screen space belong to this eye's view: the next eye makes its own.
            ReleaseAll(*m_ShadowCache);
            vr->EndEye(this, eye);
        }
    }

    // Waits until every eye is drawn, since each eye's render may use the same intermediate
    // renderers.
    ClearIntermediateRenderers(0);
    const RenderSurfaceHandle color = BackBufferColor();
    // Puts the camera back on the screen in case the device pointed it at an eye texture. The
    // current target is then refreshed before ApplyRenderTexture is called.
    SetTargetBuffersImpl(nullptr, 1, &color, BackBufferDepth(), nullptr);
    vr->EndStereoCamera(this);
    m_CurrentTargetTexture = GetTargetTexture();
    ApplyRenderTexture();
    ReleaseAll(*m_ShadowCache);
    // The viewport goes back before the matrices: its setter can recompute an implicit aspect, and
    // the saved matrix state should have the last word.
    SetNormalizedViewportRect(savedViewport);
    RestoreMatrixState(saved);
    m_IsRenderingStereo = false;
}

namespace
{
void RegisterCameraClass()
{
    Camera::RegisterClassA();
    RegisterTransferRedirects<Camera>();
}
}  // namespace

// Registers the camera and the other rendering classes. The camera's InitializeClass is handed
// over as a callback, not called here, so its message handler and name conversion are set up when
// the class system runs it.
void RegisterRenderingClasses()
{
    RegisterInitializeClassCallback(kClassIDCamera, RegisterCameraClass, Camera::InitializeClass, nullptr, nullptr);
    RegisterLightClass();
    RegisterRenderSettingsClass();
    RegisterLightmapSettingsClass();
    RegisterSkyboxClass();
    RegisterHaloClasses();
    RegisterFlareClasses();
    RegisterProjectorClass();
    RegisterLightProbesClass();
    RegisterLightProbeGroupClass();
    RegisterReflectionProbeClass();
    RegisterLightProbeProxyVolumeClass();
    RegisterGraphicsSettingsClass();
    RegisterGUILayerClasses();
}
