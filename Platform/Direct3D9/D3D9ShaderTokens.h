#pragma once
// The runtime's check of a shader token stream, as CreateVertexShader and CreatePixelShader make
// it: a version token of the stage within the device's caps, instructions whose length fields
// cover their parameter tokens, registers of types and numbers the model has, and the end token.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct D3D9ShaderCheck
{
    uint32_t version = 0;
    size_t tokenCount = 0;                // end token included
    std::vector<uint32_t> constantsRead;  // float constant registers read (sorted, once each)
};

// maxTokens bounds the walk (the runtime has none: it reads to the end token). maxVertexConstants
// is the device's float constant count for vertex shaders.
bool CheckD3D9ShaderTokens(const uint32_t* tokens, size_t maxTokens, bool pixel, uint32_t maxVersion, uint32_t maxVertexConstants,
                           D3D9ShaderCheck& result, std::string& error);
