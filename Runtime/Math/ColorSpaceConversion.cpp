/*
 * Evaluates the sRGB transfer curve and its inverse on single floats; the colour overloads run the
 * scalar version on red, green and blue and pass alpha through.
 */
#include "Math/ColorSpaceConversion.h"

#include <cmath>

float GammaToLinearSpace(float value)
{
    // Negative inputs take this linear branch too, so -0.1 gives about -0.0077, whereas
    // LinearToGammaSpace returns 0 for them.
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return 12.92f * value;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 1.0f / 2.2f);
}

ColorRGBAf GammaToLinearSpace(const ColorRGBAf& color)
{
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

ColorRGBAf LinearToGammaSpace(const ColorRGBAf& color)
{
    return ColorRGBAf(LinearToGammaSpace(color.r), LinearToGammaSpace(color.g), LinearToGammaSpace(color.b), color.a);
}
