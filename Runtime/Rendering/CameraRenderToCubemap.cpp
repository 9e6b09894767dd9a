// Rendering a camera into the six faces of a cube texture: the camera's own culling and rendering,
// run once per face with a 90-degree square view looking down that face's axis, into a temporary
// render texture that is then read back into a Cubemap's image or copied into a cube render
// texture's face.

#include "Rendering/Camera.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Shaders/Materials/Material.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/CullResults.h"
#include "Rendering/ImageFilters.h"
#include "Rendering/RenderManager.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Textures/Cubemap.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"

namespace
{
// The rows of each face's view basis (+X, -X, +Y, -Y, +Z, -Z): the camera looks down the face's
// axis with the cube map's up vector, in the handedness of the view space.
const float kCubeFaceViewRows[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},
    {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

Matrix4x4f CubeFaceViewMatrix(int face, const Vector3f& position)
{
    const float(&rows)[3][3] = kCubeFaceViewRows[face];
    Matrix4x4f basis;
    basis.SetBasisTransposed(Vector3f(rows[0][0], rows[0][1], rows[0][2]), Vector3f(rows[1][0], rows[1][1], rows[1][2]),
                             Vector3f(rows[2][0], rows[2][1], rows[2][2]));
    Matrix4x4f translate;
    translate.SetTranslate(-position);
    Matrix4x4f view;
    MultiplyMatrices4x4(basis, translate, view);
    return view;
}
}  // namespace

bool Camera::StandaloneRenderToCubemap(Texture* texture, int faceMask, CustomCullFunction cullFunction, void* cullUserData)
{
    Cubemap* cubemap = dynamic_cast<Cubemap*>(texture);
    RenderTexture* cubeTarget = cubemap == nullptr ? dynamic_cast<RenderTexture*>(texture) : nullptr;
    RenderTextureFormat format = kRTFormatDefault;
    if (cubemap != nullptr)
    {
        if (!cubemap->GetIsReadable())
        {
            ErrorString("Unable to render to cubemap, make sure it's marked as'Readable'");
            return false;
        }
        const int textureFormat = cubemap->GetTextureFormat();
        if (textureFormat != -1 && textureFormat != kTexFormatARGB32 && textureFormat != kTexFormatRGB24)
        {
            ErrorStringObject("Unsupported cubemap format - needs to be ARGB32 or RGB24", this);
            return false;
        }
    }
    else if (cubeTarget != nullptr)
    {
        if (cubeTarget->GetDimension() != kTexDimCUBE)
        {
            ErrorStringObject("Render texture must be a cubemap", this);
            return false;
        }
        format = cubeTarget->GetColorFormat();
    }
    else
    {
        ErrorStringObject("A valid Cubemap texture or render texture must be provided", this);
        return false;
    }

    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    GfxDevice* device = GetGfxDevice();
    RenderManager* manager = GetRenderManagerPtr();
    if (!caps.hasRenderToTexture || !caps.hasRenderToCubemap || device == nullptr || manager == nullptr)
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

    // The renderers queued since the last update (or earlier in this frame) enter the scene, the
    // proxy volumes resample and the particle jobs of the frame finish before the faces cull.
    PrepareRenderersForRendering();

    const int size = texture->GetDataWidth();
    const int antiAliasing = cubeTarget != nullptr ? cubeTarget->GetAntiAliasing() : 1;
    RenderTexture* temporary = GetTempBufferPool().GetTempBuffer(size, size, static_cast<DepthBufferFormat>(2), format, 0, 0,
                                                                 GetTempBufferPool().GetCurrentVRUsage(), antiAliasing);
    if (temporary == nullptr)
    {
        ErrorStringObject("Error while rendering to cubemap - failed to get temporary render texture", this);
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    CameraSavedRenderState saved;
    saved.Save(*device, *manager);
    manager->SetCurrentCamera(this);

    // A square 90-degree forward view into the temporary texture for the duration.
    const PPtr<RenderTexture> oldTarget = m_TargetTexture;
    CameraTemporarySettings oldSettings;
    GetTemporarySettings(oldSettings);
    m_TargetTexture = temporary;
    m_FieldOfView = 90.0f;
    m_Aspect = 1.0f;
    m_ImplicitAspect = false;
    m_ImplicitFieldOfView = false;
    const int path = CalculateRenderingPath();
    if (path == 2 || path == 3)
        m_RenderingPath = 1;
    MarkProjectionDirty();

    // The face views look at the cube from inside, which mirrors the winding.
    device->SetUserBackfaceMode(true);
    const Vector3f position = GetPosition();
    for (int face = 0; face < 6; ++face)
    {
        if ((faceMask & (1 << face)) == 0)
            continue;
        RenderTexture::SetActive(temporary, 0, -1, 0);
        SetWorldToCameraMatrix(CubeFaceViewMatrix(face, position));

        CullResults results;
        results.sceneCullParameters.customCull = cullFunction;
        results.sceneCullParameters.customCullUserData = cullUserData;
        CameraCullingParameters parameters = {};
        parameters.camera = this;
        parameters.replacementShader = nullptr;
        parameters.replacementTag = -1;
        parameters.cullFlag = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting |
                              (GetUseOcclusionCulling() ? kCullFlagOcclusionCull : 0);
        CustomCull(parameters, results);
        UpdateVelocity();
        Render(results, GetGlobalPassContextPtr(), kRenderFlagStandalone | kRenderFlagSetRenderTarget);
        ClearIntermediateRenderers(0);

        if (cubemap != nullptr)
        {
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, device->GetInvertProjectionMatrix(), false);
        }
        else if (Material* copy = GetBlitCopyMaterial())
        {
            RenderTexture::SetActive(cubeTarget, 0, face, 0);
            BlitWithMaterial(GetDefaultPassContext(), temporary, cubeTarget, *copy, -1, false, face, Vector2f(1.0f, 1.0f),
                             Vector2f(0.0f, 0.0f));
        }
    }

    // The settings come back; a view set explicitly before the call is not kept.
    m_TargetTexture = oldTarget;
    SetTemporarySettings(oldSettings);
    ResetWorldToCameraMatrix();

    saved.Restore(*device, *manager);
    device->SetUserBackfaceMode(false);
    GetTempBufferPool().ReleaseTempBuffer(temporary);

    if (cubemap != nullptr)
    {
        cubemap->SetStoredColorSpace(1);
        cubemap->UpdateImageData();
    }
    if (beganFrame)
        device->EndFrame();
    return true;
}
