/*
 * Helpers that set up, save and put back the device state used while drawing for a camera:
 * matrices, world clip planes, viewport, depth texture bindings and billboard parameters. The
 * scope classes record state when constructed and write it back when destroyed, while
 * CameraSavedRenderState does the same through explicit Save and Restore calls. Clip planes are
 * derived from the device's view and projection, so they are recomputed after both have been put
 * back. The orthographic helpers read the active target and, in one case, the viewport, so those
 * must be set first.
 */
#include "Rendering/CameraUtil.h"
#include "Math/FloatConversion.h"

#include "GfxDevice/BuiltinShaderParamNames.h"
#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderManager.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderDeviceTypes.h"
#include "Textures/RenderTexture.h"
#include "Input/ScreenManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

DeviceMatrixScope::DeviceMatrixScope(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

// The planes are computed last, since they are read back from the view and projection that were
// just set.
DeviceMatrixScope::~DeviceMatrixScope()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    UpdateDeviceWorldClipPlanes(m_Device);
}

// Unlike DeviceMatrixScope, this leaves the world matrix as the code inside the scope last set it.
DeviceViewProjectionScope::DeviceViewProjectionScope(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

DeviceViewProjectionScope::~DeviceViewProjectionScope()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    UpdateDeviceWorldClipPlanes(m_Device);
}

// Call this after changing the view or projection when shaders need matching planes. Projection
// times view takes world space to clip space, so the extracted planes are in world space. They go
// into consecutive parameter slots starting at kShaderVecCameraWorldClipPlanes0.
void UpdateDeviceWorldClipPlanes(GfxDevice& device)
{
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(device.GetProjectionMatrix(), device.GetViewMatrix(), viewProjection);
    Plane planes[kPlaneFrustumCount];
    ExtractProjectionPlanes(viewProjection, planes);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int i = 0; i < kPlaneFrustumCount; ++i)
        values.SetVectorParam(kShaderVecCameraWorldClipPlanes0 + i, planes[i].normal.x, planes[i].normal.y, planes[i].normal.z,
                              planes[i].d);
}

namespace
{
// floor(v + 0.5), with a negative sum moved down by just under one before truncating.
int RoundHalfUp(float v)
{
    // Truncation alone rounds toward zero, which is wrong below zero: -1.3 gives a sum of -0.8,
    // which would become 0, but moved down to about -1.8 it truncates to -1. A value of 2.5 gives
    // 3.
    const float sum = v + 0.5f;
    return ClampedFloatToInt<int>(sum < 0.0f ? sum - 0.99999994f : sum);
}
}  // namespace

RectInt RectfToRectInt(const Rectf& r)
{
    const int x = RoundHalfUp(r.x);
    const int y = RoundHalfUp(r.y);
    // A script's NaN or huge rectangle is held to the int range, edges and sizes alike.
    const auto size = [](int end, int start) { return int(std::clamp<int64_t>(int64_t(end) - start, INT32_MIN, INT32_MAX)); };
    return RectInt(x, y, size(ClampedFloatToInt<int>(r.x + r.width + 0.5f), x), size(ClampedFloatToInt<int>(r.y + r.height + 0.5f), y));
}

void SetDeviceViewportRect(GfxDevice& device, const Rectf& rect) { device.SetViewport(RectfToRectInt(rect)); }

// Without a camera the whole screen is used, and without a screen manager the result is an empty
// rectangle, which callers have to expect.
Rectf GetCameraOrScreenRect(const Camera* camera)
{
    if (camera != nullptr)
        return camera->GetCameraRect(true);
    ScreenManager* screen = GetScreenManager();
    return screen ? Rectf(0, 0, (float)screen->GetWidth(), (float)screen->GetHeight()) : Rectf(0, 0, 0, 0);
}

bool DeviceNeedsHalfTexelOffset(const GfxDevice&) { return GetGraphicsCapabilities().usesHalfTexelOffset; }

bool IsActiveTargetBackBuffer(GfxDevice& device)
{
    // An invalid surface handle counts as the back buffer. That test must come first, because the
    // object is read only through a valid handle.
    const RenderSurfaceHandle active = device.GetActiveRenderColorSurface(0);
    return !active.IsValid() || active.object->backBuffer;
}

void RectToOrthoMatrix(const Rectf& r, Matrix4x4f& out) { out.SetOrtho(r.x, r.x + r.width, r.y, r.y + r.height, -1.0f, 100.0f); }

// Maps the unit square to the viewport, shifted by half a pixel where the device needs it and
// noOffset is false. For a 200 by 100 viewport the shifts are 0.0025 and 0.005, so x runs from
// 0.0025 to 1.0025. The vertical shift changes sign for the back buffer.
void CalculateFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noOffset, GfxDevice& device, Matrix4x4f& out)
{
    float ox = 0.0f, oy = 0.0f;
    if (DeviceNeedsHalfTexelOffset(device) && !noOffset)
    {
        const RectInt viewport = device.GetViewport();
        // A viewport with no width or height gets no shift on that axis, which avoids a division
        // by zero.
        ox = viewport.width != 0 ? 0.5f / (float)viewport.width : 0.0f;
        oy = viewport.height != 0 ? 0.5f / (float)viewport.height : 0.0f;
        if (IsActiveTargetBackBuffer(device))
            oy = -oy;
    }
    out.SetOrtho(ox, ox + 1.0f, oy, oy + 1.0f, nearPlane, farPlane);
}

// Replaces both projection and view, so wrap the call in DeviceViewProjectionScope if the old ones
// are needed afterwards. The clip planes are not updated here.
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noOffset, GfxDevice& device)
{
    Matrix4x4f m;
    CalculateFullScreenOrthoMatrix(nearPlane, farPlane, noOffset, device, m);
    device.SetProjectionMatrix(m);
    device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
}

namespace
{
void ShiftPixelMatrix(GfxDevice& device, Matrix4x4f& m, bool flip)
{
    float dx = 0.0f, dy = 0.0f;
    if (DeviceNeedsHalfTexelOffset(device))
    {
        dx = 0.5f;
        dy = IsActiveTargetBackBuffer(device) ? -0.5f : 0.5f;
    }
    if (flip)
        dy = -dy;
    // Subtracting the shift times the axis scale moves the input by that many units, which are
    // pixels here. For a rectangle 200 wide the scale is 0.01, so half a pixel changes the
    // translation by 0.005. This relies on an orthographic matrix with its scales on the diagonal.
    m.Get(0, 3) -= dx * m.Get(0, 0);
    m.Get(1, 3) -= dy * m.Get(1, 1);
}
}  // namespace

// Activate the target before calling, since the direction of the vertical shift depends on it.
// With resetView false the current view still applies on top of the pixel projection.
void SetupPixelOrthoProjection(const Rectf& rect, GfxDevice& device, bool resetView, bool flip)
{
    Matrix4x4f m;
    RectToOrthoMatrix(rect, m);
    ShiftPixelMatrix(device, m, flip);
    device.SetProjectionMatrix(m);
    if (resetView)
        device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
}

// Same shift as ShiftPixelMatrix, but the caller states the target's orientation instead of having
// the active target queried, so the matrix can be prepared before that target is active. Setting
// both flags cancels out: -0.5 is negated back to 0.5.
void ApplyHalfTexelOffset(const GfxDevice& device, Matrix4x4f& m, bool flipTarget, bool flipSign)
{
    float dx = 0.0f, dy = 0.0f;
    if (DeviceNeedsHalfTexelOffset(device))
    {
        dx = 0.5f;
        dy = flipTarget ? -0.5f : 0.5f;
    }
    m.Get(0, 3) -= dx * m.Get(0, 0);
    m.Get(1, 3) -= (flipSign ? -dy : dy) * m.Get(1, 1);
}

void LoadScreenPixelMatrix(GfxDevice& device)
{
    ScreenManager* screen = GetScreenManager();
    const int width = screen ? screen->GetWidth() : 0;
    const int height = screen ? screen->GetHeight() : 0;
    device.SetViewport(RectInt(0, 0, width, height));
    Matrix4x4f m;
    m.SetOrtho(0.0f, (float)width, 0.0f, (float)height, -1.0f, 100.0f);
    ShiftPixelMatrix(device, m, false);
    device.SetProjectionMatrix(m);
    device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
}

// Faces run +X, -X, +Y, -Y, +Z, -Z and the corners go round the face's edge in order. The
// directions are not unit length. There is no range check: face must be 0 to 5 and corner 0 to 3.
const Vector3f& GetCubemapFaceCornerDirection(int face, int corner)
{
    static const Vector3f kCorners[6][4] = {
        {Vector3f(1, 1, 1), Vector3f(1, 1, -1), Vector3f(1, -1, -1), Vector3f(1, -1, 1)},
        {Vector3f(-1, 1, -1), Vector3f(-1, 1, 1), Vector3f(-1, -1, 1), Vector3f(-1, -1, -1)},
        {Vector3f(-1, 1, -1), Vector3f(1, 1, -1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)},
        {Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, -1, -1), Vector3f(-1, -1, -1)},
        {Vector3f(-1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, -1, 1), Vector3f(-1, -1, 1)},
        {Vector3f(1, 1, -1), Vector3f(-1, 1, -1), Vector3f(-1, -1, -1), Vector3f(1, -1, -1)}};
    return kCorners[face][corner];
}

SinglePassStereoStateScope::SinglePassStereoStateScope(GfxDevice& device)
    : m_Device(device), m_Saved(device.GetSinglePassStereo() != 0)
{
    // The mode is tested once, at construction, and the destructor uses that answer, so a save is
    // matched by a restore even if the stereo mode changes in between.
    if (m_Saved)
        m_Device.SaveStereoConstants();
}

SinglePassStereoStateScope::~SinglePassStereoStateScope()
{
    if (m_Saved)
        m_Device.RestoreStereoConstants();
}

// The device reference is bound here, so the graphics device must exist before a context is
// constructed.
CubemapFaceDrawContext::CubemapFaceDrawContext() : reserved{0, 0}, channels(nullptr), properties(kMemDefault), device(*GetGfxDevice()) {}

// Draws one quad over a cube face, with the direction to each corner as its texture coordinate, so
// interpolation gives each pixel its lookup direction. The shader pass must be set by the caller.
// So must matrices that map the unit square to the target, except on devices with the half-texel
// offset, where they are loaded here.
void DrawCubemapFaceQuad(GfxDevice& device, CubemapFaceDrawContext& context, RenderTexture* target, int mip,
                         CubemapFace face, float depth)
{
    // This comes before the matrix setup because the half-texel shift depends on which target is
    // active.
    RenderTexture::SetActive(target, mip, face, 0);
    if (GetGraphicsCapabilities().prefersFullClears)
        device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    if (DeviceNeedsHalfTexelOffset(device))
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
    device.SetShaderPropertiesCopied(context.properties);
    // The sheet is emptied once handed over, so the caller has to fill it again before drawing the
    // next face.
    context.properties.Clear(true);
    // Corner 0 at (0, 0), 3 at (0, 1), 2 at (1, 1), 1 at (1, 0).
    static const struct
    {
        int corner;
        float x, y;
    } kQuad[4] = {{0, 0.0f, 0.0f}, {3, 0.0f, 1.0f}, {2, 1.0f, 1.0f}, {1, 1.0f, 0.0f}};
    // A face outside 0 to 5 uses the directions of face 0, keeping the corner lookup within its
    // table. The target was activated with the face as given.
    const int faceIndex = face < 0 || face > 5 ? 0 : face;
    device.ImmediateBegin(kPrimitiveQuads, context.channels);
    for (const auto& q : kQuad)
    {
        const Vector3f& direction = GetCubemapFaceCornerDirection(faceIndex, q.corner);
        device.ImmediateTexCoord(direction.x, direction.y, direction.z);
        device.ImmediateVertex(q.x, q.y, depth);
    }
    device.ImmediateEnd();
}

namespace
{
const Tinctor::FastPropertyName& SavedDepthTextureName(int which)
{
    static const Tinctor::FastPropertyName kNames[2] = {Tinctor::FastPropertyName("_CameraDepthTexture"),
                                                        Tinctor::FastPropertyName("_CameraDepthNormalsTexture")};
    return kNames[which];
}
}  // namespace

void CameraSavedRenderState::Save(GfxDevice& device, RenderManager& manager)
{
    const ShaderPassContext& context = GetDefaultPassContext();
    for (int i = 0; i < 2; ++i)
    {
        // Resetting the entry first means that a texture missing now is recorded as absent, even
        // if this object was used for an earlier save.
        depthTextures[i] = DepthTextureEntry();
        if (const TexturePropertySlot* slot = context.properties.FindTexture(SavedDepthTextureName(i).index))
            depthTextures[i] = DepthTextureEntry{true, slot->textureID, slot->dim};
    }
    // Camera and texture are kept as instance IDs rather than pointers and looked up again in
    // Restore, since the render in between may destroy them.
    currentCamera = manager.GetCurrentCameraID();
    RenderTexture* active = RenderTexture::GetActive();
    activeTexture = active != nullptr ? active->GetInstanceID() : 0;
    sRGBWrite = device.GetSRGBWrite();
    viewport = device.GetViewport();
    world = device.GetWorldMatrix();
    view = device.GetViewMatrix();
    projection = device.GetProjectionMatrix();
}

void CameraSavedRenderState::Restore(GfxDevice& device, RenderManager& manager)
{
    Camera* camera = dynamic_cast<Camera*>(Object::IDToPointer(currentCamera));
    manager.SetCurrentCamera(camera);
    // Setting up the camera comes before the remaining steps so that the saved target, viewport
    // and matrices override whatever it sets. If the camera can no longer be found, this is
    // skipped.
    if (camera != nullptr)
        camera->SetupRender(GetDefaultPassContext(), camera->ExtractCameraRenderingParams(), 0);
    RenderTexture::SetActive(dynamic_cast<RenderTexture*>(Object::IDToPointer(activeTexture)));
    device.SetSRGBWrite(sRGBWrite);
    device.SetViewport(viewport);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    UpdateDeviceWorldClipPlanes(device);
    ShaderPassContext& context = GetDefaultPassContext();
    // An entry the render added (its own depth texture, back in the pool now) is emptied.
    for (int i = 0; i < 2; ++i)
        if (depthTextures[i].present)
            context.properties.SetTextureProperty(SavedDepthTextureName(i), depthTextures[i].texture, depthTextures[i].dimension);
        else if (context.properties.FindTexture(SavedDepthTextureName(i).index) != nullptr)
            context.properties.SetTextureProperty(SavedDepthTextureName(i), 0, kTexDim2D);
}

namespace
{
// The order must match the rows in SetBillboardCameraParams and the saved rows in
// BillboardCameraParamsScope, which share the same index.
const char* const kBillboardVectorNames[3] = {"qorva_BillboardTangent", "qorva_BillboardNormal", "qorva_BillboardCameraParams"};
int BillboardVectorIndex(int which)
{
    // -2 means not looked up yet and -1 means looked up without a result, so a missing parameter
    // is not searched for again. Callers skip negative indices.
    static int indices[3] = {-2, -2, -2};
    if (indices[which] == -2)
    {
        int index = -1;
        FindBuiltinVectorParam(kBillboardVectorNames[which], &index);
        indices[which] = index;
    }
    return indices[which];
}
const float kTwoPiF = 6.28318530717958647692f;
}  // namespace

ShaderKeyword GetBillboardFaceCameraPositionKeyword()
{
    static const ShaderKeyword keyword = GetOrCreateShaderKeyword("BILLBOARD_FACE_CAMERA_POS");
    return keyword;
}

void ComputeBillboardCameraVectors(const Matrix4x4f& worldToCamera, Vector3f& tangent, Vector3f& normal, float& angle)
{
    // The third row is the camera's z axis in world space. Turning its horizontal part by 90
    // degrees gives the tangent: (0, 0, -1) gives tangent (1, 0, 0) and normal (0, 0, -1).
    const Vector3f f(worldToCamera.Get(2, 0), worldToCamera.Get(2, 1), worldToCamera.Get(2, 2));
    tangent = Vector3f(-f.z, 0.0f, f.x);
    const float lengthSquared = tangent.x * tangent.x + tangent.z * tangent.z;
    // When the camera looks almost straight up or down, the horizontal part is too short to
    // normalize, so the camera's x axis serves as the tangent.
    if (lengthSquared <= 1e-6f)
        tangent = Vector3f(worldToCamera.Get(0, 0), worldToCamera.Get(0, 1), worldToCamera.Get(0, 2));
    else
        tangent = tangent / std::sqrt(lengthSquared);
    // (0, 1, 0) x tangent.
    normal = Vector3f(tangent.z, 0.0f, -tangent.x);
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (length > 0.0f)
        normal = normal / length;
    // This is the heading of the normal about the y axis, from +X toward +Z. Negative results gain
    // a full turn: normal (0, 0, -1) gives -pi/2, which becomes 3pi/2.
    angle = std::atan2(-tangent.x, tangent.z);
    if (angle < 0.0f)
        angle += kTwoPiF;
}

// The keyword is switched explicitly both ways, so an earlier setting can't linger. The angle
// travels in the fourth component of the camera position vector.
void SetBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values, bool faceCameraPosition,
                              const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    const ShaderKeyword keyword = GetBillboardFaceCameraPositionKeyword();
    if (faceCameraPosition)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
    Vector3f tangent, normal;
    float angle = 0.0f;
    ComputeBillboardCameraVectors(worldToCamera, tangent, normal, angle);
    const float vectors[3][4] = {{tangent.x, tangent.y, tangent.z, 0.0f},
                                 {normal.x, normal.y, normal.z, 0.0f},
                                 {cameraPosition.x, cameraPosition.y, cameraPosition.z, angle}};
    for (int i = 0; i < 3; ++i)
        if (const int index = BillboardVectorIndex(i); index >= 0)
            values.SetVectorParam(index, vectors[i][0], vectors[i][1], vectors[i][2], vectors[i][3]);
}

BillboardCameraParamsScope::BillboardCameraParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values)
    : m_Keywords(keywords), m_Values(values)
{
    // The keyword state and vectors are recorded up front, so several Set calls still return to
    // the state at construction.
    m_FaceCameraPosition = keywords.IsEnabled(GetBillboardFaceCameraPositionKeyword());
    for (int i = 0; i < 3; ++i)
        if (const int index = BillboardVectorIndex(i); index >= 0)
            std::memcpy(m_Saved[i], values.GetVectorParam(index), sizeof(m_Saved[i]));
}

BillboardCameraParamsScope::~BillboardCameraParamsScope()
{
    // If Set was never called there is nothing to undo, and changes made by calling
    // SetBillboardCameraParams directly are left in place.
    if (!m_Changed)
        return;
    if (m_FaceCameraPosition)
        m_Keywords.Enable(GetBillboardFaceCameraPositionKeyword());
    else
        m_Keywords.Disable(GetBillboardFaceCameraPositionKeyword());
    for (int i = 0; i < 3; ++i)
        if (const int index = BillboardVectorIndex(i); index >= 0)
            m_Values.SetVectorParam(index, m_Saved[i][0], m_Saved[i][1], m_Saved[i][2], m_Saved[i][3]);
}

void BillboardCameraParamsScope::Set(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    SetBillboardCameraParams(m_Keywords, m_Values, faceCameraPosition, worldToCamera, cameraPosition);
    m_Changed = true;
}
