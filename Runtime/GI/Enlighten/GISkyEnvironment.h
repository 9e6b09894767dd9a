#pragma once
// The sky as the real-time GI solver's environment: the skybox rendered into six small faces and
// converted to linear float texels (+X, -X, +Y, -Y, +Z, -Z, r x r texels of r, g, b, 1 each).

#include <cstdint>

class ImageReference;
class Material;

namespace gi
{
// False without render-texture support, in an invalid device state or without a temporary target.
bool CaptureSkyboxEnvironment(Material* material, int resolution, float* buffer, float intensity, bool* capturedAsFloat);
// Face f of a read-back image (ARGB float or ARGB bytes) into the buffer: each of r, g, b times the
// scale (1 for floats, 1/255 for bytes) and the intensity, taken to linear (with the gamma step),
// or, without it, first to gamma, then scaled, then back to linear.
void ConvertEnvironmentFace(const ImageReference& image, int face, float intensity, bool gammaStep, float* buffer);
}  // namespace gi
