#pragma once
// The value parameters of a program that read the camera's built-in matrices: the projection, the
// view, its inverse and the view-projection. A pass's values are packed when it is applied, but the
// view and projection setters change those matrices afterwards too (GL.LoadOrtho after
// Material.SetPass, GL.PopMatrix back to the camera's): the GL devices note which of them changed
// and upload just those again before the next draw.

#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GpuProgram.h"

#include <cstdint>
#include <vector>

// Bit i stands for built-in matrix i.
constexpr uint32_t kCameraMatricesOfView =
    (1u << kShaderMatView) | (1u << kShaderMatInvView) | (1u << kShaderMatViewProj);
constexpr uint32_t kCameraMatricesOfProjection = (1u << kShaderMatProj) | (1u << kShaderMatViewProj);
constexpr uint32_t kCameraMatricesOfViewProjection = 1u << kShaderMatViewProj;
constexpr uint32_t kAllCameraMatrices = kCameraMatricesOfView | kCameraMatricesOfProjection;

struct CameraMatrixParam
{
    int builtin;         // the built-in matrix index
    int constantBuffer;  // the buffer in the parameters' list, -1 for a loose uniform
    GpuProgramValueParameter param;
};

// The built-in camera matrix a value parameter reads, -1 for any other parameter.
inline int CameraMatrixOfParam(const GpuProgramValueParameter& p)
{
    if ((p.nameId & kShaderPropBuiltinTagMask) != kShaderPropBuiltinMatrixTag || p.index < 0)
        return -1;
    const int index = p.nameId & 0x3FFFFFFF;
    return index < 32 && (kAllCameraMatrices & (1u << index)) ? index : -1;
}

// The parameters of the four camera matrices, loose uniforms and constant-buffer members alike;
// returns the bits of the matrices found.
inline uint32_t CollectCameraMatrixParams(const GpuProgramParameters& parameters, std::vector<CameraMatrixParam>& out)
{
    out.clear();
    uint32_t found = 0;
    auto scan = [&](const GpuValueParameterList& list, int buffer) {
        for (const GpuProgramValueParameter& p : list)
        {
            const int index = CameraMatrixOfParam(p);
            if (index < 0)
                continue;
            out.push_back(CameraMatrixParam{index, buffer, p});
            found |= 1u << index;
        }
    };
    scan(parameters.GetValueParams(), -1);
    const std::vector<GpuProgramConstantBuffer>& buffers = parameters.GetConstantBuffers();
    for (size_t b = 0; b < buffers.size(); ++b)
        scan(buffers[b].values, static_cast<int>(b));
    return found;
}
