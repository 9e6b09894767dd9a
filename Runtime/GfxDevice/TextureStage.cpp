/*
 * Overwrites a caller-owned stage in place with its defaults and returns the same stage, with
 * index -1 for each unset property name.
 */
#include "GfxDevice/TextureStage.h"

TextureStage& InitTextureStage(TextureStage& stage)
{
    stage.texture.index = -1;
    stage.colorCombiner = 0x01010000u;
    stage.alphaCombiner = 0x01050004u;
    for (TextureStage::ConstantChannel& c : stage.constantColor)
    {
        c.value = 0.0f;
        c.property.index = -1;
    }
    stage.textureMatrix.index = -1;
    stage.hasConstantColor = 0;
    stage.reservedFlag = 0;
    return stage;
}
