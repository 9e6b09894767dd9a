#include "GI/Enlighten/GISkyEnvironment.h"

#include "GfxDevice/BuiltinShaderParamNames.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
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

#include <cstring>

namespace gi
{
namespace
{
struct EnvironmentFace
{
    Vector3f r0, r1, r2;
    int skyboxPass;
};
// +X, -X, +Y, -Y, +Z, -Z, with the pass a six-sided skybox draws each face with.
const EnvironmentFace kEnvironmentFaces[6] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0), 2}, {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0), 3},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0), 4},   {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0), 5},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1), 0},  {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), 1},
};
}  // namespace

void ConvertEnvironmentFace(const ImageReference& image, int face, float intensity, bool gammaStep, float* buffer)
{
    const int n = image.GetWidth();
    const bool isFloat = image.GetFormat() == kTexFormatARGBFloat;
    if (buffer == nullptr || n <= 0 || image.GetHeight() != n || face < 0 || face > 5 || (!isFloat && image.GetFormat() != kTexFormatARGB32))
        return;
    const float s = (isFloat ? 1.0f : 1.0f / 255.0f) * intensity;
    float* out = buffer + (size_t)face * n * n * 4;
    for (int y = 0; y < n; ++y)
    {
        const uint8_t* row = image.GetImageData() + (size_t)y * image.GetRowBytes();
        for (int x = 0; x < n; ++x, out += 4)
        {
            for (int c = 0; c < 3; ++c)
            {
                const float v = isFloat ? reinterpret_cast<const float*>(row)[4 * x + 1 + c] : float(row[4 * x + 1 + c]);
                out[c] = gammaStep ? GammaToLinearSpace(v * s) : GammaToLinearSpace(LinearToGammaSpace(v) * s);
            }
            out[3] = 1.0f;
        }
    }
}

bool CaptureSkyboxEnvironment(Material* material, int r, float* buffer, float intensity, bool* capturedAsFloat)
{
    GfxDevice* device = GetGfxDevice();
    RenderManager* manager = GetRenderManagerPtr();
    if (device == nullptr || manager == nullptr || material == nullptr || buffer == nullptr || r <= 0 ||
        !GetGraphicsCapabilities().hasRenderToTexture)
        return false;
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
    TempBufferPool& pool = GetTempBufferPool();
    RenderTexture* target = nullptr;
    bool floatFaces = false;
    if (GetGraphicsCapabilities().supportsRenderTextureFormat[kRTFormatRGBAHalf])
    {
        target = pool.GetTempBuffer(r, r, static_cast<DepthBufferFormat>(1), kRTFormatRGBAHalf, 0, 0, pool.GetCurrentVRUsage(), 1);
        floatFaces = target != nullptr;
    }
    if (target == nullptr)
        target = pool.GetTempBuffer(r, r, static_cast<DepthBufferFormat>(1), kRTFormatRGBA32, 0, 0, pool.GetCurrentVRUsage(), 1);
    if (target == nullptr)
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }
    if (capturedAsFloat)
        *capturedAsFloat = floatFaces;
    CameraSavedRenderState saved;
    saved.Save(*device, *manager);
    Image image(r, r, floatFaces ? kTexFormatARGBFloat : kTexFormatARGB32);
    RenderTexture::SetActive(target, 0, -1, 0);
    device->SetUserBackfaceMode(true);
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device->SetProjectionMatrix(projection);
    Matrix4x4f world;
    world.SetIdentity();
    device->SetWorldMatrix(world);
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
    const bool sixPasses = material->GetPassCount() == 6;
    const bool gammaStep = !(floatFaces && GetActiveColorSpace() == 1);
    for (int face = 0; face < 6; ++face)
    {
        const EnvironmentFace& f = kEnvironmentFaces[face];
        Matrix4x4f view;
        view.SetBasisTransposed(f.r0, f.r1, f.r2);
        device->SetViewMatrix(view);
        device->Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        if (sixPasses)
            DrawSkyboxCubeFace(material, f.skyboxPass);
        else
            DrawSkyboxSphere(material);
        if (!device->ReadbackImage(image, 0, 0, r, r, 0, 0))
            std::memset(image.GetImageData(), 0, CalculateImageSize(r, r, image.GetFormat()));
        if (!GetGraphicsCapabilities().usesOpenGLTextureCoords)
            image.FlipImageY();
        ConvertEnvironmentFace(image, face, intensity, gammaStep, buffer);
    }
    device->SetUserBackfaceMode(false);
    saved.Restore(*device, *manager);
    pool.ReleaseTempBuffer(target);
    if (beganFrame)
        device->EndFrame();
    return true;
}
}  // namespace gi
