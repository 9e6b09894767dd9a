/*
 * Draws quads into the faces and mips of cube render textures, to blend two cube maps or to build
 * a blurred mip chain. HiddenMaterial makes the needed materials and keeps them in the file's
 * globals for later calls. Both drawing paths make a cube active, save the device matrices, load a
 * full-screen projection, draw through DrawCubemapFaceQuad and then leave the cube target.
 * CubemapBlurMips alternates between two cubes so that a mip can read the one above it, and
 * CubemapConvolutionLevel picks the blur level for its final resampling.
 */
#include "Rendering/CubemapFilters.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Rendering/CameraUtil.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Materials/QorvaPropertySheet.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>

namespace
{
PPtr<Material> gCubeBlendMaterial;
PPtr<Material> gCubeBlurMaterial;
PPtr<Material> gCubeCopyMaterial;

const float kFirstQuadDepth = 1.0f - 1.0f / 65536.0f;
// One bit per face, bits 0 to 5 set.
const int kAllFaces = 63;

// Returns the cached material while it still resolves, and otherwise makes one from the named
// shader. When the shader is not found nothing is cached, so a later call looks for it again.
Material* HiddenMaterial(PPtr<Material>& cached, const char* shaderName)
{
    if (Material* material = cached.Dereference())
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, 61);
    cached = material;
    return material;
}

// The names are built once, on the first call, and indexed by the enumerators below.
const Tinctor::FastPropertyName& PropertyName(int which)
{
    static const Tinctor::FastPropertyName kNames[] = {
        Tinctor::FastPropertyName("_Level"), Tinctor::FastPropertyName("_MainTex"), Tinctor::FastPropertyName("_TexA"),
        Tinctor::FastPropertyName("_TexB"),  Tinctor::FastPropertyName("_value"),   Tinctor::FastPropertyName("_Texel"),
        Tinctor::FastPropertyName("_Scale"), Tinctor::FastPropertyName("_Radius")};
    return kNames[which];
}
// The order must match kNames above: kTexel is 5 and selects "_Texel". A name added to one list
// needs its counterpart at the same place in the other.
enum { kLevel, kMainTex, kTexA, kTexB, kValue, kTexel, kScale, kRadius };

// The channels of the material's first pass, set once per material for the quads that follow.
const ChannelAssigns* SetFirstPass(Material& material)
{
    Shader* shader = material.GetShader();
    const int subShader = shader != nullptr && shader->GetRuntimeShader() != nullptr ? shader->GetRuntimeShader()->activeSubShader : 0;
    return material.SetPassSlow(0, *GetGlobalPassContextPtr(), subShader);
}

// Counts the levels down to one texel: a width of 256 gives 9, since 256 >> 8 is 1 and 256 >> 9 is
// 0.
int MipCount(const RenderTexture& texture)
{
    int count = 0;
    while ((texture.GetWidth() >> count) > 0)
        ++count;
    return count;
}

// Draws quads with one material, lowering the depth by 1/65536 after each.
struct CubeQuadDrawer
{
    GfxDevice& device;
    CubemapFaceDrawContext context;
    Material* current = nullptr;
    float depth = kFirstQuadDepth;

    explicit CubeQuadDrawer(GfxDevice& d) : device(d) {}

    void Draw(Material& material, RenderTexture* source, float level, RenderTexture* target, int mip, int face)
    {
        // The pass is set again only when the material changes, so runs of quads with one material
        // share a single setup.
        if (current != &material)
        {
            context.channels = SetFirstPass(material);
            current = &material;
        }
        if (source != nullptr)
            SetSheetTexture(context.properties, PropertyName(kMainTex), source);
        // Each quad empties the context's properties after applying them, so the texture and level
        // are set anew for every draw. Other values a shader needs must be put into the context
        // before Draw is called.
        context.properties.SetFloat(PropertyName(kLevel), level);
        DrawCubemapFaceQuad(device, context, target, mip, face, depth);
        depth -= 1.0f / 65536.0f;
    }
};
}  // namespace

bool DrawMaterialOnCubeFaces(Material& material, int faceMask, RenderTexture& target)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    RenderTexture::SetActive(&target, 0, 0, 0);
    {
        // The inner block ends this scope after the target has been switched away from the cube,
        // so the saved matrices are restored last.
        DeviceMatrixScope matrices(*device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, *device);
        CubemapFaceDrawContext context;
        context.channels = SetFirstPass(material);
        const int mips = MipCount(target);
        for (int mip = 0; mip < mips; ++mip)
            for (int face = 0; face < 6; ++face)
            {
                // Bit n of the mask selects face n: a mask of 5 draws faces 0 and 2.
                if ((faceMask & (1 << face)) == 0)
                    continue;
                context.properties.SetFloat(PropertyName(kLevel), float(mip));
                DrawCubemapFaceQuad(*device, context, &target, mip, face, kFirstQuadDepth);
            }
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    }
    return false;
}

bool CubemapBlend(Texture* a, Texture* b, float blend, RenderTexture* target)
{
    Material* material = HiddenMaterial(gCubeBlendMaterial, "Hidden/CubeBlend");
    if (material == nullptr || target == nullptr)
        return false;
    material->SetTexture(PropertyName(kTexA), a);
    material->SetTexture(PropertyName(kTexB), b);
    // The material is shared by all calls, so both textures and the blend value are set each time.
    // A blend of 1.5 is stored as 1, and -0.5 as 0.
    material->SetFloat(PropertyName(kValue), std::min(1.0f, std::max(0.0f, blend)));
    DrawMaterialOnCubeFaces(*material, kAllFaces, *target);
    return true;
}

float CubemapConvolutionLevel(int mip, int width)
{
    if ((width >> mip) <= 1)
        return 7.0f;
    // For width 128 and mip 3, u is 0.5^1.9 x 256, about 68.6. The loop halves p from 256 to 64
    // while v falls from 7 to 5, and the result is 5 + 4.6 / 64, about 5.07.
    const float u = std::pow(float(mip) / 6.0f, 1.9f) * float(width) * 2.0f;
    float p = 256.0f;
    int v = 7;
    // Below one texel of the top mip the search would run on: such sizes sample the top level.
    while (p > u && v > 0)
    {
        p *= 0.5f;
        --v;
    }
    // This holds only when the loop stopped at v = 0, where p is 2; mip 0, with u = 0, ends here.
    if (p > u)
        return 0.0f;
    // With u above 256 the loop never runs and the fraction may reach 1 or more: width 256 at mip
    // 6 gives u = 512 and level 8.
    return float(v) + (u - p) / p;
}

int CubemapBlurMips(RenderTexture* cube1, RenderTexture* cube2, bool skipSeed, int faceMask, int firstMip, int lastMip, bool convolve)
{
    if (cube1 == nullptr || cube2 == nullptr)
        return -1;
    // The blur and copy materials are made together: both shaders must exist.
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (gCubeBlurMaterial.Dereference() == nullptr || gCubeCopyMaterial.Dereference() == nullptr)
    {
        if (mapper == nullptr || mapper->FindShader("Hidden/CubeBlur") == nullptr || mapper->FindShader("Hidden/CubeCopy") == nullptr)
            return -1;
    }
    Material* blur = HiddenMaterial(gCubeBlurMaterial, "Hidden/CubeBlur");
    Material* copy = HiddenMaterial(gCubeCopyMaterial, "Hidden/CubeCopy");
    GfxDevice* device = GetGfxDevice();
    if (blur == nullptr || copy == nullptr || device == nullptr)
        return -1;

    cube1->SetFilterMode(0);
    cube2->SetFilterMode(0);
    // A frame is begun only if the caller has none open, and only that frame is ended below.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    const int width = cube1->GetWidth();
    const bool twoCubes = cube1 != cube2;
    const bool lastFace = (faceMask & 32) != 0;
    int result = 0;
    RenderTexture::SetActive(cube1, 0, 0, 0);
    {
        DeviceMatrixScope matrices(*device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, *device);
        CubeQuadDrawer drawer(*device);
        bool reachedLast = false;
        for (int mip = 1; (width >> mip) > 0; ++mip)
        {
            if (lastMip >= 0 && mip > lastMip)
                break;
            // Mips below firstMip are taken as already blurred. With firstMip 4, mip 3 is copied
            // into cube 2 by the branch below, because blurring mip 4 reads it there.
            if (mip >= firstMip)
            {
                // Odd mips are blurred from cube 1 into cube 2, even ones back: each from the mip above.
                RenderTexture* source = (mip & 1) != 0 ? cube1 : cube2;
                RenderTexture* target = (mip & 1) != 0 ? cube2 : cube1;
                for (int face = 0; face < 6; ++face)
                {
                    if ((faceMask & (1 << face)) == 0)
                        continue;
                    // These three values go in before Draw for each face, as the previous quad
                    // emptied them. The texel size is that of the target mip: 1/64 for mip 1 of a
                    // 128 wide cube.
                    drawer.context.properties.SetFloat(PropertyName(kTexel), 1.0f / float(width >> mip));
                    drawer.context.properties.SetFloat(PropertyName(kScale), 1.0f);
                    drawer.context.properties.SetFloat(PropertyName(kRadius), 3.0f);
                    drawer.Draw(*blur, source, float(mip - 1), target, mip, face);
                }
            }
            else if (mip == firstMip - 1 && (mip & 1) != 0 && twoCubes && !skipSeed)
            {
                // The next (even) mip reads this one from cube 2.
                for (int face = 0; face < 6; ++face)
                    if ((faceMask & (1 << face)) != 0)
                        drawer.Draw(*copy, cube1, float(mip), cube2, mip, face);
            }
            // Stays false when lastMip stops the loop before the one-texel mip, which keeps the
            // resampling below for the call that completes the chain.
            reachedLast = (width >> mip) == 1;
        }

        // Resampling overwrites cube 1, so its source must first be complete in cube 2. With
        // firstMip 1, the odd mips were blurred there already and just the even ones, mip 0
        // included, are copied. Both steps cover all six faces, whatever the mask.
        if (reachedLast && convolve)
        {
            // Cube 2 gets the whole blurred chain, then cube 1 is resampled from it.
            for (int mip = 0; (width >> mip) > 0; ++mip)
                if (mip < firstMip || (mip & 1) == 0)
                    for (int face = 0; face < 6; ++face)
                        drawer.Draw(*copy, cube1, float(mip), cube2, mip, face);
            // The levels sampled next are fractional, such as 5.07, and trilinear filtering mixes
            // the two neighbouring mips.
            cube2->SetFilterMode(2);
            for (int mip = 1; (width >> mip) > 0; ++mip)
            {
                // Output starts at mip 1, so the top level of cube 1 keeps its unblurred image.
                const float level = CubemapConvolutionLevel(mip, width);
                for (int face = 0; face < 6; ++face)
                    drawer.Draw(*copy, cube2, level, cube1, mip, face);
            }
            result = lastFace ? 1 : 0;
        }
        else if (twoCubes)
        {
            // The odd mips blurred into cube 2 come back into cube 1.
            for (int mip = 1; (width >> mip) > 0; mip += 2)
            {
                // Only odd mips blurred by this call are copied back; the even ones were drawn
                // straight into cube 1.
                if (mip < firstMip || (lastMip >= 0 && mip > lastMip))
                    continue;
                for (int face = 0; face < 6; ++face)
                {
                    if ((faceMask & (1 << face)) == 0)
                        continue;
                    drawer.Draw(*copy, cube2, float(mip), cube1, mip, face);
                    result = (width >> mip) == 1 && lastFace ? 1 : 0;
                }
            }
        }
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    }
    // Until the cube map is finished, cube 1 keeps the filter mode 0 set at the start, which the
    // blur passes of later calls set again.
    if (result == 1)
        cube1->SetFilterMode(2);
    if (beganFrame)
        device->EndFrame();
    return result;
}
