/*
 * Looks up the active colour space and delegates to the explicit variant, so one function decides
 * whether to convert.
 */
#include "Shaders/ActiveColorSpace.h"

#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"

float GammaToColorSpace(float value, int colorSpace)
{
    if (colorSpace != kLinearColorSpace)
        return value;
    return GammaToLinearSpace(value);
}

float GammaToActiveColorSpace(float value)
{
    return GammaToColorSpace(value, GetActiveColorSpace());
}
