#pragma once
// One texture stage of a fixed-function pass, as the shader-description parser builds it.

#include "GfxDevice/ShaderPropertyNames.h"

#include <cstdint>

struct TextureStage
{
    Tinctor::FastPropertyName texture;
    uint32_t colorCombiner;
    uint32_t alphaCombiner;
    struct ConstantChannel
    {
        float value;
        Tinctor::FastPropertyName property;
    } constantColor[4];
    Tinctor::FastPropertyName textureMatrix;
    uint8_t hasConstantColor;
    uint8_t reservedFlag;
};

// Defaults before the parser applies the stage's text: no texture, combiners 0x01010000 (colour)
// and 0x01050004 (alpha), a zero constant colour without properties, no texture matrix, flags 0.
TextureStage& InitTextureStage(TextureStage& stage);
