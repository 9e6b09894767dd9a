// Internal calls of QorvaEngine.GL: immediate-mode drawing, the matrix stacks and device state, all
// on the calling thread's graphics device. Every call is static; a thread without a device does
// nothing.

#include "GraphicsBindingSupport.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Objects/Startup/StaticConstantTables.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/Lighting/Skybox.h"
#include "Rendering/RenderManager.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Textures/GraphicsClear.h"

namespace
{
// The GL matrix stacks: world, view, projection; per eye in single-pass stereo the view, the
// world-to-camera kind and the projection.
enum { kGLWorldStack = 0, kGLViewStack = 1, kGLProjectionStack = 2 };
// Maps the index of a per-eye stack to the device's matrix kind. The order differs from the mono
// stacks above: index 0 is the view here but the world there, and index 1 is world-to-camera here
// but the view there. GLPop uses the same indices as literals, so the two must change together.
const int kGLStereoKinds[3] = {kStereoMatrixView, kStereoMatrixWorldToCamera, kStereoMatrixProj};

// The device's single-pass stereo mode, a member the device keeps for its subclasses.
struct GLStereoModeAccess : GfxDevice
{
    // Naming the member through the derived struct is what grants access to a protected member.
    // The resulting pointer is to a member of GfxDevice, so it applies to any device without a
    // cast, and no GLStereoModeAccess is ever created.
    static SinglePassStereo Of(const GfxDevice& device) { return device.*(&GLStereoModeAccess::m_SinglePassStereo); }
};

bool GLDeviceIsSinglePassStereo(const GfxDevice& device) { return GLStereoModeAccess::Of(device) != 0; }

// After an orthographic load in single-pass stereo: each eye's projection becomes the device's
// current one, its view and world-to-camera matrices identity.
void GLRefreshStereoAfterOrtho(GfxDevice& device)
{
    if (!GLDeviceIsSinglePassStereo(device))
        return;
    for (int eye = 0; eye < 2; ++eye)
    {
        const MonoOrStereoscopicEye e = static_cast<MonoOrStereoscopicEye>(eye);
        // Reads the projection back from the device, so the orthographic matrix must be loaded
        // before this function is called.
        device.SetStereoMatrix(e, kStereoMatrixProj, device.GetProjectionMatrix());
        device.SetStereoMatrix(e, kStereoMatrixView, Matrix4x4f::identity);
        device.SetStereoMatrix(e, kStereoMatrixWorldToCamera, Matrix4x4f::identity);
    }
}

// Saves the device's current matrices without changing them. Each push needs a GLPop under the
// same stereo mode, because the per-eye stacks are touched only in single-pass stereo; a switch in
// between would leave them at a different depth from the mono stacks.
void GLPush(GfxDevice& device)
{
    GetGLMatrixStack(kGLViewStack).Push(device.GetViewMatrix());
    GetGLMatrixStack(kGLWorldStack).Push(device.GetWorldMatrix());
    GetGLMatrixStack(kGLProjectionStack).Push(device.GetProjectionMatrix());
    if (!GLDeviceIsSinglePassStereo(device))
        return;
    // In stereo this adds six pushes, three kinds for each of two eyes, to the three above.
    for (int eye = 0; eye < 2; ++eye)
        for (int which = 0; which < 3; ++which)
            GetGLStereoMatrixStack(which, eye).Push(device.GetStereoMatrix(static_cast<MonoOrStereoscopicEye>(eye), kGLStereoKinds[which]));
}

void GLPop(GfxDevice& device)
{
    MatrixStack& world = GetGLMatrixStack(kGLWorldStack);
    MatrixStack& view = GetGLMatrixStack(kGLViewStack);
    MatrixStack& projection = GetGLMatrixStack(kGLProjectionStack);
    // All three stacks are popped before the device is written, and the device then gets what
    // GetTop returns after the pop.
    world.Pop();
    view.Pop();
    projection.Pop();
    device.SetProjectionMatrix(projection.GetTop());
    device.SetViewMatrix(view.GetTop());
    device.SetWorldMatrix(world.GetTop());
    if (!GLDeviceIsSinglePassStereo(device))
        return;
    for (int eye = 0; eye < 2; ++eye)
    {
        const MonoOrStereoscopicEye e = static_cast<MonoOrStereoscopicEye>(eye);
        // The three per-eye stacks go down together, matching the pushes in GLPush, before their
        // tops are loaded.
        for (int which = 0; which < 3; ++which)
            GetGLStereoMatrixStack(which, eye).Pop();
        device.SetStereoMatrix(e, kStereoMatrixProj, GetGLStereoMatrixStack(2, eye).GetTop());
        device.SetStereoMatrix(e, kStereoMatrixView, GetGLStereoMatrixStack(0, eye).GetTop());
        device.SetStereoMatrix(e, kStereoMatrixWorldToCamera, GetGLStereoMatrixStack(1, eye).GetTop());
    }
}
}  // namespace

extern "C" {
void GL_Vertex3(float x, float y, float z)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateVertex(x, y, z);
}

void GL_INTERNAL_CALL_Vertex(Vector3f* v)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateVertex(v->x, v->y, v->z);
}

void GL_INTERNAL_CALL_Color(ColorRGBAf* c)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateColor(c->r, c->g, c->b, c->a);
}

void GL_INTERNAL_CALL_TexCoord(Vector3f* v)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoord(v->x, v->y, v->z);
}

// The two-component forms pass 0 as the third coordinate, so GL_TexCoord2(x, y) equals
// GL_TexCoord3(x, y, 0).
void GL_TexCoord2(float x, float y)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoord(x, y, 0.0f);
}

void GL_TexCoord3(float x, float y, float z)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoord(x, y, z);
}

void GL_MultiTexCoord2(int32_t unit, float x, float y)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoordForUnit(unit, x, y, 0.0f);
}

void GL_MultiTexCoord3(int32_t unit, float x, float y, float z)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoordForUnit(unit, x, y, z);
}

void GL_INTERNAL_CALL_MultiTexCoord(int32_t unit, Vector3f* v)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoordForUnit(unit, v->x, v->y, v->z);
}

// The managed modes are the OpenGL primitive codes.
void GL_BeginInternal(int32_t mode)
{
    // Left unset for an unknown mode, so the raise in the default case must not return. The mode
    // is checked before the device is fetched, and a bad one raises even on a thread without a
    // device.
    GfxPrimitiveType primitive;
    switch (mode)
    {
        case 1: primitive = kPrimitiveLines; break;
        case 4: primitive = kPrimitiveTriangles; break;
        case 5: primitive = kPrimitiveTriangleStrip; break;
        case 7: primitive = kPrimitiveQuads; break;
        default: Scripting::RaiseEngineException("Invalid mode for GL.Begin");
    }
    // The vertex channels are those of the pass set last at this moment, so a script has to set
    // its pass before Begin.
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateBegin(primitive, GetLastSetPassChannels());
}

void GL_End()
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateEnd();
}

void GL_LoadOrtho()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, *device);
    GLRefreshStereoAfterOrtho(*device);
}

void GL_LoadPixelMatrix()
{
    GfxDevice* device = GetGfxDevice();
    RenderManager* manager = GetRenderManagerPtr();
    // The pixel rectangle comes from the camera being rendered. Outside camera rendering there is
    // none, and the matrices stay as they are.
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (device == nullptr || camera == nullptr)
        return;
    SetupPixelOrthoProjection(camera->GetCameraRect(true), *device, true, true);
    GLRefreshStereoAfterOrtho(*device);
}

void GL_LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // The edges become an origin and a size: left 0, right 640, bottom 0, top 480 give a 640 by
    // 480 rectangle at (0, 0). With bottom 480 and top 0 the height is -480, which turns the y
    // axis over.
    SetupPixelOrthoProjection(Rectf(left, bottom, right - left, top - bottom), *device, true, true);
    GLRefreshStereoAfterOrtho(*device);
}

void GL_INTERNAL_CALL_Viewport(Rectf* rect)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewport(RectfToRectInt(*rect));
}

void GL_INTERNAL_CALL_LoadProjectionMatrix(Matrix4x4f* matrix)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetProjectionMatrix(*matrix);
    // Recomputes the combined view-projection matrix, which would otherwise still reflect the old
    // projection.
    device->UpdateViewProjectionMatrix();
}

// Resets the view, not the world or projection matrix. In single-pass stereo each eye's view and
// world-to-camera matrices are reset too, so that the eyes agree with the mono view.
void GL_LoadIdentity()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetViewMatrix(Matrix4x4f::identity);
    if (!GLDeviceIsSinglePassStereo(*device))
        return;
    for (int eye = 0; eye < 2; ++eye)
    {
        device->SetStereoMatrix(static_cast<MonoOrStereoscopicEye>(eye), kStereoMatrixView, Matrix4x4f::identity);
        device->SetStereoMatrix(static_cast<MonoOrStereoscopicEye>(eye), kStereoMatrixWorldToCamera, Matrix4x4f::identity);
    }
}

void GL_INTERNAL_get_modelview(Matrix4x4f* value)
{
    // Without a device the caller still gets a defined matrix, the identity.
    GfxDevice* device = GetGfxDevice();
    *value = device != nullptr ? device->GetWorldViewMatrix() : Matrix4x4f::identity;
}

// Replaces the view matrix alone. The world matrix stays in force and remains part of what the
// getter returns.
void GL_INTERNAL_set_modelview(Matrix4x4f* value)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewMatrix(*value);
}

// The matrix replaces the world matrix; nothing is multiplied.
void GL_INTERNAL_CALL_MultMatrix(Matrix4x4f* matrix)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetWorldMatrix(*matrix);
}

void GL_PushMatrix()
{
    if (GfxDevice* device = GetGfxDevice())
        GLPush(*device);
}

void GL_PopMatrix()
{
    if (GfxDevice* device = GetGfxDevice())
        GLPop(*device);
}

// The conventions are those of the device that executes the commands.
void GL_INTERNAL_CALL_GetGPUProjectionMatrix(Matrix4x4f* projection, uint8_t renderIntoTexture, Matrix4x4f* value)
{
    // Works on a copy, so the caller's projection is unchanged, and without a device it is
    // returned as it came in.
    Matrix4x4f m = *projection;
    if (GfxDevice* device = GetRealGfxDevice())
    {
        const bool openGL = GetGraphicsCapabilities().usesOpenGLTextureCoords;
        // The last argument is true only when rendering into a texture without OpenGL texture
        // coordinates. With renderIntoTexture set, OpenGL conventions pass (true, false) and
        // others (false, true).
        device->CalculateDeviceProjectionMatrix(m, openGL, renderIntoTexture != 0 && !openGL);
    }
    *value = m;
}

uint8_t GL_get_wireframe()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr && device->GetWireframe();
}

void GL_set_wireframe(uint8_t value)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetWireframe(value != 0);
}

uint8_t GL_get_sRGBWrite()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr && device->GetSRGBWrite();
}

void GL_set_sRGBWrite(uint8_t value)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetSRGBWrite(value != 0);
}

uint8_t GL_get_invertCulling()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr && device->GetUserBackfaceMode();
}

// Serves set_invertCulling and SetRevertBackfacing.
void GL_set_invertCulling(uint8_t value)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetUserBackfaceMode(value != 0);
}

// Through the engine's clear, which draws the clear over the viewport where the device would clear
// the whole target.
void GL_INTERNAL_CALL_Internal_Clear(uint8_t clearDepth, uint8_t clearColor, ColorRGBAf* color, float depth)
{
    uint32_t flags = 0;
    if (clearColor)
        flags |= kGfxClearColor;
    // Depth and stencil are cleared together, stencil to 0. A call with only clearDepth set leaves
    // the color alone, although a color is still passed along.
    if (clearDepth)
        flags |= kGfxClearDepth | kGfxClearStencil;
    GraphicsClear(flags, *color, depth, 0, GetDefaultPassContext());
}

void GL_ClearWithSkybox(uint8_t clearDepth, MonoObject* cameraObject)
{
    Camera* camera = NativeArgumentOf<Camera>(cameraObject);
    GfxDevice* device = GetGfxDevice();
    if (camera == nullptr || device == nullptr)
        return;
    // The checks all come before the first change to the device. A camera without a skybox
    // material therefore leaves the matrices alone and clears nothing, even with clearDepth set.
    Material* skybox = FindSkyboxMaterial(*camera);
    if (skybox == nullptr)
        return;
    Matrix4x4f projection;
    // The sky gets a projection of its own from the camera, built for the camera's near distance,
    // in place of the camera's ordinary one.
    camera->GetSkyboxProjectionMatrix(camera->GetNear(), projection);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(camera->GetWorldToCameraMatrix());
    // One update after both matrices are set serves the skybox draw below.
    device->UpdateViewProjectionMatrix();
    // No color flag is set, so the black color is only a filler argument; the sky supplies the
    // color. The clear comes before the draw, so old depth values cannot hide the sky.
    if (clearDepth)
        GraphicsClear(kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, GetDefaultPassContext());
    DrawSkybox(skybox, *camera);
}

void GL_Flush()
{
    if (GfxDevice* device = GetGfxDevice())
        device->Flush();
}

// The device forgets its cached state; the matrices survive it.
void GL_InvalidateState()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // GLPush reads the matrices from the device, so it has to run before the invalidation, and
    // GLPop writes them back after it. The pair uses the same stacks as GL_PushMatrix, one level
    // above whatever a script has pushed, and leaves their depth unchanged.
    GLPush(*device);
    device->InvalidateState();
    GLPop(*device);
}

void GL_IssuePluginEvent(int32_t eventID)
{
    if (GfxDevice* device = GetGfxDevice())
        device->IssuePluginEvent(eventID);
}

void GL_IssuePluginEventInternal(void* callback, int32_t eventID)
{
    // The callback arrives from managed code as an untyped pointer, so the cast relies on the
    // script supplying a function with the GfxPluginEventCallback signature.
    if (GfxDevice* device = GetGfxDevice())
        device->IssuePluginEventWithCallback(reinterpret_cast<GfxPluginEventCallback>(callback), eventID);
}

void GL_RenderTargetBarrier()
{
    if (GfxDevice* device = GetGfxDevice())
        device->RenderTargetBarrier();
}
}  // extern "C"
