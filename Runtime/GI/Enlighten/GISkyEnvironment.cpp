/*
 * Renders the skybox into six square faces and converts each to linear float texels in one buffer.
 * CaptureSkyboxEnvironment passes the face table and ConvertFace to RenderSkyboxFaces, and
 * ConvertFace picks the colour path and calls ConvertEnvironmentFace, which writes the face at its
 * own offset. The caller owns the buffer and must give it room for 6 * r * r * 4 floats.
 */
#include "GI/Enlighten/GISkyEnvironment.h"

#include "GI/SkyboxSphericalHarmonics.h"

#include "GfxDevice/Formats/Image.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"

#include <cstring>

namespace gi
{
namespace
{
// +X, -X, +Y, -Y, +Z, -Z, with the pass a six-sided skybox draws each face with.
const SkyFace kEnvironmentFaces[6] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0), 2}, {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0), 3},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0), 4},   {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0), 5},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1), 0},  {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), 1},
};
}  // namespace

void ConvertEnvironmentFace(const ImageReference& image, int face, float intensity, bool gammaStep, float* buffer)
{
    const int n = image.GetWidth();
    const bool isFloat = image.GetFormat() == kTexFormatARGBFloat;
    // An image that is not square, a face outside 0..5 or another format leaves the buffer as it
    // was, with no error reported.
    if (buffer == nullptr || n <= 0 || image.GetHeight() != n || face < 0 || face > 5 || (!isFloat && image.GetFormat() != kTexFormatARGB32))
        return;
    const float s = (isFloat ? 1.0f : 1.0f / 255.0f) * intensity;
    // Faces lie one after another: for n 16, face 2 starts at float 2 * 16 * 16 * 4 = 2048.
    float* out = buffer + (size_t)face * n * n * 4;
    for (int y = 0; y < n; ++y)
    {
        // Steps by the image's own row size, which may be larger than n texels.
        const uint8_t* row = image.GetImageData() + (size_t)y * image.GetRowBytes();
        for (int x = 0; x < n; ++x, out += 4)
        {
            for (int c = 0; c < 3; ++c)
            {
                // The + 1 skips alpha, which comes first in both formats.
                const float v = isFloat ? reinterpret_cast<const float*>(row)[4 * x + 1 + c] : float(row[4 * x + 1 + c]);
                // Both paths apply the intensity to a gamma value, so it brightens alike in
                // either: a float 1 at intensity 0.5 ends as GammaToLinearSpace(0.5) both ways.
                out[c] = gammaStep ? GammaToLinearSpace(v * s) : GammaToLinearSpace(LinearToGammaSpace(v) * s);
            }
            out[3] = 1.0f;
        }
    }
}

namespace
{
// Carries the caller's arguments through the untyped user pointer. It lives on the stack of
// CaptureSkyboxEnvironment, so it is valid just during that call.
struct EnvironmentTarget
{
    float* buffer;
    float intensity;
};
void ConvertFace(const ImageReference& image, int face, bool floatFaces, void* user)
{
    const EnvironmentTarget& t = *static_cast<const EnvironmentTarget*>(user);
    // The gamma step is left out just for float faces in colour space 1; byte faces take it in
    // either case.
    ConvertEnvironmentFace(image, face, t.intensity, !(floatFaces && GetActiveColorSpace() == 1), t.buffer);
}
}  // namespace

bool CaptureSkyboxEnvironment(Material* material, int r, float* buffer, float intensity, bool* capturedAsFloat)
{
    if (buffer == nullptr)
        return false;
    EnvironmentTarget target{buffer, intensity};
    return RenderSkyboxFaces(material, r, kEnvironmentFaces, ConvertFace, &target, capturedAsFloat);
}
}  // namespace gi
