#include "Rendering/ImageFilters.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceImmediate.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/RenderManager.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Materials/QorvaPropertySheet.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/RenderTexture.h"

namespace
{
// The copy material, by instance id so that a destroyed one is made again.
PPtr<Material> gBlitCopyMaterial;

const Tinctor::FastPropertyName& MainTexName()
{
    static const Tinctor::FastPropertyName name("_MainTex");
    return name;
}

const Tinctor::FastPropertyName& BlurOffsetsName()
{
    static const Tinctor::FastPropertyName name("_BlurOffsets");
    return name;
}

bool ActiveTargetIsMultiSampled()
{
    const RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr && active->GetAntiAliasing() > 1;
}

// The destination's colour and depth surfaces, the back buffer's for none; false when the texture
// cannot be made on the device.
bool GetRenderSurfacesForTarget(RenderTexture* texture, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    if (texture == nullptr)
    {
        GfxDevice& device = *GetGfxDevice();
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        return true;
    }
    if (RenderTexture::EnsureCreated(texture) == nullptr)
        return false;
    color = texture->GetColorSurfaceHandle();
    depth = texture->GetDepthSurfaceHandle();
    return true;
}

bool SetBlitRenderTarget(RenderTexture* destination, int cubeFace)
{
    RenderSurfaceHandle color, depth;
    if (!GetRenderSurfacesForTarget(destination, color, depth))
        return false;
    const uint32_t flags = ActiveTargetIsMultiSampled() ? 2u : 0u;
    RenderTexture::SetActive(1, &color, depth, &destination, 0, static_cast<CubemapFace>(cubeFace), 0, flags);
    return true;
}

// The texture-space rectangle of the source's image inside its device texture.
void SourceRectangle(const Texture* source, float rect[4])
{
    rect[0] = rect[1] = 0.0f;
    rect[2] = rect[3] = 1.0f;
    if (source == nullptr)
        return;
    const int gpuWidth = source->GetGPUWidth(), gpuHeight = source->GetGPUHeight();
    if (gpuWidth > source->GetDataWidth() && gpuWidth > 0)
        rect[2] = float(source->GetDataWidth()) / float(gpuWidth);
    if (gpuHeight > source->GetDataHeight() && gpuHeight > 0)
        rect[3] = float(source->GetDataHeight()) / float(gpuHeight);
}

// The full-screen 0..1 projection and an identity view and world.
void LoadBlitMatrices(GfxDevice& device)
{
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
}

// The passes to draw: every pass for -1, the one pass when it is in range; false (after the log)
// otherwise.
bool SelectBlitPasses(int pass, int count, int& first, int& last)
{
    if (pass == -1)
    {
        first = 0, last = count - 1;
        return true;
    }
    if (pass < 0 || pass >= count)
        return false;
    first = last = pass;
    return true;
}
}  // namespace

Material* GetBlitCopyMaterial()
{
    if (Material* material = gBlitCopyMaterial.Dereference())
        return material;
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapperPtr())
        shader = mapper->FindShader("Hidden/BlitCopy");
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateMaterial(*shader, 61);
    gBlitCopyMaterial = material;
    return material;
}

void SetBlitSourceOnMaterial(Material* material, Texture* texture)
{
    if (material == nullptr || texture == nullptr || !material->HasProperty(MainTexName()))
        return;
    material->SetTexture(MainTexName(), texture);
    material->SetTextureScaleAndOffset(MainTexName(), Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

void BlitCopy(ShaderPassContext& context, Texture* source, RenderTexture* destination)
{
    if (source != nullptr || destination == nullptr)
    {
        if (Material* material = GetBlitCopyMaterial())
            BlitWithMaterial(context, source, destination, *material, -1, true, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        return;
    }
    // No source: the screen (the current camera's part of it) into the destination.
    Rectf rect(0.0f, 0.0f, float(destination->GetGPUWidth()), float(destination->GetGPUHeight()));
    if (Camera* camera = GetRenderManager().GetCurrentCamera())
        rect = camera->GetRenderRectangle();
    const RectInt r = RectfToRectInt(rect);
    destination->GrabPixels(r.x, r.y, r.width, r.height);
}

void BlitWithMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, Material& material, int pass,
                      bool bindDestination, int cubeFace, const Vector2f& scale, const Vector2f& offset)
{
    const int count = material.GetPassCount();
    int first = 0, last = -1;
    if (!SelectBlitPasses(pass, count, first, last))
    {
        ErrorString(Format("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass, material.GetName(), count));
        return;
    }
    if (GetGfxDevice() == nullptr)
        return;
    if (bindDestination || ActiveTargetIsMultiSampled())
    {
        if (!SetBlitRenderTarget(destination, cubeFace))
            return;
    }
    GfxDevice& device = *GetGfxDevice();
    DeviceMatrixScope matrices(device);
    LoadBlitMatrices(device);

    // The source goes to the draws as "_MainTex" through a sheet of their own; the material keeps
    // its properties.
    ShaderPropertySheet perDraw;
    if (source != nullptr && material.HasProperty(MainTexName()))
    {
        SetSheetTexture(perDraw, MainTexName(), source);
        if (scale != Vector2f(1.0f, 1.0f) || offset != Vector2f(0.0f, 0.0f))
            perDraw.SetTextureScaleAndOffset(MainTexName(), scale, offset);
    }
    const bool flip = source != nullptr && source->GetTexelSizeY() < 0.0f;
    float rect[4];
    SourceRectangle(source, rect);
    Shader* shader = material.GetShader();
    const int subShader = shader && shader->GetRuntimeShader() ? shader->GetRuntimeShader()->activeSubShader : 0;
    for (int p = first; p <= last; ++p)
    {
        const ChannelAssigns* channels = material.SetPassSlow(p, context, subShader);
        if (channels == nullptr)
            continue;
        device.SetShaderPropertiesCopied(perDraw);
        DrawScreenQuadImmediate(device, channels, flip, rect);
    }
}

void BlitMultiTap(ShaderPassContext& context, Texture* source, RenderTexture* destination, Material& material,
                  const std::vector<Vector2f>& offsets, int cubeFace)
{
    if (GetGfxDevice() == nullptr || !SetBlitRenderTarget(destination, cubeFace))
        return;
    GfxDevice& device = *GetGfxDevice();
    DeviceMatrixScope matrices(device);
    LoadBlitMatrices(device);

    ShaderPropertySheet perDraw;
    const bool assigned = source != nullptr && material.HasProperty(MainTexName());
    if (assigned)
        SetSheetTexture(perDraw, MainTexName(), source);
    const bool flip = source != nullptr && source->GetTexelSizeY() < 0.0f;
    const float w = source ? float(source->GetGPUWidth()) : 0.0f;
    const float h = source ? float(source->GetGPUHeight()) : 0.0f;
    const float stepX = w > 0.0f ? 1.0f / w : 0.0f, stepY = h > 0.0f ? 1.0f / h : 0.0f;
    const Vector2f firstOffset = offsets.empty() ? Vector2f(0.0f, 0.0f) : offsets[0];
    static const float kCorners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    Shader* shader = material.GetShader();
    const int subShader = shader && shader->GetRuntimeShader() ? shader->GetRuntimeShader()->activeSubShader : 0;
    const int count = material.GetPassCount();
    for (int p = 0; p < count; ++p)
    {
        material.SetColor(BlurOffsetsName(), ColorRGBAf(firstOffset.x, firstOffset.y, 0.0f, flip ? 1.0f : 0.0f));
        const ChannelAssigns* channels = material.SetPassSlow(p, context, subShader);
        if (channels == nullptr)
            continue;
        device.SetShaderPropertiesCopied(perDraw);
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (const auto& corner : kCorners)
        {
            const float u = corner[0], v = flip ? 1.0f - corner[1] : corner[1];
            for (size_t k = 0; k < offsets.size(); ++k)
            {
                const float dy = flip ? -offsets[k].y : offsets[k].y;
                device.ImmediateTexCoordForUnit(int(k), u + offsets[k].x * stepX, v + dy * stepY, 0.0f);
            }
            device.ImmediateVertex(corner[0], corner[1], 0.1f);
        }
        device.ImmediateEnd();
    }
    if (assigned)
        material.SetTexture(MainTexName(), nullptr);
}
