#pragma once

// A gamma-space value as the active colour space wants it: unchanged in a gamma project, converted
// to linear (the sRGB curve below 1, a 2.2 power above it or for a value that is not a number) in a
// linear one.
float GammaToActiveColorSpace(float value);
// The same with the colour space given (0 gamma, 1 linear; anything else counts as gamma).
float GammaToColorSpace(float value, int colorSpace);
