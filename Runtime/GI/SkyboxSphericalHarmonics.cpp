/*
 * Renders a skybox material into six square faces, reads each back and sums them into a probe of
 * nine spherical harmonics terms per colour channel. RenderSkyboxFaces does the device work and
 * hands every face to a callback; the callback here passes it with its axes to
 * ProjectFaceToSphericalHarmonics, which picks a texel reader by image format. Each face is
 * weighted as a sixth of the sphere, so a full probe needs all six. Only
 * SkyboxToSphericalHarmonics clears the output first; the other calls add to it.
 */
#include "GI/SkyboxSphericalHarmonics.h"

#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/BuiltinShaderParamNames.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Math/Matrix4x4.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/Lighting/Skybox.h"
#include "Rendering/RenderManager.h"
#include "Shaders/Materials/Material.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"

#include <cmath>
#include <cstring>

namespace gi
{
namespace
{
// Each row holds the right, vertical and backward axes of a face, then its skybox pass. The face
// looks along minus the third axis: row 0 has (-1, 0, 0) there, so it looks along +X, and it is
// drawn with pass 2.
const SkyFace kFaces[6] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0), 2}, {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0), 3},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0), 4},   {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0), 5},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1), 0},  {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), 1},
};

// Each factor is the constant of the matching basis term times 1, 2/3 or 1/4 for bands 0, 1 and 2,
// the falloff of a cosine lobe. Term 1 is 0.4886 * 2/3 = 0.3257. The signs repeat those of the
// basis and so cancel out in the product.
struct Factors
{
    float f[9];
    Factors()
    {
        const double rootPi = std::sqrt(3.14159265358979323846);
        const double r3 = std::sqrt(3.0), r5 = std::sqrt(5.0), r15 = std::sqrt(15.0);
        f[0] = float(1.0 / (2.0 * rootPi));
        f[1] = float(-r3 / (3.0 * rootPi));
        f[2] = float(r3 / (3.0 * rootPi));
        f[3] = float(-r3 / (3.0 * rootPi));
        f[4] = float(r15 / (8.0 * rootPi));
        f[5] = float(-r15 / (8.0 * rootPi));
        f[6] = float(r5 / (16.0 * rootPi));
        f[7] = float(-r15 / (8.0 * rootPi));
        f[8] = float(r15 / (16.0 * rootPi));
    }
};
// Prepared once, at start-up.
const Factors gFactors;

SkyDrawObserver gObserver = nullptr;

// Texel readers: red, green and blue of ARGB float and ARGB bytes.
struct FloatTexels
{
    static void Read(const uint8_t* row, int column, float rgb[3])
    {
        const float* texel = reinterpret_cast<const float*>(row) + 4 * column;
        rgb[0] = texel[1];
        rgb[1] = texel[2];
        rgb[2] = texel[3];
    }
};
struct ByteTexels
{
    static void Read(const uint8_t* row, int column, float rgb[3])
    {
        const uint8_t* texel = row + 4 * column;
        rgb[0] = texel[1];
        rgb[1] = texel[2];
        rgb[2] = texel[3];
    }
};

template<class Texels>
void ProjectFace(const ImageReference& image, const Vector3f& r0, const Vector3f& r1, const Vector3f& d, float scale, float intensity,
                 bool sourceIsLinear, SphericalHarmonicsL2& output)
{
    const int n = image.GetWidth();
    // A one-texel face would divide by zero in the step below, and fewer than n rows would be read
    // past the end.
    if (n < 2 || image.GetHeight() < n)
        return;
    float face[27] = {};
    double sumW = 0.0;
    // Samples sit at texel centres: for n = 4, start is -0.75 and step 0.5, giving -0.75, -0.25,
    // 0.25 and 0.75.
    const float start = 1.0f / float(n) - 1.0f;
    const float step = (1.0f - 1.0f / float(n)) * 2.0f / float(n - 1);
    for (int i = 0; i < n; ++i)
    {
        const uint8_t* row = image.GetRowPtr(i);
        const float v = float(i) * step + start;
        for (int j = 0; j < n; ++j)
        {
            const float u = float(j) * step + start;
            const float t = 1.0f + u * u + v * v;
            // Proportional to the solid angle a texel covers, which shrinks away from the middle:
            // 4 at the centre, about 0.77 towards a corner. Dividing by sumW later cancels the
            // constant 4.
            const float w = 4.0f / (std::sqrt(t) * t);
            Vector3f dir = d + r0 * u + r1 * v;
            dir = dir / std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
            const float x = dir.x, y = dir.y, z = dir.z;
            const float basis[9] = {0.2820948f,
                                    -0.4886025f * y,
                                    0.4886025f * z,
                                    -0.4886025f * x,
                                    1.0925485f * x * y,
                                    -1.0925485f * y * z,
                                    0.9461747f * (z * z - 1.0f / 3.0f),
                                    -1.0925485f * x * z,
                                    0.5462742f * (x * x - y * y)};
            float rgb[3];
            Texels::Read(row, j, rgb);
            for (int k = 0; k < 3; ++k)
            {
                const float c = rgb[k] * scale;
                // Intensity multiplies the gamma-encoded value in both branches, and the sum is
                // kept in linear light. Doubling the intensity therefore doesn't simply double the
                // result.
                const float lit = sourceIsLinear ? GammaToLinearSpace(LinearToGammaSpace(c) * intensity) : GammaToLinearSpace(c * intensity);
                const float weighted = lit * w;
                for (int b = 0; b < 9; ++b)
                    face[9 * k + b] += basis[b] * weighted;
            }
            sumW += w;
        }
    }
    SphericalHarmonicsL2 accumulated;
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 9; ++b)
            accumulated.sh[9 * k + b] = face[9 * k + b] * gFactors.f[b];
    // Scales the face to a sixth of 4 pi. With every texel's light at 1, term 0 gains 1/6 per face
    // and reaches 1 after six.
    output.AddWeighted(accumulated, float(12.566371 / sumW / 6.0));
}

// The observer is told just before the draw: the pass number for a cube face, or -1 for the
// sphere.
void DrawFace(Material* material, int pass, bool sixPasses)
{
    if (sixPasses)
    {
        if (gObserver)
            gObserver(pass);
        DrawSkyboxCubeFace(material, pass);
    }
    else
    {
        if (gObserver)
            gObserver(-1);
        DrawSkyboxSphere(material);
    }
}
}  // namespace

// Out-of-range indices are clamped, so -3 gives face 0 and 9 gives face 5.
const SkyFace& GetSkyFace(int face) { return kFaces[face < 0 ? 0 : face > 5 ? 5 : face]; }
const float* GetSkyProbeFactors() { return gFactors.f; }
void SetSkyDrawObserver(SkyDrawObserver observer) { gObserver = observer; }

void ProjectFaceToSphericalHarmonics(const ImageReference& image, const Vector3f& r0, const Vector3f& r1, const Vector3f& d, float scale,
                                     float intensity, bool sourceIsLinear, SphericalHarmonicsL2& output)
{
    // An invalid image, or one in a format other than the two below, adds nothing and reports
    // nothing.
    if (!image.IsValidImage())
        return;
    if (image.GetFormat() == kTexFormatARGBFloat)
        ProjectFace<FloatTexels>(image, r0, r1, d, scale, intensity, sourceIsLinear, output);
    else if (image.GetFormat() == kTexFormatARGB32)
        ProjectFace<ByteTexels>(image, r0, r1, d, scale, intensity, sourceIsLinear, output);
}

bool RenderSkyboxFaces(Material* material, int faceSize, const SkyFace faces[6], SkyFaceConsumer consume, void* user, bool* usedFloat)
{
    GfxDevice* device = GetGfxDevice();
    RenderManager* manager = GetRenderManagerPtr();
    if (device == nullptr || manager == nullptr || material == nullptr || faceSize <= 0 || !GetGraphicsCapabilities().hasRenderToTexture)
        return false;
    // A frame is begun only when the caller has none open, and each later exit must end it under
    // the same condition.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
    {
        device->BeginFrame();
        if (!device->IsValidState())
        {
            device->EndFrame();
            return false;
        }
    }
    // Half-float faces read back as floats where the device renders them, else 8-bit faces.
    TempBufferPool& pool = GetTempBufferPool();
    RenderTexture* target = nullptr;
    bool floatFaces = false;
    if (GetGraphicsCapabilities().supportsRenderTextureFormat[kRTFormatRGBAHalf])
    {
        target = pool.GetTempBuffer(faceSize, faceSize, static_cast<DepthBufferFormat>(1), kRTFormatRGBAHalf, 0, 0, pool.GetCurrentVRUsage(), 1);
        floatFaces = target != nullptr;
    }
    if (target == nullptr)
        target = pool.GetTempBuffer(faceSize, faceSize, static_cast<DepthBufferFormat>(1), kRTFormatRGBA32, 0, 0, pool.GetCurrentVRUsage(), 1);
    if (target == nullptr)
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }
    // Written only once a target exists, so an earlier failure leaves the caller's value alone.
    if (usedFloat)
        *usedFloat = floatFaces;

    CameraSavedRenderState saved;
    // The state is saved before the target, matrices and light values are changed, so that Restore
    // brings back the caller's.
    saved.Save(*device, *manager);
    Image image(faceSize, faceSize, floatFaces ? kTexFormatARGBFloat : kTexFormatARGB32);
    RenderTexture::SetActive(target, 0, -1, 0);
    device->SetUserBackfaceMode(true);
    Matrix4x4f projection;
    // A square 90 degree view makes six faces cover the sphere without gaps, and puts the face
    // edges at -1 and 1 as the projection assumes.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device->SetProjectionMatrix(projection);
    Matrix4x4f world;
    world.SetIdentity();
    device->SetWorldMatrix(world);

    // The light the procedural skies read: towards the sun, and no light colour.
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    Vector3f towardsSun(0, 0, -1);
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        if (Light* sun = settings->GetSun())
            towardsSun = sun->GetLightData().m_LocalToWorld.MultiplyVector3(Vector3f(0, 0, -1));
    int index = -1;
    if (FindBuiltinVectorParam("_WorldSpaceLightPos0", &index) && index >= 0)
        values.SetVectorParam(index, towardsSun.x, towardsSun.y, towardsSun.z, 0.0f);
    if (FindBuiltinVectorParam("_LightColor0", &index) && index >= 0)
        values.SetVectorParam(index, 0, 0, 0, 0);

    // A material with exactly six passes is drawn one pass per face; with another count the whole
    // sphere is drawn for each view.
    const bool sixPasses = material->GetPassCount() == 6;
    for (int face = 0; face < 6; ++face)
    {
        const SkyFace& f = faces[face];
        Matrix4x4f view;
        view.SetBasisTransposed(f.r0, f.r1, f.r2);
        device->SetViewMatrix(view);
        device->Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        DrawFace(material, f.skyboxPass, sixPasses);
        // The image is reused for all faces, so a failed readback is blacked out; otherwise the
        // previous face would be counted again.
        if (!device->ReadbackImage(image, 0, 0, faceSize, faceSize, 0, 0))
            std::memset(image.GetImageData(), 0, CalculateImageSize(faceSize, faceSize, image.GetFormat()));
        // The flip gives both texture conventions the same row order, which the projection needs
        // to pair rows with directions.
        if (!GetGraphicsCapabilities().usesOpenGLTextureCoords)
            image.FlipImageY();
        // The consumer must finish with the pixels before it returns, as the next face overwrites
        // them.
        consume(image, face, floatFaces, user);
    }

    device->SetUserBackfaceMode(false);
    saved.Restore(*device, *manager);
    pool.ReleaseTempBuffer(target);
    if (beganFrame)
        device->EndFrame();
    return true;
}

namespace
{
struct ProjectionTarget
{
    SphericalHarmonicsL2* output;
    float intensity;
};
// Looks its axes up in kFaces, so it fits only a render that was given kFaces in the same order.
void ProjectFace(const ImageReference& image, int face, bool floatFaces, void* user)
{
    const ProjectionTarget& t = *static_cast<const ProjectionTarget*>(user);
    const SkyFace& f = kFaces[face];
    // Only float faces in colour space 1 count as linear. Byte faces are taken as gamma-encoded
    // and scaled so that 255 becomes 1.
    const bool linear = floatFaces && GetActiveColorSpace() == 1;
    ProjectFaceToSphericalHarmonics(image, f.r0, f.r1, -f.r2, floatFaces ? 1.0f : 1.0f / 255.0f, t.intensity, linear, *t.output);
}
}  // namespace

bool RenderSkyboxIntoSphericalHarmonics(Material* material, int faceSize, SphericalHarmonicsL2& output, float intensity, bool* usedFloat)
{
    ProjectionTarget target{&output, intensity};
    return RenderSkyboxFaces(material, faceSize, kFaces, ProjectFace, &target, usedFloat);
}

bool SkyboxToSphericalHarmonics(Material* material, SphericalHarmonicsL2& output, float intensity)
{
    // Cleared before the checks, so a failed call leaves a zero probe and not the caller's old
    // values.
    output.SetZero();
    if (material == nullptr)
        return false;
    return RenderSkyboxIntoSphericalHarmonics(material, 128, output, intensity);
}
}  // namespace gi
