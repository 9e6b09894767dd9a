#pragma once
// The ambient probe from the sky: the skybox material rendered into the six faces of a cube (one
// 128 x 128 temporary target reused for every face), each face read back and projected onto the
// nine spherical-harmonics basis functions per colour channel with solid-angle weights, then scaled
// by factors that fold the cosine-lobe convolution into the probe.

#include "Math/SphericalHarmonicsL2.h"
#include "Math/Vector3.h"

class ImageReference;
class Material;

namespace gi
{
// One capture face: the rows of its view basis (it looks along -r2; the texel at column coordinate
// u and row coordinate v has the direction -r2 + u r0 + v r1) and the pass a six-pass skybox draws
// it with.
struct SkyFace
{
    Vector3f r0, r1, r2;
    int skyboxPass;
};
const SkyFace& GetSkyFace(int face);

// The per-coefficient factors (convolution times normalisation, with the basis sign).
const float* GetSkyProbeFactors();

// Adds one face to `output`. The image is 32-bit float or 8-bit ARGB (alpha, red, green, blue);
// each colour value is multiplied by `scale`, then decoded (from gamma, after applying the
// intensity to its gamma encoding when the source is linear) and weighted by the texel's solid angle.
// The face is normalised to one sixth of the sphere.
void ProjectFaceToSphericalHarmonics(const ImageReference& image, const Vector3f& r0, const Vector3f& r1, const Vector3f& d, float scale,
                                     float intensity, bool sourceIsLinear, SphericalHarmonicsL2& output);

// Renders `material` as a skybox into faces of `faceSize` and projects them into `output` (added to
// it). False without render-texture support, in an invalid device state or without a temporary
// target. `usedFloat`, when given, receives whether the float read-back was used.
bool RenderSkyboxIntoSphericalHarmonics(Material* material, int faceSize, SphericalHarmonicsL2& output, float intensity,
                                        bool* usedFloat = nullptr);

// The capture both sky users share: the skybox drawn into six size x size faces of one temporary
// target (half-float when the device renders it, else 8-bit ARGB), the view of face f from the rows of
// faces[f], each face read back (rows flipped unless the device uses GL texture coordinates) and
// handed to `consume` with whether it is floating point. The render state is saved and restored.
// False without render-texture support, in an invalid device state or without a temporary target.
typedef void (*SkyFaceConsumer)(const ImageReference& image, int face, bool floatFaces, void* user);
bool RenderSkyboxFaces(Material* material, int size, const SkyFace faces[6], SkyFaceConsumer consume, void* user, bool* usedFloat);

// Zeroes `output`, then renders the skybox into it at 128 x 128 a face; false without a material or
// when the rendering fails.
bool SkyboxToSphericalHarmonics(Material* material, SphericalHarmonicsL2& output, float intensity);

// The draws a capture makes, for tests: called with the pass index of each six-pass face draw, or
// -1 for a whole-material draw. Null (the default) records nothing.
typedef void (*SkyDrawObserver)(int pass);
void SetSkyDrawObserver(SkyDrawObserver observer);
}  // namespace gi
