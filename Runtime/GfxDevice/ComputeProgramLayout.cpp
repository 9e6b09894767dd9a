/*
 * Computes the bytes of one parameter's value; three 4x4 matrices, for example, take 16 * 4 * 3 =
 * 192.
 */
#include "GfxDevice/ComputeProgramLayout.h"

int32_t ComputeShaderParam::ByteSize() const
{
    if (rowCount > 1)
        return 16 * colCount * (arraySize > 0 ? arraySize : 1);
    return arraySize > 0 ? 16 * arraySize : 4 * colCount;
}
