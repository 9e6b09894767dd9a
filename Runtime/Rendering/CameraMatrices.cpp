// The camera's derived matrices, rectangles, point and ray conversions and culling geometry. Every
// derived matrix is a cache: the view and projection are rebuilt only while implicit and dirty,
// world-to-clip whenever dirty, and the culling matrix follows world-to-clip while implicit.
#include "Rendering/Camera.h"

#include "Math/Geometry/ProjectionPlanes.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/RenderQuality.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/DisplayTable.h"
#include "Input/ScreenManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include <algorithm>
#include <cmath>

namespace
{
// Camera space looks down negative Z, while a transform looks along its positive Z. Multiplying by
// this matrix from the left negates the third row: a point 5 units in front of an unrotated camera
// at the origin gets z = -5. Built on first use and shared afterwards.
const Matrix4x4f& FlipZ()
{
    static const Matrix4x4f flip = [] {
        Matrix4x4f m;
        m.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        return m;
    }();
    return flip;
}

float Length(const Vector3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// A zero vector comes back unchanged instead of being divided by zero.
Vector3f Normalized(const Vector3f& v)
{
    const float length = Length(v);
    return length > 0.0f ? v * (1.0f / length) : v;
}
}  // namespace

Vector3f Camera::GetPosition() const { return GetCameraTransform().GetPosition(); }

// Rebuilds only if the matrix is both dirty and implicit, so an explicit matrix survives even
// while its dirty flag is set.
const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_DirtyWorldToCameraMatrix && m_ImplicitWorldToCameraMatrix)
    {
        Transform& transform = GetCameraTransform();
        Matrix4x4f worldToLocalNoScale;
        // The transform's scale is left out, so scaling the camera's object does not stretch view
        // space or change view distances.
        worldToLocalNoScale.SetTRInverse(transform.GetPosition(), transform.GetRotation());
        MultiplyMatrices4x4(FlipZ(), worldToLocalNoScale, m_WorldToCameraMatrix);
        m_DirtyWorldToCameraMatrix = false;
    }
    return m_WorldToCameraMatrix;
}

// World-to-clip is marked dirty because it is a product of this matrix. An implicit culling matrix
// then picks up the change at its next read.
void Camera::SetWorldToCameraMatrix(const Matrix4x4f& m)
{
    m_WorldToCameraMatrix = m;
    m_ImplicitWorldToCameraMatrix = false;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCameraMatrix = true;
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f m;
    Matrix4x4f::Invert_Full(GetWorldToCameraMatrix(), m);
    return m;
}

// Applies the Z flip to the given view. For a view that already contains the flip, as
// GetWorldToCameraMatrix builds it, the two cancel and the result looks along positive Z. Touches
// no camera state.
void Camera::CalculateMatrixShaderProps(const Matrix4x4f& view, Matrix4x4f& worldToCamera, Matrix4x4f& cameraToWorld)
{
    MultiplyMatrices4x4(FlipZ(), view, worldToCamera);
    Matrix4x4f::Invert_General3D(worldToCamera, cameraToWorld);
}

void Camera::GetImplicitProjectionMatrix(float nearPlane, float farPlane, float fov, float aspect, Matrix4x4f& out) const
{
    if (m_Orthographic)
    {
        // The orthographic size is half the height of the view: size 5 with an aspect of 2 spans
        // -5 to 5 vertically and -10 to 10 horizontally.
        const float s = m_OrthographicSize;
        out.SetOrtho(-s * m_Aspect, s * m_Aspect, -s, s, nearPlane, farPlane);
    }
    else
        out.SetPerspective(fov, aspect, nearPlane, farPlane);
}

void Camera::GetImplicitProjectionMatrix(float nearPlane, Matrix4x4f& out) const
{
    GetImplicitProjectionMatrix(nearPlane, m_FarClip, GetFov(), GetAspect(), out);
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_DirtyProjectionMatrix && m_ImplicitProjectionMatrix)
    {
        GetImplicitProjectionMatrix(m_NearClip, m_ProjectionMatrix);
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

// An oblique matrix leaves the skybox matrix as it was, since a tilted near plane also distorts
// the far depth range the sky is drawn in.
void Camera::SetProjectionMatrix(const Matrix4x4f& m)
{
    m_ProjectionMatrix = m;
    m_ImplicitProjectionMatrix = false;
    m_DirtyWorldToClipMatrix = true;
    // Without an oblique near plane the matrix also draws the skybox.
    if (m.Get(2, 0) == 0.0f && m.Get(2, 1) == 0.0f)
    {
        m_SkyboxProjectionMatrix = m;
        m_ImplicitSkyboxProjectionMatrix = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjectionMatrix = true;
    m_ImplicitSkyboxProjectionMatrix = true;
    MarkProjectionDirty();
}

// The depth range is adjusted on the caller's copy, so the cached matrix stays independent of the
// distance and can serve calls with different ones.
void Camera::GetSkyboxProjectionMatrix(float distance, Matrix4x4f& out) const
{
    if (m_ImplicitSkyboxProjectionMatrix && m_DirtySkyboxProjectionMatrix)
    {
        GetImplicitProjectionMatrix(m_NearClip, m_SkyboxProjectionMatrix);
        m_DirtySkyboxProjectionMatrix = false;
    }
    out = m_SkyboxProjectionMatrix;
    out.AdjustDepthRange(m_NearClip, distance, m_FarClip);
}

// Falls back to the ordinary projection unless one was set since the last
// UpdatePreviousViewProjectionMatrix, which clears the flag.
const Matrix4x4f& Camera::GetNonJitteredProjectionMatrix() const
{
    return m_NonJitteredProjectionMatrixSet ? m_NonJitteredProjectionMatrix : GetProjectionMatrix();
}

void Camera::SetNonJitteredProjectionMatrix(const Matrix4x4f& m)
{
    m_NonJitteredProjectionMatrix = m;
    m_NonJitteredProjectionMatrixSet = true;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    if (m_DirtyWorldToClipMatrix)
    {
        // Reading both factors through their getters rebuilds them first if they are implicit and
        // dirty. The dirty flag is cleared only after the product is stored.
        MultiplyMatrices4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), m_WorldToClipMatrix);
        m_DirtyWorldToClipMatrix = false;
    }
    return m_WorldToClipMatrix;
}

void Camera::GetClipToWorldMatrix(Matrix4x4f& out) const { Matrix4x4f::Invert_Full(GetWorldToClipMatrix(), out); }

// While implicit, the cached copy is refreshed at every read, so it needs no dirty flag. The
// reference points to that member, and a later call may rewrite what it shows.
const Matrix4x4f& Camera::GetCullingMatrix() const
{
    if (m_ImplicitCullingMatrix)
        m_CullingMatrix = GetWorldToClipMatrix();
    return m_CullingMatrix;
}

void Camera::SetCullingMatrix(const Matrix4x4f& m)
{
    m_CullingMatrix = m;
    m_ImplicitCullingMatrix = false;
}

void Camera::ResetCullingMatrix() { m_ImplicitCullingMatrix = true; }

namespace
{
// Whether the upper-left 3x3 of the projection has any off-diagonal element (an oblique or skewed
// projection, whose planes do not give the clip distances).
bool HasOffDiagonal3x3(const Matrix4x4f& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && m.Get(r, c) != 0.0f)
                return true;
    return false;
}
}  // namespace

// An implicit projection was built from the clip distances, so they are returned directly. For an
// explicit one the near plane is row 3 plus row 2, and its constant over the normal's length gives
// the distance. With row 2 = (0, 0, -2, -3) and row 3 = (0, 0, -1, 0) the sum is (0, 0, -3, -3),
// which gives 3 / 3 = 1.
float Camera::GetProjectionNear() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjectionMatrix || HasOffDiagonal3x3(m))
        return m_NearClip;
    const Vector4f n = m.GetRow(3) + m.GetRow(2);
    return -n.w / Length(Vector3f(n.x, n.y, n.z));
}

// The far plane is row 3 minus row 2. The rows of the near example give (0, 0, 1, 3), so the far
// distance is 3.
float Camera::GetProjectionFar() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjectionMatrix || HasOffDiagonal3x3(m))
        return m_FarClip;
    const Vector4f f = m.GetRow(3) - m.GetRow(2);
    return f.w / Length(Vector3f(f.x, f.y, f.z));
}

// Stores this frame's view-projection for use as the previous one, so it belongs after the frame's
// matrices have been used. It works on a copy and leaves the cached projection alone.
void Camera::UpdatePreviousViewProjectionMatrix()
{
    Matrix4x4f projection = GetProjectionMatrix();
    if (!GetGraphicsCapabilities().usesOpenGLTextureCoords)
    {
        // The device's clip space: y flipped, depth 0..1.
        for (int c = 0; c < 4; ++c)
        {
            projection.Get(1, c) = -projection.Get(1, c);
            // Maps depth from -w..w to 0..w: z = -w gives 0 and z = w gives w. Row 3 is read but
            // not changed, so the order of the columns does not matter.
            projection.Get(2, c) = 0.5f * (projection.Get(2, c) + projection.Get(3, c));
        }
    }
    MultiplyMatrices4x4(projection, GetWorldToCameraMatrix(), m_PreviousViewProjectionMatrix);
    m_NonJitteredProjectionMatrixSet = false;
}

// Copies the raw fields without refreshing them, so an implicit matrix may be saved stale. That is
// harmless because RestoreMatrixState marks everything dirty. Culling, stereo and non-jittered
// matrices are not part of the state.
void Camera::SaveMatrixState(MatrixState& state) const
{
    state.worldToCamera = m_WorldToCameraMatrix;
    state.projection = m_ProjectionMatrix;
    state.skyboxProjection = m_SkyboxProjectionMatrix;
    state.implicitWorldToCamera = m_ImplicitWorldToCameraMatrix;
    state.implicitProjection = m_ImplicitProjectionMatrix;
    state.implicitSkyboxProjection = m_ImplicitSkyboxProjectionMatrix;
}

void Camera::RestoreMatrixState(const MatrixState& state)
{
    m_WorldToCameraMatrix = state.worldToCamera;
    m_ProjectionMatrix = state.projection;
    m_SkyboxProjectionMatrix = state.skyboxProjection;
    m_ImplicitWorldToCameraMatrix = state.implicitWorldToCamera;
    m_ImplicitProjectionMatrix = state.implicitProjection;
    m_ImplicitSkyboxProjectionMatrix = state.implicitSkyboxProjection;
    // Implicit matrices are rebuilt at their next read, while explicit ones keep the restored
    // value because a rebuild needs both flags. World-to-clip has no implicit flag and is
    // recomputed in either case.
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = m_DirtySkyboxProjectionMatrix = true;
}

CameraRenderingParams Camera::ExtractCameraRenderingParams() const
{
    CameraRenderingParams params;
    params.worldToCamera = GetWorldToCameraMatrix();
    params.projection = GetProjectionMatrix();
    Matrix4x4f inverse;
    Matrix4x4f::Invert_Full(params.worldToCamera, inverse);
    // The position comes from the inverted view rather than the transform, so it matches an
    // explicitly set view matrix.
    params.position = inverse.GetPosition();
    return params;
}

// Without a VR device the camera's own field of view and aspect are used throughout.
namespace
{
// The VR device drives the field of view and aspect of a playing game camera that renders in stereo.
IVRDevice* DrivingVRDevice(const Camera& camera, bool implicitValue)
{
    IVRDevice* vr = GetIVRDevice();
    if (vr == nullptr || !implicitValue || camera.GetCameraType() != 1 || !camera.GetStereoEnabled() || !IsWorldPlaying())
        return nullptr;
    return vr;
}
}  // namespace

// A read can change the camera: when the VR device drives the field of view and its value differs,
// the value is stored and the projection marked dirty. The comparison avoids a rebuild at each
// read while the value is steady.
float Camera::GetFov() const
{
    if (IVRDevice* vr = DrivingVRDevice(*this, m_ImplicitFieldOfView); vr != nullptr && vr->DrivesFieldOfView())
    {
        Camera& self = const_cast<Camera&>(*this);
        if (self.m_FieldOfView != vr->GetFieldOfView())
        {
            self.m_FieldOfView = vr->GetFieldOfView();
            self.MarkProjectionDirty();
        }
    }
    return m_FieldOfView;
}

float Camera::GetAspect() const
{
    if (IVRDevice* vr = DrivingVRDevice(*this, m_ImplicitAspect); vr != nullptr && vr->DrivesAspect())
        return vr->GetAspect();
    return m_Aspect;
}

// Makes the aspect implicit again and takes it from the pixel rectangle: 1600 by 800 gives 2. A
// rectangle of zero height gives 1 instead of a division by zero.
void Camera::ResetAspect()
{
    const Rectf rect = GetCameraRect(true);
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    MarkProjectionDirty();
    m_ImplicitAspect = true;
}

// An explicitly set aspect is kept when the window changes size.
void Camera::WindowSizeHasChanged()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

bool Camera::GetStereoEnabled() const
{
    // A camera drawing into an existing texture is not stereo unless a stereo render is already
    // under way. The ID test comes first, so a camera without a target skips resolving the
    // texture.
    if (m_TargetTexture.GetInstanceID() != 0 && GetTargetTexture() != nullptr && !m_IsRenderingStereo)
        return false;
    ScreenManager* screen = GetScreenManager();
    if (screen != nullptr && screen->IsStereoscopic3D())
        return true;
    IVRDevice* vr = GetIVRDevice();
    return vr != nullptr && vr->IsActive() && m_TargetEye != 0;
}

// One cull can serve both eyes only if the device supplies both eyes' matrices and both eye bits
// are set (1 | 2 = 3). Mirror mode qualifies regardless of these conditions.
bool Camera::GetStereoSingleCullEnabled() const
{
    return m_StereoMirrorMode ||
           (GetStereoEnabled() && m_ImplicitStereoViewMatrices && m_ImplicitStereoProjectionMatrices && m_TargetEye == 3);
}

int Camera::GetSinglePassStereo() const
{
    if (!GetStereoEnabled() || !GetStereoSingleCullEnabled())
        return 0;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || !settings->singlePassStereoRendering)
        return 0;
    return GetGraphicsCapabilities().singlePassStereo;
}

// Yields a half-open range of eyes from the mask: 1 gives [0, 1), 2 gives [1, 2) and 3 gives [0,
// 2). A mask of 0 gives the empty range [1, 1), and mirror mode gives [0, 1) whatever the mask.
void Camera::GetStereoEyeRange(int& first, int& end) const
{
    first = (m_StereoMirrorMode || (m_TargetEye & 1) != 0) ? 0 : 1;
    end = (!m_StereoMirrorMode && (m_TargetEye & 2) != 0) ? 2 : 1;
}

// While implicit and rendering in stereo, the eyes' matrices come from the VR device at every read.
const Matrix4x4f& Camera::GetStereoViewMatrix(StereoscopicEye eye) const
{
    if (IVRDevice* vr = GetIVRDevice(); vr != nullptr && m_ImplicitStereoViewMatrices && GetStereoEnabled())
        m_StereoViewMatrices[eye] = vr->GetEyeViewMatrix(const_cast<Camera*>(this), eye);
    return m_StereoViewMatrices[eye];
}

const Matrix4x4f& Camera::GetStereoProjectionMatrix(StereoscopicEye eye) const
{
    if (IVRDevice* vr = GetIVRDevice(); vr != nullptr && m_ImplicitStereoProjectionMatrices && GetStereoEnabled())
        m_StereoProjectionMatrices[eye] = vr->GetEyeProjectionMatrix(const_cast<Camera*>(this), eye);
    return m_StereoProjectionMatrices[eye];
}

// One flag covers both eyes, so setting one eye also stops the device from updating the other,
// which keeps its last stored matrix.
void Camera::SetStereoViewMatrix(StereoscopicEye eye, const Matrix4x4f& m)
{
    m_StereoViewMatrices[eye] = m;
    m_ImplicitStereoViewMatrices = false;
}

void Camera::SetStereoProjectionMatrix(StereoscopicEye eye, const Matrix4x4f& m)
{
    m_StereoProjectionMatrices[eye] = m;
    m_ImplicitStereoProjectionMatrices = false;
}

void Camera::ResetStereoViewMatrices() { m_ImplicitStereoViewMatrices = true; }
void Camera::ResetStereoProjectionMatrices() { m_ImplicitStereoProjectionMatrices = true; }

// Recomputed at every call, since the device may deliver new eye matrices each time. The returned
// reference is overwritten by the next call for the same eye.
const Matrix4x4f& Camera::GetStereoWorldToClipMatrix(StereoscopicEye eye) const
{
    MultiplyMatrices4x4(GetStereoProjectionMatrix(eye), GetStereoViewMatrix(eye), m_StereoWorldToClipMatrices[eye]);
    return m_StereoWorldToClipMatrices[eye];
}

void Camera::GetStereoSkyboxProjectionMatrix(StereoscopicEye eye, float distance, Matrix4x4f& out) const
{
    out = GetStereoProjectionMatrix(eye);
    out.AdjustDepthRange(m_NearClip, distance, m_FarClip);
}

float Camera::GetStereoSeparation() const
{
    if (IVRDevice* vr = GetIVRDevice(); vr != nullptr && m_ImplicitStereoViewMatrices && vr->DrivesStereoSeparation())
        return vr->GetStereoSeparation();
    return m_StereoSeparation;
}

// The first match wins: target texture, a first colour buffer that is not the back buffer, a
// secondary display, the eye texture of an active VR device, then the screen. Without a screen
// manager the rectangle is empty.
Rectf Camera::GetCameraTargetRect() const
{
    if (RenderTexture* texture = GetTargetTexture())
        return Rectf(0, 0, (float)texture->GetWidth(), (float)texture->GetHeight());
    const RenderSurfaceBase* first = m_TargetColorBuffer[0].object;
    if (first != nullptr && !first->backBuffer)
        return Rectf(0, 0, (float)first->width, (float)first->height);
    if (m_TargetDisplay != 0 && m_TargetDisplay < GetDisplayCount())
    {
        int width = 0, height = 0;
        GetDisplayRenderingSize(m_TargetDisplay, width, height);
        return Rectf(0, 0, (float)width, (float)height);
    }
    if (IVRDevice* vr = GetIVRDevice(); vr != nullptr && vr->IsActive() && GetStereoEnabled())
        return Rectf(0, 0, (float)vr->GetEyeTextureWidth(), (float)vr->GetEyeTextureHeight());
    ScreenManager* screen = GetScreenManager();
    return screen ? Rectf(0, 0, (float)screen->GetWidth(), (float)screen->GetHeight()) : Rectf(0, 0, 0, 0);
}

// Clips the viewport to the target. On an 800 by 600 target, a viewport with x = -0.25 and width
// 0.5 covers pixels -200 to 200, so the result starts at 0 and is 200 wide. A viewport wholly
// outside gets zero size, not a negative one.
Rectf Camera::GetCameraRect(bool) const
{
    const Rectf t = GetCameraTargetRect();
    const Rectf& v = m_NormalizedViewPortRect;
    const float x = t.x + v.x * t.width;
    const float y = t.y + v.y * t.height;
    const float clampedX = std::max(x, t.x);
    const float clampedY = std::max(y, t.y);
    const float width = std::max(0.0f, std::min(t.x + t.width, x + v.width * t.width) - clampedX);
    const float height = std::max(0.0f, std::min(t.y + t.height, y + v.height * t.height) - clampedY);
    return Rectf(clampedX, clampedY, width, height);
}

RectInt Camera::GetScreenViewportRectInt() const { return RectfToRectInt(GetCameraRect(true)); }

// The inverse of the scaling in GetCameraRect: (200, 150, 400, 300) on an 800 by 600 target is
// stored as (0.25, 0.25, 0.5, 0.5). An empty target stores an empty viewport instead of dividing
// by zero.
void Camera::SetScreenViewportRect(const Rectf& r)
{
    const Rectf t = GetCameraTargetRect();
    if (t.width > 0.0f && t.height > 0.0f)
        m_NormalizedViewPortRect = Rectf((r.x - t.x) / t.width, (r.y - t.y) / t.height, r.width / t.width, r.height / t.height);
    else
        m_NormalizedViewPortRect = Rectf(0, 0, 0, 0);
    // Must follow the viewport change, because ResetAspect reads the new rectangle through
    // GetCameraRect.
    if (m_ImplicitAspect)
        ResetAspect();
}

// A current target that is neither the camera's own texture nor the source of its target buffers
// is covered in full; the viewport applies only to the camera's real target.
Rectf Camera::GetRenderRectangle() const
{
    RenderTexture* current = m_CurrentTargetTexture;
    if (current != nullptr && current != m_TargetBuffersOriginatedFrom[0] && current != GetTargetTexture())
        return Rectf(0, 0, (float)current->GetWidth(), (float)current->GetHeight());
    return GetCameraRect(false);
}

// Maps x and y from -1..1 to pixels: with a width of 800 at x = 0, clip x of 0.5 lands on pixel
// 600. The z written is the distance along the viewing direction in world units, not a depth
// buffer value, and UnprojectPoint expects the same. On failure the output is zero.
bool Camera::ProjectPoint(const Vector3f& q, Vector3f& out) const
{
    const RectInt r = GetScreenViewportRectInt();
    Vector3f clip;
    if (!GetWorldToClipMatrix().PerspectiveMultiplyPoint3(q, clip))
    {
        out = Vector3f(0, 0, 0);
        return false;
    }
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f forward = cameraToWorld.GetAxisZ() * -1.0f;
    out.x = (clip.x + 1.0f) * (float)r.width * 0.5f + (float)r.x;
    out.y = (clip.y + 1.0f) * (float)r.height * 0.5f + (float)r.y;
    out.z = Dot(forward, q - cameraToWorld.GetPosition());
    return true;
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* ok) const
{
    Vector3f out;
    const bool success = ProjectPoint(point, out);
    if (ok)
        *ok = success;
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point) const
{
    Vector3f p;
    ProjectPoint(point, p);
    const Rectf f = GetCameraRect(true);
    return Vector3f((p.x - f.x) / f.width, (p.y - f.y) / f.height, p.z);
}

// Unprojects the pixel at an arbitrary depth inside the frustum, then moves the result to the
// requested view distance s.z. It returns false with a zero output if the point has no usable w or
// lies level with the camera, where the scaling would divide by zero.
bool Camera::UnprojectPoint(const Vector3f& s, Vector3f& out) const
{
    const RectInt r = GetScreenViewportRectInt();
    Matrix4x4f clipToWorld;
    GetClipToWorldMatrix(clipToWorld);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f p = cameraToWorld.GetPosition();
    const Vector3f zAxis = cameraToWorld.GetAxisZ();
    const Vector4f ndc((s.x - (float)r.x) * 2.0f / (float)r.width - 1.0f, (s.y - (float)r.y) * 2.0f / (float)r.height - 1.0f,
                       0.95f, 1.0f);
    const Vector4f h = clipToWorld.MultiplyVector4(ndc);
    out = Vector3f(0, 0, 0);
    if (std::fabs(h.w) <= 1e-7f)
        return false;
    const Vector3f q = Vector3f(h.x, h.y, h.z) * (1.0f / h.w);
    const float d = Dot(zAxis * -1.0f, q - p);
    if (std::fabs(d) < 1e-6f)
        return false;
    // A last row of (0, 0, 0, 1) means a parallel projection, so the point slides along the view
    // axis: with d = 20 and s.z = 5 it moves 15 units back. In perspective it moves along the line
    // from the camera position, here to 5 / 20 of the way.
    if (clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f && clipToWorld.Get(3, 2) == 0.0f &&
        clipToWorld.Get(3, 3) == 1.0f)
        out = q + zAxis * (d - s.z);
    else
        out = p + (q - p) * (s.z / d);
    return true;
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& point) const
{
    Vector3f out;
    UnprojectPoint(point, out);
    return out;
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& v) const
{
    const Rectf f = GetCameraRect(true);
    return ScreenToWorldPoint(Vector3f(f.width * v.x + f.x, f.height * v.y + f.y, v.z));
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& s) const
{
    const Rectf f = GetCameraRect(true);
    return Vector3f((s.x - f.x) / f.width, (s.y - f.y) / f.height, s.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& v) const
{
    const Rectf f = GetCameraRect(true);
    return Vector3f(f.width * v.x + f.x, f.height * v.y + f.y, v.z);
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& v) const
{
    Matrix4x4f inverse;
    Matrix4x4f::Invert_Full(GetProjectionMatrix(), inverse);
    const Vector4f c(2.0f * v.x - 1.0f, 2.0f * v.y - 1.0f, 2.0f * ((v.z - m_NearClip) / m_FarClip) - 1.0f, 1.0f);
    const Vector4f r = inverse.MultiplyVector4(c);
    if (std::fabs(r.w) > 1e-7f)
        return Vector3f(r.x / r.w, r.y / r.w, v.z);
    return Vector3f(0, 0, v.z);
}

// The ray starts on the near plane, not at the camera position. If unprojection fails, it starts
// at the camera and points along world Z.
Ray Camera::ScreenPointToRay(const Vector2f& s) const
{
    Vector3f origin;
    if (!UnprojectPoint(Vector3f(s.x, s.y, m_NearClip), origin))
        return Ray(GetPosition(), Vector3f(0, 0, 1));
    // Parallel rays share the viewing direction, so no second point is needed. In perspective the
    // direction comes from a second point 1000 units deeper on the same pixel, far enough away to
    // keep rounding error small.
    if (m_Orthographic)
        return Ray(origin, Normalized(GetCameraToWorldMatrix().GetAxisZ() * -1.0f));
    Vector3f second;
    if (!UnprojectPoint(Vector3f(s.x, s.y, m_NearClip + 1000.0f), second))
        return Ray(GetPosition(), Vector3f(0, 0, 1));
    return Ray(origin, Normalized(second - origin));
}

Ray Camera::ViewportPointToRay(const Vector2f& v) const
{
    const Rectf f = GetCameraRect(true);
    return ScreenPointToRay(Vector2f(f.width * v.x + f.x, f.height * v.y + f.y));
}

// Writes camera-space vectors in the order bottom left, top left, top right, bottom right. After
// the sign flip z is positive in front of the camera, and each vector is scaled until z equals the
// distance: (2, 1, 10) at distance 5 becomes (1, 0.5, 5).
void Camera::CalculateViewportRayVectors(const Rectf& rect, float distance, int eye, Vector3f out[4]) const
{
    Matrix4x4f inverse;
    Matrix4x4f::Invert_Full(eye == kMonoEye ? GetProjectionMatrix() : GetStereoProjectionMatrix((StereoscopicEye)eye), inverse);
    const float x0 = 2.0f * rect.x - 1.0f, x1 = 2.0f * (rect.x + rect.width) - 1.0f;
    const float y0 = 2.0f * rect.y - 1.0f, y1 = 2.0f * (rect.y + rect.height) - 1.0f;
    const Vector3f corners[4] = {Vector3f(x0, y0, 0.95f), Vector3f(x0, y1, 0.95f), Vector3f(x1, y1, 0.95f), Vector3f(x1, y0, 0.95f)};
    for (int i = 0; i < 4; ++i)
    {
        Vector3f v;
        inverse.PerspectiveMultiplyPoint3(corners[i], v);
        v.z = -v.z;
        out[i] = v * (distance / v.z);
    }
}

namespace
{
// Measures the bottom edge of the view at the given view distance, from corner to corner.
float UnprojectedWidth(const Camera& camera, float distance)
{
    const Rectf f = camera.GetCameraRect(true);
    const Vector3f a = camera.ScreenToWorldPoint(Vector3f(f.x, f.y, distance));
    const Vector3f b = camera.ScreenToWorldPoint(Vector3f(f.x + f.width, f.y, distance));
    return Length(b - a);
}
}  // namespace

float Camera::CalculateNearPlaneWorldSpaceLength() const { return UnprojectedWidth(*this, m_NearClip); }
float Camera::CalculateFarPlaneWorldSpaceLength() const { return UnprojectedWidth(*this, m_FarClip); }

void Camera::CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& matrix, float farOffset, float& outFarBase, bool force) const
{
    ExtractProjectionPlanes(matrix, planes);
    // An explicit view matrix may not match the clip distances, so its planes are kept as
    // extracted unless forced. The base is then the far constant minus farOffset, so adding
    // farOffset back gives the same plane.
    if (!m_ImplicitWorldToCameraMatrix && !force)
    {
        outFarBase = planes[kPlaneFrustumFar].d - farOffset;
        return;
    }
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Vector3f z = cameraToWorld.GetAxisZ();
    const float length = Length(z);
    z = length > 1e-5f ? z * (1.0f / length) : Vector3f(0, 0, 0);
    const Vector3f p = cameraToWorld.GetPosition();
    // z is the camera's backward axis, so the near normal points forward and the far normal
    // backward, with positive values inside. For a camera at the origin looking along positive Z
    // with clip distances 1 and 100, a point at z = 10 gives 10 - 1 = 9 and -10 + 100 = 90.
    planes[kPlaneFrustumNear] = Plane(z * -1.0f, Dot(z, p) - m_NearClip);
    const float farBase = -Dot(z, p);
    planes[kPlaneFrustumFar] = Plane(z, farBase + farOffset);
    outFarBase = farBase;
}

float Camera::CalculateShadowDistance() const
{
    return std::min(GetRenderQualityValues().shadowDistance, m_FarClip);
}

// Each entry is the constant of a far plane parallel to the camera's own. With base -20 and a far
// clip of 100, a layer distance of 30 gives 10, and a distance of 0, meaning no separate limit,
// gives 80.
void Camera::CalculateFarCullDistances(float out[kNumLayers], float base) const
{
    for (int i = 0; i < kNumLayers; ++i)
        out[i] = base + (m_LayerCullDistances[i] == 0.0f ? m_FarClip : m_LayerCullDistances[i]);
}
