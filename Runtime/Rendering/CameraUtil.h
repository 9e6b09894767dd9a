#pragma once
// Small device routines shared by cameras, loops, image filters, GUI drawing and cube-map filters:
// saving and restoring the device matrices around a step, full-screen and pixel orthographic
// projections (with the half-texel shift of devices whose pixel centres lie on whole
// coordinates), float rectangles to whole pixels, and the device's world clip planes.

#include "GfxDevice/GfxDeviceTypes.h"
#include "Math/Matrix4x4.h"
#include "Math/Rect.h"
#include "Math/Vector3.h"
#include "GfxDevice/ShaderKeywords.h"
#include "GfxDevice/ShaderPropertySheet.h"

class BuiltinShaderParamValues;
class Camera;
class GfxDevice;
class RenderManager;
class RenderTexture;
struct ChannelAssigns;

class DeviceMatrixScope
{
public:
    explicit DeviceMatrixScope(GfxDevice& device);
    ~DeviceMatrixScope();
    DeviceMatrixScope(const DeviceMatrixScope&) = delete;
    DeviceMatrixScope& operator=(const DeviceMatrixScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

class DeviceViewProjectionScope
{
public:
    explicit DeviceViewProjectionScope(GfxDevice& device);
    ~DeviceViewProjectionScope();
    DeviceViewProjectionScope(const DeviceViewProjectionScope&) = delete;
    DeviceViewProjectionScope& operator=(const DeviceViewProjectionScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// While single-pass stereo is on, the device's stereo constants are saved at construction and
// restored at destruction.
class SinglePassStereoStateScope
{
public:
    explicit SinglePassStereoStateScope(GfxDevice& device);
    ~SinglePassStereoStateScope();
    SinglePassStereoStateScope(const SinglePassStereoStateScope&) = delete;
    SinglePassStereoStateScope& operator=(const SinglePassStereoStateScope&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Saved;
};

// What DrawCubemapFaceQuad draws with: the values the pass reads (applied, then emptied, at each
// quad), the channels of the pass (null: the immediate-mode defaults) and the device of the thread
// that made it.
struct CubemapFaceDrawContext
{
    CubemapFaceDrawContext();
    uint32_t reserved[2];
    const ChannelAssigns* channels;
    ShaderPropertySheet properties;
    GfxDevice& device;
};

// Draws one face of a cube render texture at a mip level as a quad over the whole target: each
// corner carries its face direction as texture coordinate (GetCubemapFaceCornerDirection), at the
// given depth. The device's full-clear preference clears the colour first.
void DrawCubemapFaceQuad(GfxDevice& device, CubemapFaceDrawContext& context, RenderTexture* target, int mip,
                         CubemapFace face, float depth);

// The six planes of projection x view stored as the built-in vectors
// "qorva_CameraWorldClipPlanes0" to "qorva_CameraWorldClipPlanes5".
void UpdateDeviceWorldClipPlanes(GfxDevice& device);

// What an on-demand render changes and puts back: the current camera, the active render texture,
// sRGB write, the viewport, the device matrices and the camera depth textures of the pass context.
struct CameraSavedRenderState
{
    int currentCamera = 0;
    int activeTexture = 0;
    bool sRGBWrite = false;
    RectInt viewport;
    Matrix4x4f world, view, projection;
    // The pass context's "_CameraDepthTexture" and "_CameraDepthNormalsTexture" entries, each kept
    // only when the context has it.
    struct DepthTextureEntry
    {
        bool present = false;
        TextureID texture = 0;
        TextureDimension dimension = 0;
    };
    DepthTextureEntry depthTextures[2];

    void Save(GfxDevice& device, RenderManager& manager);
    // Makes the saved camera current again (set up for rendering) and restores the rest.
    void Restore(GfxDevice& device, RenderManager& manager);
};

// x' = floor(x + 0.5), y' likewise; width' = trunc(x + width + 0.5) - x', height' likewise.
RectInt RectfToRectInt(const Rectf& rect);
void SetDeviceViewportRect(GfxDevice& device, const Rectf& rect);
// The camera's screen rectangle, or the whole screen without a camera.
Rectf GetCameraOrScreenRect(const Camera* camera);

// Whether the device's pixel centres lie on whole coordinates (Direct3D 9).
bool DeviceNeedsHalfTexelOffset(const GfxDevice& device);
// Whether the active colour target is the back buffer.
bool IsActiveTargetBackBuffer(GfxDevice& device);

void RectToOrthoMatrix(const Rectf& rect, Matrix4x4f& out);
void CalculateFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noOffset, GfxDevice& device, Matrix4x4f& out);
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noOffset, GfxDevice& device);
void SetupPixelOrthoProjection(const Rectf& rect, GfxDevice& device, bool resetView, bool flip);
void ApplyHalfTexelOffset(const GfxDevice& device, Matrix4x4f& matrix, bool flipTarget, bool flipSign);
void LoadScreenPixelMatrix(GfxDevice& device);

// The direction of each corner (0 to 3) of a cube face (0 to 5), as the face quad's texture
// coordinates; corner 0 is drawn at (0, 0), 1 at (1, 0), 2 at (1, 1), 3 at (0, 1).
const Vector3f& GetCubemapFaceCornerDirection(int face, int corner);

// The billboards' camera values. From the world-to-camera matrix: the tangent (the camera's Z axis
// crossed with world up, or the camera's X axis when it looks straight up or down), the normal (up
// crossed with the tangent) and the tangent's angle about Y in [0, 2pi).
void ComputeBillboardCameraVectors(const Matrix4x4f& worldToCamera, Vector3f& tangent, Vector3f& normal, float& angle);
// "BILLBOARD_FACE_CAMERA_POS" on or off in the keywords, "qorva_BillboardTangent" (tangent, 0),
// "qorva_BillboardNormal" (normal, 0) and "qorva_BillboardCameraParams" (position, angle).
void SetBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values, bool faceCameraPosition,
                              const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);
ShaderKeyword GetBillboardFaceCameraPositionKeyword();

// Saves the billboard keyword and the three vectors; Set changes them for a view of its own (a
// shadow map's); the end of the scope puts them back when Set was called.
class BillboardCameraParamsScope
{
public:
    BillboardCameraParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values);
    ~BillboardCameraParamsScope();
    BillboardCameraParamsScope(const BillboardCameraParamsScope&) = delete;
    BillboardCameraParamsScope& operator=(const BillboardCameraParamsScope&) = delete;
    void Set(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);

private:
    ShaderKeywordSet& m_Keywords;
    BuiltinShaderParamValues& m_Values;
    bool m_Changed = false;
    bool m_FaceCameraPosition = false;
    float m_Saved[3][4] = {};
};
