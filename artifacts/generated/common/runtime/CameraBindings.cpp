// Internal calls of QorvaEngine.Camera. Most forward to one member of the camera; the plain settings
// are read and written directly (no dirty flag, no matrix rebuilt); the static queries walk the
// render manager's lists; the command-buffer calls check their buffer before the receiver; the
// mouse raycasts answer null while no physics module is present.

#include "GraphicsBindingSupport.h"

#include "Foundation/Log/Log.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/CullResults.h"
#include "Rendering/RenderManager.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Textures/RenderTexture.h"

#include <cmath>
#include <vector>

namespace
{
// Raises for a null, unbound or destroyed camera, so the one-line bindings below need no check of
// their own. Where a binding tests another argument first, the place of this call decides which
// error a script sees.
Camera& CameraOf(MonoObject* self) { return ReceiverOf<Camera>(self); }

// A command-buffer event outside the camera's 23 is refused before it reaches the lists.
RenderCameraEventType CameraEventOf(int32_t event)
{
    // Both ends are tested because the event arrives as a signed integer from script: -1 and 23
    // are refused, 0 and 22 pass.
    if (event < 0 || event >= kRenderCameraEventCount)
        Scripting::RaiseArgumentException("Invalid camera event %d: the events are 0 to %d", event, kRenderCameraEventCount - 1);
    // The cast relies on the raise above not returning, so the value is a real event by now.
    return static_cast<RenderCameraEventType>(event);
}

// A stereo eye outside left (0) and right (1) is refused.
StereoscopicEye CameraEyeOf(int32_t eye)
{
    // Compared with the two named eyes and not as a range, so a further enumerator would stay
    // refused until it is added here.
    if (eye != kStereoscopicEyeLeft && eye != kStereoscopicEyeRight)
        Scripting::RaiseArgumentException("Invalid stereoscopic eye %d: the eyes are 0 (left) and 1 (right)", eye);
    return static_cast<StereoscopicEye>(eye);
}

// Counts list entries without resolving them, so a reference to a destroyed camera is included.
// That keeps the number equal to the slots FillCameras writes.
int CameraCount()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? static_cast<int>(manager->GetOnscreenCameras().size() + manager->GetOffscreenCameras().size()) : 0;
}

// The on-screen cameras, then the off-screen ones, each in depth order, into a managed array from
// index 0; a reference that no longer resolves gives null. Returns the number written.
int FillCameras(MonoArray* array)
{
    // The array's length is not checked here: the caller must supply at least CameraCount() slots.
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return 0;
    // One index runs on through both lists: two on-screen cameras and one off-screen camera take
    // slots 0, 1 and 2, and the result is 3.
    int index = 0;
    for (const RenderManager::CameraContainer* list : {&manager->GetOnscreenCameras(), &manager->GetOffscreenCameras()})
        for (const PPtr<Camera>& camera : *list)
            GfxArraySetPointer(array, size_t(index++), WrapperOf(camera.Dereference()));
    return index;
}

// Renders the camera now, outside the frame's camera walk (Camera::StandaloneRender).
void CameraStandaloneRender(Camera& camera, int flags, Shader* replacement, const QorvaStr& tag)
{
    // An empty tag is passed as -1, meaning that no tag was given, and is never looked up as a tag
    // name.
    camera.StandaloneRender(flags, replacement, tag.empty() ? -1 : GetShaderTagID(tag.c_str()));
}

// Zero gives 0 and not 1, which the oblique matrix below relies on: a clip plane with no x or y
// tilt then picks the middle of that axis instead of a corner.
float ObliqueSign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
}  // namespace

extern "C" {
float Camera_get_fieldOfView(MonoObject* self) { return CameraOf(self).GetFov(); }
void Camera_set_fieldOfView(MonoObject* self, float value) { CameraOf(self).SetFov(value); }
float Camera_get_nearClipPlane(MonoObject* self) { return CameraOf(self).GetNear(); }
void Camera_set_nearClipPlane(MonoObject* self, float value) { CameraOf(self).SetNear(value); }
float Camera_get_farClipPlane(MonoObject* self) { return CameraOf(self).GetFar(); }
void Camera_set_farClipPlane(MonoObject* self, float value) { CameraOf(self).SetFar(value); }
int32_t Camera_get_renderingPath(MonoObject* self) { return CameraOf(self).GetRenderingPath(); }
void Camera_set_renderingPath(MonoObject* self, int32_t value) { CameraOf(self).SetRenderingPath(value); }
// This is the path worked out for the camera, while renderingPath returns the setting itself, so
// the two can differ.
int32_t Camera_get_actualRenderingPath(MonoObject* self) { return CameraOf(self).CalculateRenderingPath(); }
// Reads the calculated answer and not the flag that the setter stores, so a script need not read
// back what it wrote.
uint8_t Camera_get_hdr(MonoObject* self) { return CameraOf(self).CalculateUsingHDR(); }
void Camera_set_hdr(MonoObject* self, uint8_t value) { CameraOf(self).SetHDR(value != 0); }

MonoArray* Camera_GetHDRWarnings(MonoObject* self)
{
    // Held in a local vector, so the texts stay valid while the managed array and strings are
    // allocated.
    const std::vector<QorvaStr> warnings = CameraOf(self).GetHDRWarnings();
    // A camera without warnings gives an array of length zero, not null.
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), warnings.size());
    for (size_t i = 0; i < warnings.size(); ++i)
        GfxArraySetPointer(array, i, reinterpret_cast<MonoObject*>(scripting_string_new(warnings[i].c_str())));
    return array;
}

float Camera_get_orthographicSize(MonoObject* self) { return CameraOf(self).GetOrthographicSize(); }
void Camera_set_orthographicSize(MonoObject* self, float value) { CameraOf(self).SetOrthographicSize(value); }
uint8_t Camera_get_orthographic(MonoObject* self) { return CameraOf(self).GetOrthographic(); }
void Camera_set_orthographic(MonoObject* self, uint8_t value) { CameraOf(self).SetOrthographic(value != 0); }
int32_t Camera_get_opaqueSortMode(MonoObject* self) { return CameraOf(self).GetOpaqueSortMode(); }
void Camera_set_opaqueSortMode(MonoObject* self, int32_t value) { CameraOf(self).SetOpaqueSortMode(value); }
int32_t Camera_get_transparencySortMode(MonoObject* self) { return CameraOf(self).GetTransparencySortMode(); }
void Camera_set_transparencySortMode(MonoObject* self, int32_t value) { CameraOf(self).SetTransparencySortMode(value); }
float Camera_get_depth(MonoObject* self) { return CameraOf(self).GetDepth(); }
void Camera_set_depth(MonoObject* self, float value) { CameraOf(self).SetDepth(value); }
float Camera_get_aspect(MonoObject* self) { return CameraOf(self).GetAspect(); }
void Camera_set_aspect(MonoObject* self, float value) { CameraOf(self).SetAspect(value); }
// Masks cross to script as signed integers with the same bits: a mask of all 32 layers reads as
// -1, and writing -1 sets all 32 again.
int32_t Camera_get_cullingMask(MonoObject* self) { return static_cast<int32_t>(CameraOf(self).GetCullingMask()); }
void Camera_set_cullingMask(MonoObject* self, int32_t value) { CameraOf(self).SetCullingMask(static_cast<uint32_t>(value)); }
// A constant that needs no camera: 31 is the highest layer index a 32-bit culling mask can hold.
int32_t Camera_get_PreviewCullingLayer() { return 31; }
int32_t Camera_get_eventMask(MonoObject* self) { return static_cast<int32_t>(CameraOf(self).GetEventMask()); }
void Camera_set_eventMask(MonoObject* self, int32_t value) { CameraOf(self).SetEventMask(static_cast<uint32_t>(value)); }
// Structures travel through a pointer supplied by the managed side. The receiver is resolved
// before the store, so a failing receiver leaves the caller's value untouched.
void Camera_INTERNAL_get_backgroundColor(MonoObject* self, ColorRGBAf* value) { *value = CameraOf(self).GetBackgroundColor(); }
void Camera_INTERNAL_set_backgroundColor(MonoObject* self, ColorRGBAf* value) { CameraOf(self).SetBackgroundColor(*value); }
void Camera_INTERNAL_get_rect(MonoObject* self, Rectf* value) { *value = CameraOf(self).GetNormalizedViewportRect(); }
void Camera_INTERNAL_set_rect(MonoObject* self, Rectf* value) { CameraOf(self).SetNormalizedViewportRect(*value); }
void Camera_INTERNAL_get_pixelRect(MonoObject* self, Rectf* value) { *value = CameraOf(self).GetCameraRect(true); }
void Camera_INTERNAL_set_pixelRect(MonoObject* self, Rectf* value) { CameraOf(self).SetScreenViewportRect(*value); }
MonoObject* Camera_get_targetTexture(MonoObject* self) { return WrapperOf(CameraOf(self).GetTargetTexture()); }
// A null reference and a destroyed texture both arrive as a null pointer, so either one sets the
// camera to no target texture.
void Camera_set_targetTexture(MonoObject* self, MonoObject* value) { CameraOf(self).SetTargetTexture(NativeArgumentOf<RenderTexture>(value)); }

void Camera_SetTargetBuffersImpl(MonoObject* self, ScriptingRenderBuffer* color, ScriptingRenderBuffer* depth)
{
    // Shares the entry point of the multiple-target call below: the single colour buffer is
    // treated as an array of one.
    CameraOf(self).SetTargetBuffersScript(1, color, depth);
}

// Between one and eight colour buffers, checked before the receiver.
void Camera_SetTargetBuffersMRTImpl(MonoObject* self, MonoArray* colors, ScriptingRenderBuffer* depth)
{
    // A null array counts as zero, so it ends in the same logged error as an empty one.
    const int64_t count = scripting_array_length_or_zero(colors);
    if (count <= 0 || count > kMaxCameraTargets)
    {
        // Logged and not raised: the script carries on and the camera keeps the targets it had.
        ErrorString("Invalid color buffer count for SetTargetBuffers");
        return;
    }
    // The elements lie next to each other, so the address of the first serves as a plain native
    // array. The count check above guarantees that element 0 exists.
    const auto* buffers = static_cast<const ScriptingRenderBuffer*>(scripting_array_element_address(colors, 0, sizeof(ScriptingRenderBuffer)));
    // The count goes along with the pointer because the native side has no other way to know how
    // many buffers follow.
    CameraOf(self).SetTargetBuffersScript(static_cast<int>(count), buffers, depth);
}

int32_t Camera_get_pixelWidth(MonoObject* self) { return CameraOf(self).GetScreenViewportRectInt().width; }
int32_t Camera_get_pixelHeight(MonoObject* self) { return CameraOf(self).GetScreenViewportRectInt().height; }
void Camera_INTERNAL_get_cameraToWorldMatrix(MonoObject* self, Matrix4x4f* value) { *value = CameraOf(self).GetCameraToWorldMatrix(); }
void Camera_INTERNAL_get_worldToCameraMatrix(MonoObject* self, Matrix4x4f* value) { *value = CameraOf(self).GetWorldToCameraMatrix(); }
void Camera_INTERNAL_set_worldToCameraMatrix(MonoObject* self, Matrix4x4f* value) { CameraOf(self).SetWorldToCameraMatrix(*value); }
void Camera_INTERNAL_CALL_ResetWorldToCameraMatrix(MonoObject* self) { CameraOf(self).ResetWorldToCameraMatrix(); }
void Camera_INTERNAL_get_projectionMatrix(MonoObject* self, Matrix4x4f* value) { *value = CameraOf(self).GetProjectionMatrix(); }
void Camera_INTERNAL_set_projectionMatrix(MonoObject* self, Matrix4x4f* value) { CameraOf(self).SetProjectionMatrix(*value); }

void Camera_INTERNAL_get_nonJitteredProjectionMatrix(MonoObject* self, Matrix4x4f* value)
{
    *value = CameraOf(self).GetNonJitteredProjectionMatrix();
}

void Camera_INTERNAL_set_nonJitteredProjectionMatrix(MonoObject* self, Matrix4x4f* value)
{
    CameraOf(self).SetNonJitteredProjectionMatrix(*value);
}

void Camera_INTERNAL_CALL_ResetProjectionMatrix(MonoObject* self) { CameraOf(self).ResetProjectionMatrix(); }
void Camera_INTERNAL_CALL_ResetAspect(MonoObject* self) { CameraOf(self).ResetAspect(); }
void Camera_INTERNAL_CALL_ResetFieldOfView(MonoObject* self) { CameraOf(self).ResetFieldOfView(); }
void Camera_INTERNAL_get_velocity(MonoObject* self, Vector3f* value) { *value = CameraOf(self).GetVelocity(); }
int32_t Camera_get_clearFlags(MonoObject* self) { return CameraOf(self).GetClearFlags(); }
void Camera_set_clearFlags(MonoObject* self, int32_t value) { CameraOf(self).SetClearFlags(value); }
uint8_t Camera_get_stereoEnabled(MonoObject* self) { return CameraOf(self).GetStereoEnabled(); }
float Camera_get_stereoSeparation(MonoObject* self) { return CameraOf(self).GetStereoSeparation(); }
void Camera_set_stereoSeparation(MonoObject* self, float value) { CameraOf(self).SetStereoSeparation(value); }
float Camera_get_stereoConvergence(MonoObject* self) { return CameraOf(self).GetStereoConvergence(); }
void Camera_set_stereoConvergence(MonoObject* self, float value) { CameraOf(self).SetStereoConvergence(value); }
int32_t Camera_get_cameraType(MonoObject* self) { return CameraOf(self).GetCameraType(); }
void Camera_set_cameraType(MonoObject* self, int32_t value) { CameraOf(self).SetCameraType(value); }
uint8_t Camera_get_stereoMirrorMode(MonoObject* self) { return CameraOf(self).GetStereoMirrorMode(); }
void Camera_set_stereoMirrorMode(MonoObject* self, uint8_t value) { CameraOf(self).SetStereoMirrorMode(value != 0); }
int32_t Camera_get_stereoTargetEye(MonoObject* self) { return CameraOf(self).GetStereoTargetEye(); }
void Camera_set_stereoTargetEye(MonoObject* self, int32_t value) { CameraOf(self).SetStereoTargetEye(value); }

void Camera_INTERNAL_CALL_GetStereoViewMatrix(MonoObject* self, int32_t eye, Matrix4x4f* value)
{
    // Checked in a statement of its own so that a bad eye is reported before a bad receiver.
    // Folded into the call below, the receiver would be resolved first.
    const StereoscopicEye e = CameraEyeOf(eye);
    *value = CameraOf(self).GetStereoViewMatrix(e);
}

void Camera_INTERNAL_CALL_SetStereoViewMatrix(MonoObject* self, int32_t eye, Matrix4x4f* matrix)
{
    // The same order as the getter: the eye, then the receiver, and only then is the matrix read.
    const StereoscopicEye e = CameraEyeOf(eye);
    CameraOf(self).SetStereoViewMatrix(e, *matrix);
}

void Camera_ResetStereoViewMatrices(MonoObject* self) { CameraOf(self).ResetStereoViewMatrices(); }

void Camera_INTERNAL_CALL_GetStereoProjectionMatrix(MonoObject* self, int32_t eye, Matrix4x4f* value)
{
    // An invalid eye raises here, before anything is written to the caller's matrix.
    const StereoscopicEye e = CameraEyeOf(eye);
    *value = CameraOf(self).GetStereoProjectionMatrix(e);
}

void Camera_INTERNAL_CALL_SetStereoProjectionMatrix(MonoObject* self, int32_t eye, Matrix4x4f* matrix)
{
    // Refuses the eye before the camera is touched, so a failed call changes no projection.
    const StereoscopicEye e = CameraEyeOf(eye);
    CameraOf(self).SetStereoProjectionMatrix(e, *matrix);
}

void Camera_ResetStereoProjectionMatrices(MonoObject* self) { CameraOf(self).ResetStereoProjectionMatrices(); }
int32_t Camera_get_targetDisplay(MonoObject* self) { return CameraOf(self).GetTargetDisplay(); }
void Camera_set_targetDisplay(MonoObject* self, int32_t value) { CameraOf(self).SetTargetDisplay(value); }
void Camera_INTERNAL_CALL_WorldToScreenPoint(MonoObject* self, Vector3f* p, Vector3f* value) { *value = CameraOf(self).WorldToScreenPoint(*p); }
void Camera_INTERNAL_CALL_WorldToViewportPoint(MonoObject* self, Vector3f* p, Vector3f* value) { *value = CameraOf(self).WorldToViewportPoint(*p); }
void Camera_INTERNAL_CALL_ViewportToWorldPoint(MonoObject* self, Vector3f* p, Vector3f* value) { *value = CameraOf(self).ViewportToWorldPoint(*p); }
void Camera_INTERNAL_CALL_ScreenToWorldPoint(MonoObject* self, Vector3f* p, Vector3f* value) { *value = CameraOf(self).ScreenToWorldPoint(*p); }
void Camera_INTERNAL_CALL_ScreenToViewportPoint(MonoObject* self, Vector3f* p, Vector3f* value) { *value = CameraOf(self).ScreenToViewportPoint(*p); }
void Camera_INTERNAL_CALL_ViewportToScreenPoint(MonoObject* self, Vector3f* p, Vector3f* value) { *value = CameraOf(self).ViewportToScreenPoint(*p); }

// The rays start from the point's x and y; its z takes no part.
void Camera_INTERNAL_CALL_ViewportPointToRay(MonoObject* self, Vector3f* p, Ray* value)
{
    *value = CameraOf(self).ViewportPointToRay(Vector2f(p->x, p->y));
}

// As with the viewport ray, x and y are copied into a two-component point, so scripts may pass any
// z.
void Camera_INTERNAL_CALL_ScreenPointToRay(MonoObject* self, Vector3f* p, Ray* value)
{
    *value = CameraOf(self).ScreenPointToRay(Vector2f(p->x, p->y));
}

// With no main camera found the wrapper helper turns the null pointer into a null reference, so
// scripts get null and no exception.
MonoObject* Camera_get_main() { return WrapperOf(FindMainCamera()); }

MonoObject* Camera_get_current()
{
    // Null comes back in two cases: there is no render manager, or the manager has no current
    // camera.
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? WrapperOf(manager->GetCurrentCamera()) : nullptr;
}

MonoArray* Camera_get_allCameras()
{
    // Sized by the same two lists that FillCameras walks next, so the fill fits exactly; the lists
    // must not change between the two calls. Without a render manager the array has length zero.
    MonoArray* array = scripting_array_new(GetCommonScriptingClasses().camera, sizeof(void*), size_t(CameraCount()));
    FillCameras(array);
    return array;
}

int32_t Camera_get_allCamerasCount() { return CameraCount(); }

// Fills an array the script owns, which avoids allocating one per call as allCameras does. The
// result is the number of slots taken from the camera lists.
int32_t Camera_GetAllCameras(MonoArray* cameras)
{
    // Must come first, since the length is read from the array on the next line.
    Scripting::RaiseIfNull(cameras);
    const int64_t length = scripting_array_length(cameras);
    // A short array is refused before anything is written, so it is never left half filled. A
    // longer one is fine.
    if (length < CameraCount())
        Scripting::RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get the needed size.");
    const int written = FillCameras(cameras);
    // Clears the slots left over, so cameras from an earlier call do not linger or stay
    // referenced. With five slots and three cameras, slots 3 and 4 become null and the result is
    // 3.
    for (int64_t i = written; i < length; ++i)
        GfxArraySetPointer(cameras, size_t(i), nullptr);
    return written;
}

// No replacement shader and an empty tag, which CameraStandaloneRender passes on as -1.
void Camera_Render(MonoObject* self) { CameraStandaloneRender(CameraOf(self), Camera::kRenderFlagSetRenderTarget, nullptr, QorvaStr()); }

void Camera_RenderWithShader(MonoObject* self, MonoObject* shader, MonoString* replacementTag)
{
    const QorvaStr tag = Utf8Of(replacementTag);
    // A null or destroyed shader arrives as a null pointer; with an empty tag as well, the call is
    // the same as Camera_Render.
    CameraStandaloneRender(CameraOf(self), Camera::kRenderFlagSetRenderTarget, NativeArgumentOf<Shader>(shader), tag);
}

void Camera_SetReplacementShader(MonoObject* self, MonoObject* shader, MonoString* replacementTag)
{
    const QorvaStr tag = Utf8Of(replacementTag);
    // The tag is handed over as text here, whereas RenderWithShader has it turned into an id
    // first, with -1 for an empty one.
    CameraOf(self).SetReplacementShader(NativeArgumentOf<Shader>(shader), tag);
}

void Camera_INTERNAL_CALL_ResetReplacementShader(MonoObject* self) { CameraOf(self).ResetReplacementShader(); }
uint8_t Camera_get_useOcclusionCulling(MonoObject* self) { return CameraOf(self).GetUseOcclusionCulling(); }
void Camera_set_useOcclusionCulling(MonoObject* self, uint8_t value) { CameraOf(self).SetUseOcclusionCulling(value != 0); }
void Camera_INTERNAL_get_cullingMatrix(MonoObject* self, Matrix4x4f* value) { *value = CameraOf(self).GetCullingMatrix(); }
void Camera_INTERNAL_set_cullingMatrix(MonoObject* self, Matrix4x4f* value) { CameraOf(self).SetCullingMatrix(*value); }
void Camera_INTERNAL_CALL_ResetCullingMatrix(MonoObject* self) { CameraOf(self).ResetCullingMatrix(); }

void Camera_RenderDontRestore(MonoObject* self)
{
    // Differs from Camera_Render by one flag, which asks the renderer to leave its state as the
    // camera set it.
    CameraStandaloneRender(CameraOf(self), Camera::kRenderFlagSetRenderTarget | Camera::kRenderFlagDontRestoreState, nullptr, QorvaStr());
}

// Renders every face in the mask into a Cubemap or a cube render texture. A null or destroyed
// texture logs "Cubemap must not be null" and answers false before the receiver is looked at.
uint8_t Camera_Internal_RenderToCubemapTexture(MonoObject* self, MonoObject* cubemap, int32_t faceMask)
{
    // Looked up as the base type Texture, so one body can serve both the cubemap and the
    // render-texture entry points.
    Texture* texture = NativeArgumentOf<Texture>(cubemap);
    if (texture == nullptr)
    {
        ErrorString("Cubemap must not be null");
        return 0;
    }
    // The receiver is resolved only now, so a bad camera together with a null texture logs the
    // texture error and raises nothing.
    return CameraOf(self).StandaloneRenderToCubemap(texture, faceMask, nullptr, nullptr) ? 1 : 0;
}

uint8_t Camera_Internal_RenderToCubemapRT(MonoObject* self, MonoObject* cubemap, int32_t faceMask)
{
    return Camera_Internal_RenderToCubemapTexture(self, cubemap, faceMask);
}

// A camera becomes the current one and sets up its rendering; none clears the current camera and
// makes the back buffer active.
void Camera_SetupCurrent(MonoObject* current)
{
    // A destroyed camera also gives null here and is therefore handled as no camera at all.
    Camera* camera = NativeArgumentOf<Camera>(current);
    RenderManager* manager = GetRenderManagerPtr();
    if (camera == nullptr)
    {
        if (manager != nullptr)
            manager->SetCurrentCamera(nullptr);
        // Runs even without a render manager: the back buffer becomes active in either case.
        RenderTexture::SetBackbufferActive();
        return;
    }
    // Made current before the setup, so anything that asks the manager for the current camera
    // during SetupRender finds this one.
    if (manager != nullptr)
        manager->SetCurrentCamera(camera);
    // The parameters are taken from the camera at this moment. Nothing here puts the previous
    // current camera back; this one stays current after the call returns.
    camera->SetupRender(GetDefaultPassContext(), camera->ExtractCameraRenderingParams(),
                        Camera::kRenderFlagStandalone | Camera::kRenderFlagSetRenderTarget);
}

MonoArray* Camera_get_layerCullDistances(MonoObject* self)
{
    // Points at the camera's own values, one per layer, and the loop reads kNumLayers of them.
    const float* distances = CameraOf(self).GetLayerCullDistances();
    // Scripts receive a copy: changing an element does nothing to the camera until the whole array
    // is assigned back.
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().single, sizeof(float), kNumLayers);
    for (int i = 0; i < kNumLayers; ++i)
        *static_cast<float*>(scripting_array_element_address(array, size_t(i), sizeof(float))) = distances[i];
    return array;
}

// The array is checked (null, then its length) before the receiver.
void Camera_set_layerCullDistances(MonoObject* self, MonoArray* value)
{
    Scripting::RaiseIfNull(value);
    // The setter below gets a bare pointer with no length, so the count must be exact: 31 floats
    // would make it read past the end, and 33 are refused as well.
    if (scripting_array_length(value) != kNumLayers)
        Scripting::RaiseEngineException(" Array needs to contain exactly 32 floats for layerCullDistances.");
    CameraOf(self).SetLayerCullDistances(static_cast<const float*>(scripting_array_element_address(value, 0, sizeof(float))));
}

uint8_t Camera_get_layerCullSpherical(MonoObject* self) { return CameraOf(self).GetLayerCullSpherical(); }
void Camera_set_layerCullSpherical(MonoObject* self, uint8_t value) { CameraOf(self).SetLayerCullSpherical(value != 0); }

void Camera_CopyFrom(MonoObject* self, MonoObject* other)
{
    // A null or destroyed source is reported before the receiver is looked up, and the receiver
    // keeps its settings.
    Camera* source = NativeArgumentOf<Camera>(other);
    if (source == nullptr)
    {
        ErrorString("Camera to copy from must not be null");
        return;
    }
    CameraOf(self).CopyFrom(*source);
}

int32_t Camera_get_depthTextureMode(MonoObject* self) { return CameraOf(self).GetDepthTextureMode(); }
void Camera_set_depthTextureMode(MonoObject* self, int32_t value) { CameraOf(self).SetDepthTextureMode(value); }
uint8_t Camera_get_clearStencilAfterLightingPass(MonoObject* self) { return CameraOf(self).GetClearStencilAfterLightingPass(); }
void Camera_set_clearStencilAfterLightingPass(MonoObject* self, uint8_t value) { CameraOf(self).SetClearStencilAfterLightingPass(value != 0); }

// The buffer (a handle object) is checked first, then the event, then the receiver.
void Camera_AddCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    // Kept as three statements because their order decides which error a script sees. With the
    // event check moved into the last call, the receiver would be resolved before the event.
    RenderingCommandBuffer& native = GfxBindingHandles::Ref<RenderingCommandBuffer>(buffer);
    const RenderCameraEventType e = CameraEventOf(event);
    CameraOf(self).AddCommandBuffer(e, &native);
}

void Camera_RemoveCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    RenderingCommandBuffer& native = GfxBindingHandles::Ref<RenderingCommandBuffer>(buffer);
    // An event out of range raises here too; removal does not quietly ignore it.
    const RenderCameraEventType e = CameraEventOf(event);
    // The buffer is identified by its native address, so a different managed object that holds the
    // same native buffer, such as one from GetCommandBuffers, removes it just as well.
    CameraOf(self).RemoveCommandBuffer(e, &native);
}

void Camera_RemoveCommandBuffers(MonoObject* self, int32_t event)
{
    // Tested before the receiver, as in the other command-buffer calls that take an event.
    const RenderCameraEventType e = CameraEventOf(event);
    CameraOf(self).RemoveCommandBuffers(e);
}

void Camera_RemoveAllCommandBuffers(MonoObject* self) { CameraOf(self).RemoveAllCommandBuffers(); }

// New managed command buffers, each holding one more reference of its native buffer.
MonoArray* Camera_GetCommandBuffers(MonoObject* self, int32_t event)
{
    const RenderCameraEventType e = CameraEventOf(event);
    return ScriptingArrayOfCommandBuffers(CameraOf(self).GetCommandBuffers(e));
}

int32_t Camera_get_commandBufferCount(MonoObject* self) { return CameraOf(self).GetCommandBufferCount(); }

// Mouse-event raycasts through the physics module's interface (null without it): the game object of
// the hit collider's body, else of the collider. The mask is the camera's culling and event masks
// without layer 2; the fourth argument is not read.
MonoObject* Camera_INTERNAL_CALL_RaycastTry(MonoObject* self, Ray* ray, float distance, int32_t, int32_t triggerInteraction)
{
    // Fetched on every call, so a missing module simply means that nothing is hit.
    IRaycast* raycast = GetRaycastInterface();
    // Zero, negative and vanishingly small distances hit nothing. This return and the next come
    // before the receiver lookup, so a bad camera raises nothing in these cases.
    if (raycast == nullptr || distance < 1.1920929e-7f)
        return nullptr;
    const Vector3f d = ray->direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negated comparison so that a NaN length is turned away too; a plain "less than"
    // test would let it through to the division.
    if (!(length > 1e-5f))
        return nullptr;
    // Scaled to unit length so that the distance is measured along the ray whatever the
    // direction's size: (0, 0, 2) has length 2 and becomes (0, 0, 1).
    const Ray unit(ray->origin, d * (1.0f / length));
    Camera& camera = CameraOf(self);
    // A layer must be in both masks to be hit. With every layer culled in and an event mask of 7
    // (layers 0, 1 and 2), the result is 3, as bit 2 is cleared.
    const int mask = (int)(camera.GetCullingMask() & camera.GetEventMask() & ~(1u << 2));
    // Filled in by the raycast and read only after it reports a hit.
    RaycastHit hit;
    if (!raycast->Raycast(unit, distance, mask, triggerInteraction, hit))
        return nullptr;
    // A hit may still have no game object to name, and then the answer is null as for a miss.
    GameObject* go = raycast->GetHitGameObject(hit);
    return go != nullptr ? Scripting::ScriptingWrapperFor(go) : nullptr;
}
// Answers null for every ray without reading its arguments, so even a null receiver raises
// nothing.
MonoObject* Camera_INTERNAL_CALL_RaycastTry2D(MonoObject*, Ray*, float, int32_t) { return nullptr; }

// The projection with its near plane moved onto the camera-space clip plane c: the third row becomes
// c × 2 / (c · q) minus the fourth row, where q is the inverse projection of (sgn c.x, sgn c.y, 1, 1).
void Camera_INTERNAL_CALL_CalculateObliqueMatrix(MonoObject* self, Vector4f* clipPlane, Matrix4x4f* value)
{
    // Taken as a copy: the camera's own projection is not changed, and a script must assign the
    // result itself to use it.
    const Matrix4x4f projection = CameraOf(self).GetProjectionMatrix();
    Matrix4x4f inverse;
    Matrix4x4f::Invert_Full(projection, inverse);
    // A point on the clip-space plane z = w, on the side towards which the clip plane leans. The
    // new matrix is built to keep this point at the far depth.
    const float corner[4] = {ObliqueSign(clipPlane->x), ObliqueSign(clipPlane->y), 1.0f, 1.0f};
    float q[4];
    // Carries that point back to camera space by a full matrix-vector product. It stays
    // homogeneous, with no division by w, because the scale below needs it in that form.
    for (int row = 0; row < 4; ++row)
        q[row] = inverse.Get(row, 0) * corner[0] + inverse.Get(row, 1) * corner[1] + inverse.Get(row, 2) * corner[2] + inverse.Get(row, 3) * corner[3];
    const float c[4] = {clipPlane->x, clipPlane->y, clipPlane->z, clipPlane->w};
    // Makes the new third row give 1 at q, where the fourth row also gives 1, so q keeps depth 1.
    // The product c · q must not be zero. Multiplying the plane by a positive factor cancels out,
    // so its normal need not have unit length.
    const float s = 2.0f / (c[0] * q[0] + c[1] * q[1] + c[2] * q[2] + c[3] * q[3]);
    // Only the third row is replaced, so x, y and w, and with them the picture's perspective, stay
    // as they were; depth alone changes.
    Matrix4x4f result = projection;
    // Third plus fourth row now equals c × s, so depth -1 falls exactly on the clip plane.
    // Example: near 1 and far 3 give rows (0, 0, -2, -3) and (0, 0, -1, 0). For the plane (0, 0,
    // -1, -2), q is (0, 0, -1, 1/3), c · q is 1/3 and s is 6, so the third row becomes (0, 0, -5,
    // -12). A point at z = -2 then has depth -2 / 2 = -1, and one at z = -3 has 3 / 3 = 1.
    for (int column = 0; column < 4; ++column)
        result.Get(2, column) = c[column] * s - projection.Get(3, column);
    *value = result;
}
}  // extern "C"
