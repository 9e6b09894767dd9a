// The Direct3D 11 device's built-in camera constant buffers: "QorvaStereoGlobals" (mono, left-eye
// slots only) and "QorvaStereoGlobals_LeftRight" (both eyes), kept current by the matrix setters, with
// CPU copies of both blocks; the eye-index buffers and the alternates that stereo drawing binds.

#include "GfxDevice/d3d11/D3D11GfxDevice.h"

#include <cstring>

#include "Foundation/Log/Log.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertyNames.h"

namespace
{
// Byte offsets in a camera block, per eye e: the slot's first eye, + 64 e (positions + 16 e).
enum : uint32_t
{
    // For example, the right eye's view is at 128 + 64 = 192 and its position at 1024 + 16 = 1040.
    kCameraProjection = 0,
    kCameraView = 128,
    kCameraInverseView = 256,
    kCameraViewProjection = 384,
    kCameraStereoProjection = 512,     // stereo kind 16
    kCameraStereoInverseProjection = 640,  // kind 17
    kCameraWorldToCamera = 768,        // kind 4
    kCameraCameraToWorld = 896,        // kind 5
    kCameraEyePosition = 1024,
    kCameraScaleOffset = 1056,
};

int NameId(const char* name)
{
    return Tinctor::FastPropertyName(name).index;
}
}  // namespace

// Fills the CPU copies first and creates the buffers from them, so both start out equal. Matrices
// written before this call are zeroed and must be set again.
void D3D11GfxDevice::CreateCameraConstantBuffers()
{
    for (auto& block : m_StereoConstants)
        std::memset(block, 0, sizeof(block));
    // Each eye has a scale in x, y and an offset in z, w. Side by side, an x of 1 becomes 0.5 for
    // the left eye and 0.5 + 0.5 = 1 for the right, so each covers its own half.
    const float mono[8] = {1, 1, 0, 0, 1, 1, 0, 0}, sideBySide[8] = {0.5f, 1, 0, 0, 0.5f, 1, 0.5f, 0};
    std::memcpy(m_StereoConstants[0] + kCameraScaleOffset, mono, sizeof(mono));
    std::memcpy(m_StereoConstants[1] + kCameraScaleOffset, sideBySide, sizeof(sideBySide));
    m_DrawCallInfoCB = m_ConstantBuffers.Create(NameId("QorvaDrawCallInfo"), 16, nullptr);
    m_StereoCBs[0] = m_ConstantBuffers.Create(NameId("QorvaStereoGlobals"), kD3D11CameraBlockSize, m_StereoConstants[0]);
    m_StereoCBs[1] = m_ConstantBuffers.Create(NameId("QorvaStereoGlobals_LeftRight"), kD3D11CameraBlockSize, m_StereoConstants[1]);
    const int32_t left[4] = {0, 0, 0, 0}, right[4] = {1, 0, 0, 0};
    m_ConstantBuffers.Create(NameId("QorvaStereoEyeIndex"), 16, nullptr);
    m_ConstantBuffers.Create(NameId("QorvaEyeIndex_Left"), 16, left);
    m_ConstantBuffers.Create(NameId("QorvaEyeIndex_Right"), 16, right);
    // The ids are left, right, mono. One buffer holds both eyes' matrices and so stands for left
    // and right, while the eye index below has a buffer for each.
    m_ConstantBuffers.SetAlternates(NameId("QorvaStereoGlobals_LeftRight"), NameId("QorvaStereoGlobals_LeftRight"), NameId("QorvaStereoGlobals"),
                                    kD3D11CameraBlockSize);
    m_ConstantBuffers.SetAlternates(NameId("QorvaEyeIndex_Left"), NameId("QorvaEyeIndex_Right"), NameId("QorvaStereoEyeIndex"), 16);
    m_StereoConstantsSaved = false;
}

// Writes the CPU copy as well as the buffer, because SetStereoMatrix reads projections back from
// the copy and SaveStereoConstants takes its snapshot from it. Without a buffer only the copy
// changes. Offset plus size must stay within the block.
void D3D11GfxDevice::WriteCameraBlock(int block, uint32_t offset, const void* bytes, uint32_t size)
{
    std::memcpy(m_StereoConstants[block] + offset, bytes, size);
    if (m_StereoCBs[block])
        m_StereoCBs[block]->Write(offset, bytes, size, false);
}

void D3D11GfxDevice::SetStereoConstantBuffers(int leftId, int rightId, int monoId, int size)
{
    m_ConstantBuffers.SetAlternates(leftId, rightId, monoId, static_cast<uint32_t>(size));
}

void D3D11GfxDevice::SaveStereoConstants()
{
    // There is one snapshot, of the two-eye block only; a second save replaces the first.
    std::memcpy(m_SavedStereoConstants, m_StereoConstants[1], sizeof(m_SavedStereoConstants));
    m_StereoConstantsSaved = true;
}

void D3D11GfxDevice::RestoreStereoConstants()
{
    std::memcpy(m_StereoConstants[1], m_SavedStereoConstants, sizeof(m_SavedStereoConstants));
    // The whole block is sent, since any slot may have changed after the save.
    if (m_StereoCBs[1])
        m_StereoCBs[1]->SetData(m_StereoConstants[1]);
    m_StereoConstantsSaved = false;
}

void D3D11GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    if (invert == m_InvertProjectionMatrix)
        return;
    // The base class goes first so that the matrices read below already follow the new setting.
    GfxDevice::SetInvertProjectionMatrix(invert);
    WriteCameraBlock(0, kCameraProjection, GetDeviceProjectionMatrix().GetPtr(), 64);
    WriteCameraBlock(0, kCameraViewProjection, m_BuiltinParamValues.GetMatrixParam(kShaderMatViewProj), 64);
    m_TransformDirtyFlags |= kProjectionDirty;
    m_AppliedRasterState = nullptr;
}

void D3D11GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    WriteCameraBlock(0, kCameraView, GetViewMatrix().GetPtr(), 64);
    WriteCameraBlock(0, kCameraInverseView, m_BuiltinParamValues.GetMatrixParam(kShaderMatInvView), 64);
    WriteCameraBlock(0, kCameraViewProjection, m_BuiltinParamValues.GetMatrixParam(kShaderMatViewProj), 64);
}

void D3D11GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    // Sends the projection converted for the device, not the matrix passed in. The view-projection
    // slot is left to UpdateViewProjectionMatrix.
    WriteCameraBlock(0, kCameraProjection, GetDeviceProjectionMatrix().GetPtr(), 64);
}

void D3D11GfxDevice::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    WriteCameraBlock(0, kCameraViewProjection, m_BuiltinParamValues.GetMatrixParam(kShaderMatViewProj), 64);
}

// Eye 2 writes the left slots of block 0, eye 0 the left slots of block 1 and eye 1 its right
// slots. Set an eye's projection before its view: the view case multiplies by the projection
// already stored, and the projection case leaves the view-projection as it was.
void D3D11GfxDevice::SetStereoMatrix(MonoOrStereoscopicEye eye, int kind, const Matrix4x4f& matrix)
{
    GfxDevice::SetStereoMatrix(eye, kind, matrix);
    // The mono buffer keeps its matrices in the left-eye slots; each eye its own in the second block.
    const int block = eye == 2 ? 0 : 1;
    const uint32_t e = eye == 1 ? 1 : 0;
    Matrix4x4f m = matrix;
    switch (kind)
    {
    case kStereoMatrixProj:
        CalculateDeviceProjectionMatrix(m, GetGraphicsCapabilities().usesOpenGLTextureCoords, m_InvertProjectionMatrix);
        WriteCameraBlock(block, kCameraProjection + 64 * e, m.GetPtr(), 64);
        break;
    case kStereoMatrixView:
    {
        WriteCameraBlock(block, kCameraView + 64 * e, m.GetPtr(), 64);
        Matrix4x4f inverse, viewProjection, projection;
        Matrix4x4f::Invert_General3D(m, inverse);
        WriteCameraBlock(block, kCameraInverseView + 64 * e, inverse.GetPtr(), 64);
        // The stored projection is already converted for the device, so the product agrees with
        // the projection slot.
        std::memcpy(projection.GetPtr(), m_StereoConstants[block] + kCameraProjection + 64 * e, 64);
        MultiplyMatrices4x4(projection, m, viewProjection);
        WriteCameraBlock(block, kCameraViewProjection + 64 * e, viewProjection.GetPtr(), 64);
        break;
    }
    case kStereoMatrixWorldToCamera: WriteCameraBlock(block, kCameraWorldToCamera + 64 * e, m.GetPtr(), 64); break;
    // Stored as passed in, without the device conversion that kStereoMatrixProj gets.
    case kStereoMatrixNonJitteredProj: WriteCameraBlock(block, kCameraStereoProjection + 64 * e, m.GetPtr(), 64); break;
    case kStereoMatrixInvProj: WriteCameraBlock(block, kCameraStereoInverseProjection + 64 * e, m.GetPtr(), 64); break;
    case kStereoMatrixCameraToWorld:
    {
        WriteCameraBlock(block, kCameraCameraToWorld + 64 * e, m.GetPtr(), 64);
        // Elements 12 to 14 are the translation of a column-major matrix, which for camera to
        // world is the eye's position.
        const float position[4] = {m.GetPtr()[12], m.GetPtr()[13], m.GetPtr()[14], 1.0f};
        WriteCameraBlock(block, kCameraEyePosition + 16 * e, position, 16);
        break;
    }
    default: ErrorString("Invalid param to SetStereoMatrix()"); break;
    }
}
