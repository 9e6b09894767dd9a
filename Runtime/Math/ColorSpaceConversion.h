#pragma once

// Conversion of colour values between sRGB gamma space and linear space, with the curve of the
// sRGB standard below 1 and a plain 2.2 power above it (HDR values keep growing smoothly).

#include "Math/Color.h"

// v <= 0.04045: v / 12.92; v < 1: ((v + 0.055) / 1.055)^2.4; v = 1: 1; above: v^2.2.
float GammaToLinearSpace(float value);
// v <= 0: 0; v <= 0.0031308: 12.92 v; v < 1: 1.055 v^(1/2.4) - 0.055; v = 1: 1; above: v^(1/2.2).
float LinearToGammaSpace(float value);

// Red, green and blue converted; alpha unchanged.
ColorRGBAf GammaToLinearSpace(const ColorRGBAf& color);
ColorRGBAf LinearToGammaSpace(const ColorRGBAf& color);
