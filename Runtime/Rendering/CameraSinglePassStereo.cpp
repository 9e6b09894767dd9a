// The camera's single-pass stereo steps: both eyes drawn in one pass of the device.
#include "Rendering/Camera.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Textures/TempBufferPool.h"

#include <cmath>

namespace
{
enum { kKeywordSinglePassStereo = 27 };
}  // namespace

// With on false this does nothing, so the caller can call it unconditionally and hand the same
// flag to EndSinglePassStereo. The render target must already be active, because the eye viewports
// are scaled by its size.
void Camera::BeginSinglePassStereo(GfxDevice& device, ShaderPassContext& context, bool on)
{
    if (!on)
        return;
    device.SetSinglePassStereo(static_cast<SinglePassStereo>(GetGraphicsCapabilities().singlePassStereo));
    IVRDevice* vr = GetIVRDevice();
    int first = 0, end = 0;
    GetStereoEyeRange(first, end);
    for (int eye = first; eye < end; ++eye)
    {
        const Matrix4x4f& projection = GetStereoProjectionMatrix(eye);
        const Matrix4x4f& view = GetStereoViewMatrix(eye);
        Matrix4x4f inverseProjection;
        Matrix4x4f::Invert_Full(projection, inverseProjection);
        Matrix4x4f worldToCamera;
        // Scaling on the left negates the view's third row, which turns the camera's z axis round:
        // a point at view z -5 has z 5 in this matrix.
        worldToCamera.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        worldToCamera *= view;
        Matrix4x4f cameraToWorld;
        Matrix4x4f::Invert_Full(worldToCamera, cameraToWorld);
        device.SetStereoMatrix(eye, kStereoMatrixProj, projection);
        device.SetStereoMatrix(eye, kStereoMatrixView, view);
        device.SetStereoMatrix(eye, kStereoMatrixNonJitteredProj, projection);
        device.SetStereoMatrix(eye, kStereoMatrixInvProj, inverseProjection);
        device.SetStereoMatrix(eye, kStereoMatrixWorldToCamera, worldToCamera);
        device.SetStereoMatrix(eye, kStereoMatrixCameraToWorld, cameraToWorld);
        // The eye's part of the (double-wide) target, as the VR device gives it.
        Rectf r;
        if (vr != nullptr && vr->GetSinglePassEyeViewport(eye, &r))
        {
            const float w = float(device.GetActiveRenderTargetWidth()), h = float(device.GetActiveRenderTargetHeight());
            // The viewport comes as fractions of the target. Half is added to x alone before
            // truncating: on a target 2001 wide, x 0.5 gives 1001 and width 0.5 gives 1000, so the
            // right eye ends exactly at 2001.
            device.SetStereoViewport(eye, RectInt(int(std::trunc(w * r.x + 0.5f)), int(std::trunc(h * r.y)), int(std::trunc(w * r.width)),
                                                  int(std::trunc(h * r.height))));
        }
    }
    context.keywords.Enable(kKeywordSinglePassStereo);
    GetTempBufferPool().SetCurrentVRUsage(2);
}

// Stereo mode, keyword and pool usage go to fixed off values, not to what they were before the
// begin, so these pairs can't be nested.
void Camera::EndSinglePassStereo(GfxDevice& device, ShaderPassContext& context, bool on)
{
    if (!on)
        return;
    device.SetSinglePassStereo(static_cast<SinglePassStereo>(0));
    context.keywords.Disable(kKeywordSinglePassStereo);
    GetTempBufferPool().SetCurrentVRUsage(0);
}
