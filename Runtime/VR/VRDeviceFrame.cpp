// The VR device's frame pacing and the operations stereo cameras, render loops and graphics back
// ends call while rendering each eye.
#include "VR/VRDevice.h"

#include "VR/VREyeTextures.h"
#include "VR/VRTrackedNodes.h"

#include "Foundation/Threads/Thread.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "Math/Matrix4x4.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>

namespace
{
// Carries a VR frame through BeginFrame, SubmitFrame and PostPresent, which share m_FrameIndex
// until the present is done. In between, BeginStereoCamera and EndStereoCamera enclose a camera's
// rendering, while BeginEye and EndEye choose the target and viewport and keep m_CurrentEye for
// the occlusion mesh. The back end hears of these steps through main events and render events;
// OnRenderEvent handles the latter where the graphics device executes commands. The record filled
// by the back end selects the sync mode, flush mode and optional callbacks, and the frame and
// camera steps do nothing while the device is inactive.
const float kPi = 3.14159265358979f;

// Waits for the Direct3D 11 device to finish the submitted frame (bounded polls of an event query).
void WaitForD3D11()
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    ID3D11Device* device = GetD3D11Device();
    if (context == nullptr || device == nullptr)
        return;
    context->Flush();
    D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
    ID3D11Query* query = nullptr;
    if (device->CreateQuery(&desc, &query) < 0 || query == nullptr)
        return;
    context->End(query);
    // Only S_FALSE keeps the loop going, so both completion and an error end it. The 2000-poll cap
    // keeps a stalled GPU from blocking this thread forever; when it is reached, the frame may
    // still be unfinished. Flags of 0 let GetData flush the query's own End, which was issued
    // after the Flush above.
    for (int poll = 0; poll < 2000 && context->GetData(query, nullptr, 0, 0) == S_FALSE; ++poll)
        Thread::Sleep(0.0005);
    query->Release();
}

// What the executing device does for the record's GPU flush mode at submit and present.
void FlushGPU(GfxDevice& device, int flushMode, int event)
{
    const GfxDeviceRenderer renderer = device.GetRenderer();
    // Mode 1 waits for the GPU at submit and flushes again at present; mode 2 only flushes at
    // present. Other modes, and renderers other than Direct3D 11 and 12, do nothing here.
    if (event == kVRRenderEventSubmitted && flushMode == 1)
    {
        if (renderer == kGfxRendererD3D11)
            WaitForD3D11();
        else if (renderer == kGfxRendererD3D12)
            device.FinishRendering();
    }
    else if (event == kVRRenderEventPresented && (flushMode == 1 || flushMode == 2))
    {
        if (renderer == kGfxRendererD3D11)
        {
            if (ID3D11DeviceContext* context = GetD3D11DeviceContext())
                context->Flush();
        }
        else if (renderer == kGfxRendererD3D12)
            device.Flush();
    }
}

bool SinglePassStereoSetting()
{
    // Without player settings, single-pass counts as off, so callers get one texture per eye.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->singlePassStereoRendering;
}

}  // namespace

// The graphics capabilities' single-pass stereo kind (0 none, 1 double-wide, 2 texture array).
int SinglePassStereoKind() { return GetGraphicsCapabilities().singlePassStereo; }

void ReportSinglePassStereoFallback()
{
    // Set only when the message is really printed: a call made while the setting is off does not
    // use up the one report.
    static bool said = false;
    if (said || !SinglePassStereoSetting() || SinglePassStereoKind() != 0)
        return;
    said = true;
    const GfxDevice* device = GetMainGfxDevice();
    const char* name = device != nullptr ? GetGfxDeviceTypeName(device->GetRenderer()) : "graphics";
    printf_console("VR: \"singlePassStereoRendering\" is on, but the %s device has no single-pass stereo: stereo cameras fall back to "
                   "multi-pass (one pass per eye)\n",
                   name);
}

int RequestedEyeTextureLayout()
{
    if (!SinglePassStereoSetting())
        return kVRLayoutSeparate;
    switch (SinglePassStereoKind())
    {
        case 1: return kVRLayoutDoubleWide;
        case 2: return kVRLayoutArray;
        // A kind this switch does not know gets separate textures, the same layout as no
        // single-pass support.
        default: return kVRLayoutSeparate;
    }
}

// --- frame pacing -----------------------------------------------------------------------------

void VRDevice::BeginFrame()
{
    if (!IsActive())
        return;
    GfxDevice* device = GetGfxDevice();
    // Set by SetShowDeviceView and kept until a frame begins on an active device, so a change made
    // while inactive still gets its clear.
    if (m_ClearPending)
    {
        if (device != nullptr)
            device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        m_ClearPending = false;
    }
    SendRenderEvent(kVRRenderEventBeginFrame, m_FrameIndex);
    // Mode 2 waits for the fence PostPresent inserted after the previous present, which stops the
    // CPU from running further ahead of the GPU. Zero means no fence is pending, and resetting it
    // makes each fence waited on once.
    if (m_Record.frameSyncMode == 2 && m_PendingFence != 0)
    {
        if (device != nullptr)
            device->WaitOnCPUFence(m_PendingFence);
        m_PendingFence = 0;
    }
    SendMainEvent(kVRMainEventBeginFrame, m_FrameIndex);
    // Must come before the cameras render: BeginEye reads the layout of the set selected here.
    if (m_EyeTextures)
        m_EyeTextures->SelectFrameSet(m_FrameIndex);
    MoveTrackedCameras();
}

void VRDevice::SubmitFrame()
{
    if (!IsActive())
        return;
    // The eyes are copied before either submit event is sent, so the back end is told of the frame
    // only after its copy was issued.
    if (m_EyeTextures)
        m_EyeTextures->CopyToDevice(m_RenderViewportScale);
    SendRenderEvent(kVRRenderEventSubmitted, m_FrameIndex);
    // Mode 1 drains the GPU within the same frame, before the main submit event; mode 2 defers its
    // wait to the next BeginFrame.
    if (m_Record.frameSyncMode == 1)
        DrainGPU();
    SendMainEvent(kVRMainEventSubmitFrame, m_FrameIndex);
}

void VRDevice::PostPresent()
{
    if (!IsActive())
        return;
    SendRenderEvent(kVRRenderEventPresented, m_FrameIndex);
    SendMainEvent(kVRMainEventPostPresent, m_FrameIndex);
    if (m_Record.frameSyncMode == 2)
        if (GfxDevice* device = GetGfxDevice())
            m_PendingFence = device->InsertCPUFence();
    // Advanced last so that the present events carry the same index as this frame's begin and
    // submit events. Inactive frames return early and do not count.
    m_FrameIndex++;
}

void VRDevice::OnRenderEvent(int event, unsigned data)
{
    // Runs where the graphics device executes commands (the worker thread when threaded). The
    // bracket around the runtime's own rendering (which makes the device forget its cached state)
    // is only needed when a runtime callback runs.
    GfxDevice* device = GetRealGfxDevice();
    const bool bracket = device != nullptr && m_Record.onRenderEvent != nullptr;
    if (bracket)
        device->BeforePluginRender();
    // Comes before the callback, so with flush mode 1 on Direct3D the runtime's submit handler
    // runs after the wait for the frame's GPU work. It also runs when the back end has no
    // callback.
    if (device != nullptr)
        FlushGPU(*device, m_Record.gpuFlushMode, event);
    if (m_Record.onRenderEvent != nullptr)
        m_Record.onRenderEvent(event, data);
    if (bracket)
        device->AfterPluginRender();
}

// --- stereo cameras ---------------------------------------------------------------------------

void VRDevice::BeginStereoCamera(Camera*, bool combinedCulling)
{
    if (IsActive())
        SendMainEvent(kVRMainEventBeginStereoCamera, combinedCulling ? 1 : 0);
}

void VRDevice::BeginEye(Camera* camera, int eye, int mode)
{
    if (!IsActive())
        return;
    // DrawOcclusionMesh draws only while this is 0 or more; EndEye puts it back to -1.
    m_CurrentEye = eye;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        device->SetStereoEyeIndex(eye);
    // With eye textures the camera renders into the eye's texture; with driver stereo it renders
    // into that eye's back buffer. If neither applies, the target stays as it was.
    if (m_Record.eyeTextureCount > 0)
        camera->SetTargetTexture(GetEyeTexture(eye));
    else if (m_Descriptor.driverStereo != 0 && device != nullptr)
        device->SetDisplayRenderTarget(eye);
    const VREyeTextureSet* set = m_EyeTextures ? m_EyeTextures->GetCurrentSet() : nullptr;
    const float s = m_RenderViewportScale;
    // In a double-wide texture each eye owns half the width. With s = 0.8, eye 1 gets x 0.5, width
    // 0.4 and height 0.8, while mode 1 covers both eyes in one pass from x 0 with width 0.8. The
    // layout comes from the current set, not from the player setting.
    if (set != nullptr && set->layout == kVRLayoutDoubleWide)
        camera->SetNormalizedViewportRect(Rectf(mode == 1 ? 0.0f : eye * 0.5f, 0.0f, s * (mode == 1 ? 1.0f : 0.5f), s));
    else
        camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, s, s));
}

void VRDevice::EndEye(Camera*, int eye)
{
    if (!IsActive())
        return;
    m_CurrentEye = -1;
    if (GfxDevice* device = GetGfxDevice())
        device->SetStereoEyeIndex(0);
    SendRenderEvent(kVRRenderEventEyeDone, static_cast<unsigned>(eye));
}

void VRDevice::EndStereoCamera(Camera* camera)
{
    if (!IsActive())
        return;
    // In mirror mode the eye is closed here rather than before, so the eye-done event for eye 1
    // follows the blit.
    if (camera->GetStereoMirrorMode())
    {
        if (m_EyeTextures)
            m_EyeTextures->BlitEyesToTarget();
        EndEye(camera, 1);
    }
    // Driver stereo: what draws after the camera (overlays, the next camera) starts on the left back
    // buffer again instead of staying on the right eye's.
    if (m_Record.eyeTextureCount <= 0 && m_Descriptor.driverStereo != 0)
        if (GfxDevice* device = GetGfxDevice())
            device->SetDisplayRenderTarget(0);
    // Needs the user's setting, a mirror mode from the back end and eye textures. Without a mirror
    // rectangle of its own, the picture fills the whole 0 to 1 area.
    if (m_ShowDeviceView && m_Record.mirrorMode != 0 && m_EyeTextures)
    {
        const Rectf rect = m_Record.useMirrorRect
                               ? Rectf(m_Record.mirrorRect[0], m_Record.mirrorRect[1], m_Record.mirrorRect[2], m_Record.mirrorRect[3])
                               : Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        m_EyeTextures->MirrorToScreen(m_Record.mirrorMode, rect, m_RenderViewportScale);
    }
}

Matrix4x4f VRDevice::GetEyeViewMatrix(Camera* camera, int eye)
{
    // Tracked nodes take precedence over the camera's own matrix and separation; the transform's
    // instance id tells the nodes which camera is meant.
    if (m_Nodes)
    {
        const int id = camera->GetGameObject().QueryComponentTransform()->GetInstanceID();
        return m_Nodes->GetNodeViewMatrix(eye == 1 ? kVRRightEyeNode : kVRLeftEyeNode, id);
    }
    Matrix4x4f view = camera->GetWorldToCameraMatrix();
    float offset = camera->GetStereoSeparation() * (eye * 2 - 1) * 0.5f;
    if (m_Record.mirroredEyeOffset)
        offset = -offset;
    view.m_Data[12] += offset;
    return view;
}

Matrix4x4f VRDevice::GetEyeProjectionMatrix(Camera* camera, int eye)
{
    Matrix4x4f projection;
    // The back end's matrix wins. If it has no callback or the callback returns false, the
    // camera's own field of view and aspect are used, overwriting anything the callback left in
    // the matrix.
    if (m_Record.getProjectionMatrix != nullptr &&
        m_Record.getProjectionMatrix(eye, camera->GetNear(), camera->GetFar(), projection.m_Data))
        return projection;
    projection.SetPerspective(camera->GetFov(), camera->GetAspect(), camera->GetNear(), camera->GetFar());
    return projection;
}

void VRDevice::GetCullingParameters(Camera* camera, Matrix4x4f* view, Matrix4x4f* projection, float* separation)
{
    if (m_Nodes)
    {
        const int id = camera->GetGameObject().QueryComponentTransform()->GetInstanceID();
        *view = m_Nodes->GetNodeViewMatrix(kVRCenterEyeNode, id);
        *separation = m_Nodes->MeasuredEyeSeparation();
    }
    else
    {
        *view = camera->GetWorldToCameraMatrix();
        *separation = camera->GetStereoSeparation();
    }
    const float fov = camera->GetFov();
    // One frustum serves both eyes when its apex sits behind them, at the distance where its
    // half-width equals half the separation. The tangent takes half the field of view, converted
    // from degrees to radians: separation 0.064 at 90 degrees gives 0.032 / 1 = 0.032.
    const float back = (*separation * 0.5f) / std::tan(fov * 0.5f / 360.0f * 2.0f * kPi);
    // View space looks down negative z, so subtracting from the z translation moves the viewpoint
    // backwards.
    view->m_Data[14] -= back;
    // Eye index 2 asks the back end for the projection that covers both eyes.
    if (m_Record.getProjectionMatrix != nullptr &&
        m_Record.getProjectionMatrix(2, camera->GetNear(), camera->GetFar(), projection->m_Data))
        return;
    // Near and far grow by the same distance the viewpoint moved back, so both planes stay where
    // they were in the scene.
    projection->SetPerspective(fov, camera->GetAspect(), camera->GetNear() + back, camera->GetFar() + back);
}

bool VRDevice::GetSinglePassEyeViewport(int eye, Rectf* out)
{
    // Only double-wide splits a target into halves. On false, out is left untouched and the caller
    // must keep its own viewport.
    if (!SinglePassStereoSetting() || SinglePassStereoKind() != 1)
        return false;
    *out = Rectf(eye * 0.5f, 0.0f, 0.5f, 1.0f);
    return true;
}

float VRDevice::GetStereoSeparation() { return m_Nodes ? m_Nodes->MeasuredEyeSeparation() : 0.064f; }

// --- occlusion mesh ---------------------------------------------------------------------------

void VRDevice::DrawOcclusionMesh()
{
    if (!IsActive() || m_CurrentEye < 0)
        return;
    // Called even when the back end supplies no mesh, since that check comes afterwards.
    if (m_Record.beforeOcclusionMesh != nullptr)
        m_Record.beforeOcclusionMesh(m_CurrentEye);
    if (m_Record.getOcclusionMesh == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (device->GetSinglePassStereo() == 1)
    {
        // Single-pass is switched off so that each eye's own mesh is drawn once, into its own
        // half; the mode and viewport are restored below for the draws that follow.
        device->SetSinglePassStereo(0);
        const RectInt saved = device->GetViewport();
        for (int eye = 0; eye < 2; ++eye)
        {
            Rectf r;
            if (GetSinglePassEyeViewport(eye, &r))
            {
                const float w = float(device->GetActiveRenderTargetWidth()), h = float(device->GetActiveRenderTargetHeight());
                // Scales the normalised half to pixels: on a 2048 by 1024 target, eye 1 gets x
                // 1024, width 1024 and height 1024.
                device->SetViewport(RectInt(int(r.x * w), int(r.y * h), int(r.width * w), int(r.height * h)));
            }
            DrawOcclusionMeshOfEye(eye);
        }
        device->SetViewport(saved);
        device->SetSinglePassStereo(1);
    }
    else
        DrawOcclusionMeshOfEye(m_CurrentEye);
}

void VRDevice::DrawOcclusionMeshOfEye(int eye)
{
    const float* vertices = nullptr;
    const int* indices = nullptr;
    int count = 0;
    // The caller has already checked that getOcclusionMesh is set. The back end keeps ownership of
    // both arrays, and count is the number of indices, not of vertices or triangles.
    if (!m_Record.getOcclusionMesh(eye, &vertices, &indices, &count) || count <= 0 || vertices == nullptr || indices == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    Shader* shader = GetClearShader();
    Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->subShaders.empty())
        return;
    const int active = shader->GetActiveSubShaderIndex();
    // An active index outside the list falls back to the first subshader.
    Tinctor::SubShader* subShader = runtime->subShaders[active >= 0 && active < int(runtime->subShaders.size()) ? active : 0];
    // The pass is picked below by using the clear flags as an index, which relies on the clear
    // shader having exactly 8 passes; otherwise no mesh is drawn.
    if (subShader->passes.size() != 8)
        return;
    // Copies of the device's matrices, taken before they are replaced and put back at the end, so
    // the camera's later draws are unaffected.
    const Matrix4x4f world = device->GetWorldMatrix(), view = device->GetViewMatrix(), projection = device->GetProjectionMatrix();
    Matrix4x4f ortho;
    // Mesh positions run from 0 to 1 across the viewport, so (0.5, 0.5) lands in the middle of the
    // eye whatever its size in pixels.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    const ChannelAssigns* channels = subShader->passes[kGfxClearColor | kGfxClearDepth]->ApplyPass(0, nullptr, GetDefaultPassContext());
    device->ImmediateBegin(kPrimitiveTriangles, channels);
    device->ImmediateColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Each index selects an x, y pair: index 3 reads floats 6 and 7. The fixed depth of 0.1 lies
    // close to the front of the -1 to 100 range.
    for (int i = 0; i < count; ++i)
        device->ImmediateVertex(vertices[indices[i] * 2], vertices[indices[i] * 2 + 1], 0.1f);
    device->ImmediateEnd();
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
}

// --- settings ---------------------------------------------------------------------------------

void VRDevice::SetShowDeviceView(bool value)
{
    if (value == m_ShowDeviceView)
        return;
    m_ShowDeviceView = value;
    // Requested even while inactive; the next active BeginFrame then clears what the old view
    // setting left behind.
    m_ClearPending = true;
    if (IsActive())
        SendMainEvent(kVRMainEventShowDeviceView, value ? 1 : 0);
}

void VRDevice::Recenter()
{
    // A request made while inactive is dropped, not kept for later.
    if (IsActive())
        SendMainEvent(kVRMainEventRecenter, 0);
}

void VRDevice::SetRenderViewportScale(float scale)
{
    scale = std::clamp(scale, 0.0f, 1.0f);
    // Compared after clamping, so asking for 1.5 when the scale is already 1.0 changes nothing and
    // does not call the back end.
    if (std::fabs(scale - m_RenderViewportScale) <= 1e-6f)
        return;
    // Stored even while inactive, since BeginEye and SubmitFrame read it on later frames; only the
    // back end's callback depends on the device being active.
    m_RenderViewportScale = scale;
    if (IsActive() && m_Record.setViewportScale != nullptr)
        m_Record.setViewportScale(scale);
}
