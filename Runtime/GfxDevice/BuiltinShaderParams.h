#pragma once

// Shader parameters that the engine sets itself: the indices the device fills, and the per-device
// block that holds their current values in index order (their names are in BuiltinShaderParamNames.h).

#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/BuiltinShaderParamNames.h"

enum BuiltinShaderVectorParam
{
    kShaderVecLightColor0 = 0,
    kShaderVecLightPosition0 = 8,
    kShaderVecSpotDirection0 = 16,
    kShaderVecLightAtten0 = 24,
    kShaderVecProjectionParams = 38,
    kShaderVecShadowOffsets0 = 45,
    kShaderVecShadowSplitSpheres0 = 53,
    kShaderVecCameraWorldClipPlanes0 = 88,
    kShaderVecStereoEyeIndex = 122
};

enum BuiltinShaderMatrixParam
{
    kShaderMatProj = 0,
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
    kShaderMatWorldToShadow = 6
};

struct BuiltinTexEnvValue
{
    TextureID textureID;
    TextureDimension dim;
    int32_t value2;  // 6 initially
    int32_t value3;  // -1 initially
};

// The block of current built-in values of a device: 123 vectors, 19 column-major matrices,
// 25 texture environments.
class BuiltinShaderParamValues
{
public:
    BuiltinShaderParamValues() { Reset(); }
    void Reset();

    float* GetVectorParam(int index) { return m_Vectors[index]; }
    const float* GetVectorParam(int index) const { return m_Vectors[index]; }
    void SetVectorParam(int index, float x, float y, float z, float w);
    float* GetMatrixParam(int index) { return m_Matrices[index]; }
    const float* GetMatrixParam(int index) const { return m_Matrices[index]; }
    BuiltinTexEnvValue& GetTexEnvParam(int index) { return m_TexEnvs[index]; }
    const BuiltinTexEnvValue& GetTexEnvParam(int index) const { return m_TexEnvs[index]; }

    // A texture environment matches when it holds a texture of the requested dimension
    // (a request for dimension 6 accepts any); null otherwise.
    const BuiltinTexEnvValue* FindTexEnv(int index, TextureDimension requested) const;

private:
    float m_Vectors[kShaderVecCount][4];
    float m_Matrices[kShaderMatCount][16];
    BuiltinTexEnvValue m_TexEnvs[kShaderTexEnvCount];
};
