/*
 * Resets, writes and looks up the current built-in values; of the functions here only FindTexEnv
 * checks its index, so SetVectorParam needs one in range.
 */
#include "GfxDevice/BuiltinShaderParams.h"

#include <cstring>

void BuiltinShaderParamValues::Reset()
{
    std::memset(m_Vectors, 0, sizeof(m_Vectors));
    std::memset(m_Matrices, 0, sizeof(m_Matrices));
    // Light positions start as (1, 0, 0, 0) instead of all zeros.
    for (int i = 0; i < 8; ++i)
        m_Vectors[kShaderVecLightPosition0 + i][0] = 1.0f;
    for (int i = 0; i < kShaderTexEnvCount; ++i)
        m_TexEnvs[i] = BuiltinTexEnvValue{0, 0, 6, -1};
}

void BuiltinShaderParamValues::SetVectorParam(int index, float x, float y, float z, float w)
{
    float* v = m_Vectors[index];
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

const BuiltinTexEnvValue* BuiltinShaderParamValues::FindTexEnv(int index, TextureDimension requested) const
{
    if (index < 0 || index >= kShaderTexEnvCount)
        return nullptr;
    const BuiltinTexEnvValue& env = m_TexEnvs[index];
    // Texture id 0 marks an empty slot, which even a kTexDimAny request does not match.
    if (env.textureID != 0 && (env.dim == requested || requested == kTexDimAny))
        return &env;
    return nullptr;
}
