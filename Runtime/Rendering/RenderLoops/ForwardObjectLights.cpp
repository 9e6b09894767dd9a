/*
 * Chooses, for one object at a time, which lights shade it per pixel, per vertex or through
 * spherical harmonics, and later loads that choice into shader parameters and keywords.
 * BuildForwardObjectLights appends a variable-size block to a shared byte array and returns its
 * offset; ShareForwardObjectLights can then drop that block again if it repeats the one before it,
 * so it has to run before the next block is appended. At draw time the Setup functions read a
 * block's lights and write device parameters, the light texture and the context's keywords. Blocks
 * hold pointers into the RenderLightSet, so the set's light array must stay in place while they
 * are in use.
 */
#include "Rendering/RenderLoops/ForwardObjectLights.h"

#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDevice.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/Culling/BaseRenderer.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Four, because SetupForwardBaseLights packs one component of all the lights into each
// four-component vector.
const int kMaxVertexLights = 4;
// Size of the separate vertex-lit path, which uses one parameter slot per light instead of packed
// vectors.
const int kMaxVertexLitLights = 8;

struct ForwardLightIndices
{
    // The first four are bases of runs: SetupVertexLightParams adds the light number, 0 to 7, so
    // the slots of a run must be consecutive.
    int lightColor0, lightPosition0, spotDirection0, lightAtten0, vertexLightParams;
    int worldSpaceLightPos0, lightColorMain;
    int posX, posY, posZ, atten4;
    int worldToLight;

    ForwardLightIndices()
    {
        lightColor0 = BuiltinVectorIndex("qorva_LightColor0");
        lightPosition0 = BuiltinVectorIndex("qorva_LightPosition0");
        spotDirection0 = BuiltinVectorIndex("qorva_SpotDirection0");
        lightAtten0 = BuiltinVectorIndex("qorva_LightAtten0");
        vertexLightParams = BuiltinVectorIndex("qorva_VertexLightParams");
        worldSpaceLightPos0 = BuiltinVectorIndex("_WorldSpaceLightPos0");
        lightColorMain = BuiltinVectorIndex("_LightColor0");
        posX = BuiltinVectorIndex("qorva_4LightPosX0");
        posY = BuiltinVectorIndex("qorva_4LightPosY0");
        posZ = BuiltinVectorIndex("qorva_4LightPosZ0");
        atten4 = BuiltinVectorIndex("qorva_4LightAtten0");
        worldToLight = BuiltinMatrixIndex("qorva_WorldToLight");
    }
};

const ForwardLightIndices& FwdLightIds()
{
    // Built on the first call, so the name lookups run once and later calls only read the stored
    // indices.
    static const ForwardLightIndices indices;
    return indices;
}

void FwdSetVec(GfxDevice& device, int index, float x, float y, float z, float w)
{
    // A negative index writes nothing.
    if (index >= 0)
        device.GetBuiltinParamValues().SetVectorParam(index, x, y, z, w);
}
void FwdSetColor(GfxDevice& device, int index, const ColorRGBAf& c) { FwdSetVec(device, index, c.r, c.g, c.b, c.a); }
void FwdSetMat(GfxDevice& device, int index, const Matrix4x4f& m)
{
    // Copies all 16 floats straight into the device's parameter storage.
    if (index >= 0)
        std::memcpy(device.GetBuiltinParamValues().GetMatrixParam(index), m.GetPtr(), sizeof(float) * 16);
}

// Alpha is scaled together with the colour channels.
ColorRGBAf FwdScaled(const ColorRGBAf& c, float s) { return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s); }

float FwdClamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// 1/sqrt with one Newton step, clamped to the largest float.
float FwdRefinedRsqrt(float x)
{
    // x must be above zero: at zero the root gives infinity, the Newton step turns it into NaN,
    // and the clamp lets NaN through. AddLightToSH calls this only for squared lengths above 1e-5.
    float r = 1.0f / std::sqrt(x);
    r = r * (1.5f - 0.5f * x * r * r);
    return r > FLT_MAX ? FLT_MAX : r;
}

const Tinctor::FastPropertyName& FwdLightTexture0()
{
    static const Tinctor::FastPropertyName name("_LightTexture0");
    return name;
}
}  // namespace

// A static or dynamic lightmap rules probes out first, whatever the flags say. After that `a`
// counts only with a flag of the first mask and `b` only with the flag of the second;
// BuildForwardObjectLights passes "has cells" and "has probes" for them.
bool RenderNodeUsesProbeLighting(const RenderNode& node, bool a, bool b)
{
    const LightmapIndices& indices = node.rendererData.m_LightmapIndex;
    if (!IsNoLightmap(indices.indices[kStaticLightmap]) || !IsNoLightmap(indices.indices[kDynamicLightmap]))
        return false;
    const uint32_t flags = node.rendererData.m_Flags;
    return ((flags & 0x18000u) != 0 && a) || ((flags & 0x1000u) != 0 && b);
}

// Estimates one colour for the whole object, since spherical harmonics hold no position.
// Directional lights have no falloff and return their colour unchanged.
ColorRGBAf GetLightColorForSH(const RenderLight& light, const AABB& bounds)
{
    if (light.type == kRenderLightDirectional)
        return light.shColor;
    const float r = light.range;
    const Vector3f d = bounds.GetCenter() - light.position;
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    const Vector3f& x = bounds.GetExtent();
    const float e2 = x.x * x.x + x.y * x.y + x.z * x.z;
    const float r2 = r * r;
    // The larger of centre distance and extent is used, so a light inside a big object is not
    // counted at full strength. With range 10, distance 5 and a small object: 1 / (1 + 25 * 25 /
    // 100) = 1 / 7.25, about 0.14.
    float scale = 1.0f / (1.0f + 25.0f * std::max(d2, e2) / r2);
    // A light whose range is shorter than the object's extent reaches just part of it, so it is
    // dimmed once more: range 1 against an extent of length 2 gives a further factor of 1/4.
    if (r2 < e2)
        scale *= r2 / e2;
    return FwdScaled(light.shColor, scale);
}

// Adds the light as if it were directional, shining from its position towards the centre of the
// bounds. `weight` scales the colour, which lets a caller add only the faded-out share of a light.
void AddLightToSH(const AABB& bounds, const RenderLight& light, SphericalHarmonicsL2& sh, float weight)
{
    Vector3f dir;
    if (light.type == kRenderLightDirectional)
        dir = Vector3f(-light.forward.x, -light.forward.y, -light.forward.z);
    else
    {
        const Vector3f v = light.position - bounds.GetCenter();
        const float len2 = v.x * v.x + v.y * v.y + v.z * v.z;
        // A light at the centre of the bounds has no usable direction; the zero vector avoids
        // dividing by a length near zero.
        if (len2 > 1e-5f)
        {
            const float inv = FwdRefinedRsqrt(len2);
            dir = Vector3f(v.x * inv, v.y * inv, v.z * inv);
        }
        else
            dir = Vector3f(0, 0, 0);
    }
    const ColorRGBAf color = FwdScaled(GetLightColorForSH(light, bounds), weight);
    sh.AddDirectionalLight(dir, color);
}

// Walks the entries in order, so earlier ones get the pixel and vertex places first and the list
// should run from most to least important; the fades also compare neighbours in it. The result is
// an offset and not a pointer, because growing `blocks` for a later object can move the storage.
uint32_t BuildForwardObjectLights(dynamic_array<uint8_t>& blocks, const PerObjectLightEntry* entries, int n, const RenderLightSet& set,
                                  const RenderNode& node, bool dropOffscreen, const ForwardLightOptions& options)
{
    const uint32_t flags = options.flags;
    const bool lightmapped = (flags & kForwardLightLightmapped) != 0;
    const bool vertexLit = (flags & kForwardLightVertexLit) != 0;
    const RenderLight* lights = set.lights.data();

    // The object's list, without the off-screen lights when asked (only per-vertex lighting may
    // use them). Small lists live on the stack.
    PerObjectLightEntry local[64];
    dynamic_array<PerObjectLightEntry> heap(kMemTempJobAlloc);
    const PerObjectLightEntry* L = entries;
    if (dropOffscreen && !vertexLit && n > 0)
    {
        PerObjectLightEntry* out = local;
        if (n > 64)
        {
            heap.resize_uninitialized((size_t)n);
            out = heap.data();
        }
        // From here L and n describe the filtered list, so the importance neighbours used for the
        // fades are on-screen lights too.
        int kept = 0;
        for (int i = 0; i < n; ++i)
            if (!lights[entries[i].lightIndex].offscreen)
                out[kept++] = entries[i];
        L = out;
        n = kept;
    }

    ForwardObjectLights header;
    // Zeroed whole (padding too): equal blocks are equal byte for byte (ShareForwardObjectLights).
    std::memset(static_cast<void*>(&header), 0, sizeof(header));
    header.mainLight = nullptr;
    header.pixelLightCount = 0;
    header.vertexLightCount = 0;
    // A fade of 1 means full strength; the code below lowers it only for a light near the edge of
    // its group.
    header.pixelFade = 1.0f;
    header.vertexFade = 1.0f;
    header.mainLightOcclusion = 1.0f;

    const RenderLight* pixel[64];
    // The forward path can briefly hold five lights, when the fading pixel light is put in front
    // of four vertex lights.
    const RenderLight* vertex[kMaxVertexLitLights + 1];
    int pixelCount = 0;
    int vertexCount = 0;
    dynamic_array<const RenderLight*> pixelHeap(kMemTempJobAlloc);

    if (vertexLit)
    {
        // Vertex-lit objects take the first eight lights as they come, with no main light, pixel
        // lights, fades or probe; those header fields keep their initial values.
        vertexCount = std::min(n, kMaxVertexLitLights);
        for (int i = 0; i < vertexCount; ++i)
            vertex[i] = &lights[L[i].lightIndex];
    }
    else
    {
        const AABB& bounds = node.rendererData.m_TransformInfo.worldAABB;
        const bool hasCells = (options.probeContext.flags & kLightProbesHaveCells) != 0;
        const bool hasProbes = (options.probeContext.flags & kLightProbesExist) != 0;
        const bool probeLit = RenderNodeUsesProbeLighting(node, hasCells, hasProbes);
        // Masking with 31 keeps the shift inside the width of the 32-bit value.
        const uint32_t layerBit = 1u << (node.layer & 31);
        if (set.hasMainLight && !set.lights.empty())
        {
            // When the set has a main light it is entry 0. It serves this object only if its
            // culling mask includes the object's layer and it has no cookie.
            const RenderLight& main = lights[0];
            if ((main.cullingMask & layerBit) != 0 && !main.hasCookie)
                header.mainLight = &main;
        }
        // Probe-lit objects start from black, because their own probe is added at the end; the
        // others start from the ambient probe. The lights left over in the loop are added on top
        // in both cases.
        if (probeLit)
            header.sh.SetZero();
        else
            header.sh = options.probeContext.ambientProbe;

        const bool onlyDirectional = (flags & kForwardLightOnlyDirectional) != 0;
        if (!onlyDirectional)
        {
            int lastAutoPixel = -1;
            for (int i = 0; i < n; ++i)
            {
                const RenderLight& l = lights[L[i].lightIndex];
                const int mode = l.renderMode;
                const bool unbaked = lightmapped && l.bakingMode == 0;
                if (header.mainLight != nullptr && &l == &lights[0] && set.hasMainLight && !unbaked)
                    continue;
                // Without a main light from the set, the first suitable directional light in the
                // list takes its place. Later directional lights then go through the normal choice
                // below.
                if (header.mainLight == nullptr && l.type == kRenderLightDirectional && mode != kRenderLightModeNotImportant && !l.hasCookie && !unbaked)
                {
                    header.mainLight = &l;
                    continue;
                }
                // Important lights ignore the pixel light budget, automatic ones only fill what is
                // left of it. With a budget of 2 and three important lights at the front,
                // pixelCount reaches 3 and the automatic lights after them get no pixel place.
                bool candidate = mode == kRenderLightModeImportant || (mode == kRenderLightModeAuto && pixelCount < options.pixelLightCount);
                // With no additive pass to draw them, pixel lights would be lost, so they fall
                // through to vertex or spherical harmonics lighting.
                if ((flags & kForwardLightNoAddPass) != 0)
                    candidate = false;
                if (candidate)
                {
                    // At the 65th pixel light the first 64 are copied to the heap, so the heap
                    // array then holds the complete list and is the one written out.
                    if (pixelCount == 64 && pixelHeap.empty())
                        pixelHeap.assign(pixel, pixel + 64);
                    if (pixelCount >= 64)
                        pixelHeap.push_back(&l);
                    else
                        pixel[pixelCount] = &l;
                    ++pixelCount;
                    // Remembers the list position of the automatic light that uses up the budget.
                    // It stays -1 if the budget is never filled exactly or an important light
                    // fills it, and then there is no pixel fade.
                    if (pixelCount == options.pixelLightCount && mode != kRenderLightModeImportant)
                        lastAutoPixel = i;
                    continue;
                }
                // A lightmapped object takes nothing from lights that missed a pixel place.
                if (lightmapped)
                    continue;
                // Directional lights cannot be vertex lights here, as the packed parameters hold
                // positions and ranges. They join the spherical harmonics, as do positional lights
                // after the fourth.
                if (l.type == kRenderLightDirectional || vertexCount >= kMaxVertexLights)
                    AddLightToSH(bounds, l, header.sh, 1.0f);
                else
                    vertex[vertexCount++] = &l;
            }

            // Fades around the last automatic pixel light and the last vertex light.
            int c = pixelCount + vertexCount - 1;
            const int k = lastAutoPixel;
            // The fade needs a neighbour on each side, so the first and last entries of the list
            // are left at full strength.
            if (k > 0 && k < n - 1)
            {
                const float e = L[k - 1].importance;
                const float f = L[k + 1].importance;
                // A gap of 1000 or more between the neighbours means no fade.
                if (e - f < 1000.0f)
                {
                    // Places the light between its neighbours: importances 5, 2 and 1 give (2 - 1)
                    // / (4 + 0.001), about 0.25. As the light nears being replaced by the next one
                    // it fades towards 0, which avoids a visible pop. The 0.001 prevents a
                    // division by zero when all are equal.
                    const float g = FwdClamp01((L[k].importance - f) / (e - f + 0.001f));
                    header.pixelFade = g;
                    if (!lightmapped)
                    {
                        const RenderLight& lk = lights[L[k].lightIndex];
                        // The share taken from the pixel light, 1 - g, is given back through
                        // cheaper lighting: spherical harmonics for a directional light, a vertex
                        // place otherwise.
                        if (lk.type == kRenderLightDirectional)
                            AddLightToSH(bounds, lk, header.sh, 1.0f - g);
                        else
                        {
                            // The light goes to the front because SetupForwardBaseLights weights
                            // vertex light 0 by 1 - pixelFade. With a pixelFade of 0.25 the vertex
                            // copy gets 0.75.
                            for (int j = vertexCount; j > 0; --j)
                                vertex[j] = vertex[j - 1];
                            vertex[0] = &lk;
                            ++vertexCount;
                            if (vertexCount > kMaxVertexLights)
                            {
                                // The insertion pushed out the least important vertex light, so c
                                // steps back with it to keep the vertex fade on the last light
                                // that remains.
                                vertexCount = kMaxVertexLights;
                                --c;
                            }
                        }
                    }
                }
            }
            // Same formula as the pixel fade, applied to the last vertex light at position c.
            if (vertexCount > 0 && c > 0 && c < n - 1)
            {
                const float e = L[c - 1].importance;
                const float f = L[c + 1].importance;
                if (e - f < 1000.0f)
                    header.vertexFade = FwdClamp01((L[c].importance - f) / (e - f + 0.001f));
            }
        }

        if (probeLit && node.GetLightProbeUsage() == 1)
        {
            SphericalHarmonicsL2 probe;
            // With no main light the baked index is -1, and that is what the occlusion lookups
            // receive.
            const int baked = header.mainLight != nullptr ? header.mainLight->bakedIndex : -1;
            // The flag means lightProbeIndex names a probe directly; otherwise the stored weights,
            // index and hull parameter describe an interpolated sample.
            if ((node.rendererData.m_Flags & BaseRenderer::kExplicitLightProbeIndexBit) != 0)
            {
                header.mainLightOcclusion = options.probeContext.GetExplicitProbeOcclusion(node.lightProbeIndex, baked);
                options.probeContext.GetExplicitProbeSH(node.lightProbeIndex, probe);
            }
            else
            {
                LightProbeSample sample;
                for (int i = 0; i < 4; ++i)
                    sample.weights[i] = node.lightProbeWeights[i];
                sample.hullParameter = node.lightProbeExtra;
                sample.index = node.lightProbeIndex;
                options.probeContext.EvaluateSH(sample, probe);
                header.mainLightOcclusion = options.probeContext.GetProbeOcclusion(sample, baked);
            }
            // Added and not assigned, so the leftover lights already gathered in the header
            // survive.
            header.sh += probe;
        }
    }

    header.pixelLightCount = pixelCount;
    header.vertexLightCount = vertexCount;
    const uint32_t offset = (uint32_t)blocks.size();
    const size_t needed = blocks.size() + header.GetByteSize();
    // Blocks are appended one per object: grow by doubling (an exact resize copies the whole
    // array for every object once the loop's first estimate is used up).
    if (needed > blocks.capacity())
        blocks.reserve(std::max(needed, blocks.capacity() * 2));
    blocks.resize_uninitialized(needed);
    uint8_t* out = blocks.data() + offset;
    std::memcpy(out, &header, sizeof(header));
    // The light pointers follow the header directly, pixel lights first and vertex lights after
    // them. GetLights and GetVertexLights depend on this order.
    const RenderLight** entriesOut = reinterpret_cast<const RenderLight**>(out + sizeof(header));
    const RenderLight* const* pixelSource = pixelHeap.empty() ? pixel : pixelHeap.data();
    for (int i = 0; i < pixelCount; ++i)
        entriesOut[i] = pixelSource[i];
    for (int i = 0; i < vertexCount; ++i)
        entriesOut[pixelCount + i] = vertex[i];
    return offset;
}

// Merges only with the block directly before the new one, and only while the new one is last in
// the array, since cutting the tail is then enough to remove it. For example, with previous 0,
// offset 200 and 400 bytes in all, two equal blocks of 200 bytes shrink the array to 200 and
// return 0. In every other case the new block's offset comes back unchanged.
uint32_t ShareForwardObjectLights(dynamic_array<uint8_t>& blocks, uint32_t offset, uint32_t previous)
{
    if (previous == kNoForwardObjectLights || previous >= offset)
        return offset;
    const ForwardObjectLights& a = GetForwardObjectLights(blocks, previous);
    const size_t size = a.GetByteSize();
    // The two size checks come before memcmp, so both blocks are known to have the same length and
    // the comparison stays within the array.
    if (previous + size != offset || offset + size != blocks.size() || std::memcmp(blocks.data() + previous, blocks.data() + offset, size) != 0)
        return offset;
    blocks.resize_uninitialized(offset);
    return previous;
}

bool CompareForwardObjectLights(const ForwardObjectLights& a, const ForwardObjectLights& b)
{
    if (&a == &b)
        return true;
    if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount || a.vertexLightCount != b.vertexLightCount)
        return false;
    // Fades are computed values, so tiny differences are tolerated; the lights themselves are
    // compared by address.
    if (std::fabs(a.pixelFade - b.pixelFade) > 1e-6f || std::fabs(a.vertexFade - b.vertexFade) > 1e-6f)
        return false;
    const int count = a.pixelLightCount + a.vertexLightCount;
    // One comparison covers both groups, as the counts are already known to match and the pointers
    // lie in one run.
    return std::memcmp(a.GetLights(), b.GetLights(), sizeof(const RenderLight*) * (size_t)count) == 0;
}

// ---------------------------------------------------------------------------------------------
// Pass set-up

void SetLightKeywords(ShaderPassContext& context, const RenderLight& light)
{
    ShaderKeywordSet& k = context.keywords;
    // Clears whatever the previous light left, so at most one light type keyword is on. The loop
    // needs these keywords to be consecutive in the enum.
    for (int i = kKeywordSpot; i <= kKeywordPointCookie; ++i)
        k.Disable((ShaderKeyword)i);
    switch (light.type)
    {
        // Spot has no separate cookie keyword: SetupLightColorAndCookie binds either the light's
        // cookie or the default spot texture.
        case kRenderLightSpot: k.Enable(kKeywordSpot); break;
        case kRenderLightDirectional: k.Enable(light.hasCookie ? kKeywordDirectionalCookie : kKeywordDirectional); break;
        case kRenderLightPoint: k.Enable(light.hasCookie ? kKeywordPointCookie : kKeywordPoint); break;
        default: break;
    }
}

// Returns false and leaves `out` untouched when the light needs no matrix, so callers must check
// the result before uploading it.
bool CalculateWorldToLightMatrix(const RenderLight& light, Matrix4x4f& out)
{
    Matrix4x4f s;
    switch (light.type)
    {
        case kRenderLightSpot:
        {
            const float inv = 1.0f / light.range;
            s.SetScale(Vector3f(inv, inv, inv));
            Matrix4x4f p;
            p.SetIdentity();
            // Makes w equal to 2 * z / spotCotangent, so that dividing by w projects the cone.
            // With a cotangent of 1, a point at x = z gives x / w = 0.5, to which a texture lookup
            // adds its own offset of 0.5.
            p.Get(3, 2) = 2.0f / light.spotCotangent;
            p.Get(3, 3) = 0.0f;
            Matrix4x4f sw;
            MultiplyMatrices4x4(s, light.worldToLocal, sw);
            MultiplyMatrices4x4(p, sw, out);
            return true;
        }
        case kRenderLightDirectional:
        {
            if (!light.hasCookie)
                return false;
            const float inv = 1.0f / light.cookieSize;
            // Maps the cookie's area to 0..1 and flattens depth. With a cookie size of 10, local x
            // from -5 to 5 becomes -0.5 to 0.5, and the translation below moves it to 0 to 1.
            s.SetScale(Vector3f(inv, inv, 0.0f));
            Matrix4x4f t;
            t.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
            Matrix4x4f sw;
            MultiplyMatrices4x4(s, light.worldToLocal, sw);
            MultiplyMatrices4x4(t, sw, out);
            return true;
        }
        case kRenderLightPoint:
        {
            const float inv = 1.0f / light.range;
            // Distance from the light is measured in ranges, so a point at full range has length
            // 1.
            s.SetScale(Vector3f(inv, inv, inv));
            MultiplyMatrices4x4(s, light.worldToLocal, out);
            return true;
        }
        default: return false;
    }
}

void SetupLightColorAndCookie(const RenderLight& light, float fade, GfxDevice& device, ShaderPassContext& context, const LightTextureBinding& spotCookie,
                              const LightTextureBinding& attenuation)
{
    FwdSetColor(device, FwdLightIds().lightColorMain, FwdScaled(light.finalColor, fade));
    const LightTextureBinding* binding = nullptr;
    switch (light.type)
    {
        case kRenderLightSpot: binding = light.hasCookie ? &light.cookie : &spotCookie; break;
        case kRenderLightDirectional: binding = light.hasCookie ? &light.cookie : nullptr; break;
        case kRenderLightPoint: binding = light.hasCookie ? &light.cookie : &attenuation; break;
        default: break;
    }
    // With no binding or a zero texture ID, the texture property keeps its earlier value.
    if (binding != nullptr && binding->textureID != 0)
        context.properties.SetTextureProperty(FwdLightTexture0(), binding->textureID, binding->dimension);
}

// Loads the base pass: up to four vertex lights and the main light. It changes device parameters
// as well as keywords, so it must run before the draws that use this block.
void SetupForwardBaseLights(const ForwardObjectLights& block, GfxDevice& device, ShaderPassContext& context, const LightTextureBinding& spotCookie,
                            const LightTextureBinding& attenuation)
{
    const ForwardLightIndices& ids = FwdLightIds();
    const int v = block.vertexLightCount;
    const RenderLight* const* vertex = block.GetVertexLights();
    if (v > 0)
    {
        // Stored by component: px holds the x of all four lights. Unused places keep an
        // attenuation of 1 and a black colour, so they add no light.
        float px[4] = {0, 0, 0, 0}, py[4] = {0, 0, 0, 0}, pz[4] = {0, 0, 0, 0}, at[4] = {1, 1, 1, 1};
        ColorRGBAf colors[4];
        for (int i = 0; i < 4; ++i)
            colors[i] = ColorRGBAf(0, 0, 0, 0);
        for (int i = 0; i < v && i < 4; ++i)
        {
            const RenderLight& l = *vertex[i];
            float weight = 1.0f;
            // Light 0 takes what the pixel fade removed and the last one takes the vertex fade.
            // When a single light is both, the pixel fade wins.
            if (i == 0 && block.pixelFade != 1.0f)
                weight = 1.0f - block.pixelFade;
            else if (i == v - 1)
                weight = block.vertexFade;
            px[i] = l.position.x;
            py[i] = l.position.y;
            pz[i] = l.position.z;
            // The same 25 / range² factor as in GetLightColorForSH, so both kinds of lighting fall
            // off alike: a range of 10 gives 0.25.
            at[i] = 25.0f / (l.range * l.range);
            colors[i] = FwdScaled(l.finalColor, weight);
        }
        FwdSetVec(device, ids.posX, px[0], px[1], px[2], px[3]);
        FwdSetVec(device, ids.posY, py[0], py[1], py[2], py[3]);
        FwdSetVec(device, ids.posZ, pz[0], pz[1], pz[2], pz[3]);
        FwdSetVec(device, ids.atten4, at[0], at[1], at[2], at[3]);
        for (int i = 0; i < 4; ++i)
            FwdSetColor(device, ids.lightColor0 + i, colors[i]);
        context.keywords.Enable(kKeywordVertexLightOn);
    }
    else
        context.keywords.Disable(kKeywordVertexLightOn);

    if (const RenderLight* main = block.mainLight)
    {
        // w = 0 marks a direction, pointing towards the light and so opposite to its forward axis.
        FwdSetVec(device, ids.worldSpaceLightPos0, -main->forward.x, -main->forward.y, -main->forward.z, 0.0f);
        Matrix4x4f worldToLight;
        if (CalculateWorldToLightMatrix(*main, worldToLight))
            FwdSetMat(device, ids.worldToLight, worldToLight);
        SetLightKeywords(context, *main);
        // The probe occlusion is passed as the fade, so baked shadowing dims the main light's
        // colour.
        SetupLightColorAndCookie(*main, block.mainLightOcclusion, device, context, spotCookie, attenuation);
    }
    else
    {
        // Parameters persist on the device between draws; without this the main light of an
        // earlier object would still shine.
        FwdSetVec(device, ids.worldSpaceLightPos0, 0, 0, 0, 0);
        FwdSetVec(device, ids.lightColorMain, 0, 0, 0, 0);
    }
}

// Loads one light for an additive pass. w tells the shader how to read the vector: 0 for a
// direction towards the light, 1 for a world position.
void SetupForwardAddLight(const RenderLight& light, float fade, GfxDevice& device, ShaderPassContext& context, const LightTextureBinding& spotCookie,
                          const LightTextureBinding& attenuation)
{
    const ForwardLightIndices& ids = FwdLightIds();
    if (light.type == kRenderLightDirectional)
        FwdSetVec(device, ids.worldSpaceLightPos0, -light.forward.x, -light.forward.y, -light.forward.z, 0.0f);
    else
        FwdSetVec(device, ids.worldSpaceLightPos0, light.position.x, light.position.y, light.position.z, 1.0f);
    Matrix4x4f worldToLight;
    if (CalculateWorldToLightMatrix(light, worldToLight))
        FwdSetMat(device, ids.worldToLight, worldToLight);
    SetLightKeywords(context, light);
    SetupLightColorAndCookie(light, fade, device, context, spotCookie, attenuation);
}

void SetupVertexLitLights(int count, const RenderLight* const* lights, GfxDevice& device, ShaderPassContext& context)
{
    // The limit protects the fixed array of records below.
    count = std::min(count, kMaxVertexLitLights);
    VertexLightRecord records[kMaxVertexLitLights];
    for (int i = 0; i < count; ++i)
    {
        const RenderLight& l = *lights[i];
        records[i] = l.vertexRecord;
        const float w = l.vertexWeight;
        // The colour in the prepared record is replaced by the weighted final colour, with alpha
        // held at 1.
        records[i].color = ColorRGBAf(w * l.finalColor.r, w * l.finalColor.g, w * l.finalColor.b, 1.0f);
    }
    SetupVertexLightParams(count, records, device, context);
}

// Converts the records to view space with the device's current view matrix, so that matrix must be
// set first. A count outside 0 to 8 is clamped, and a count of 0 turns all the slots off.
void SetupVertexLightParams(int n, const VertexLightRecord* records, GfxDevice& device, ShaderPassContext& context)
{
    const ForwardLightIndices& ids = FwdLightIds();
    n = std::max(0, std::min(n, kMaxVertexLitLights));
    const Matrix4x4f& view = device.GetViewMatrix();
    bool anySpot = false;
    bool anyPositional = false;
    for (int i = 0; i < n; ++i)
    {
        const VertexLightRecord& r = records[i];
        FwdSetColor(device, ids.lightColor0 + i, r.color);
        const Vector3f p(r.position.x, r.position.y, r.position.z);
        // A w of 0 means the record holds a direction: it is rotated without translation and
        // negated to point towards the light.
        if (r.position.w == 0.0f)
        {
            const Vector3f d = view.MultiplyVector3(p);
            FwdSetVec(device, ids.lightPosition0 + i, -d.x, -d.y, -d.z, 0.0f);
        }
        else
        {
            const Vector3f q = view.MultiplyPoint3(p);
            FwdSetVec(device, ids.lightPosition0 + i, q.x, q.y, q.z, 1.0f);
            anyPositional = true;
        }
        const float rangeSq = r.range * r.range;
        if (r.spotAngle > 0.0f)
        {
            const Vector3f d = view.MultiplyVector3(Vector3f(r.spotDirection.x, r.spotDirection.y, r.spotDirection.z));
            FwdSetVec(device, ids.spotDirection0 + i, -d.x, -d.y, -d.z, 0.0f);
            // The spot angle is the full cone in degrees, here turned into radians.
            const float t = r.spotAngle / 360.0f * 2.0f * 3.14159265358979f;
            const float cosHalf = std::cos(t * 0.5f);
            // The light is full within half the cone's half-angle and fades out to its edge. For
            // 60 degrees: cos 15° - cos 30° = 0.966 - 0.866, so the stored scale is about 10. A
            // zero difference stores 1 to avoid dividing by zero.
            const float diff = std::cos(t * 0.25f) - cosHalf;
            FwdSetVec(device, ids.lightAtten0 + i, cosHalf, diff != 0.0f ? 1.0f / diff : 1.0f, r.quadraticAttenuation, rangeSq);
            anySpot = true;
        }
        else
        {
            FwdSetVec(device, ids.spotDirection0 + i, 0, 0, 1, 0);
            // No direction has a cosine below -1, so this threshold puts no point outside the cone
            // of a light that is not a spot.
            FwdSetVec(device, ids.lightAtten0 + i, -1.0f, 1.0f, r.quadraticAttenuation, rangeSq);
        }
    }
    // Blackens the slots left over from an earlier call that used more lights.
    for (int i = n; i < kMaxVertexLitLights; ++i)
    {
        FwdSetVec(device, ids.lightColor0 + i, 0, 0, 0, 0);
        FwdSetVec(device, ids.lightPosition0 + i, 0, 0, 1, 0);
    }
    FwdSetVec(device, ids.vertexLightParams, (float)n, 0, 1, 0);
    ShaderKeywordSet& k = context.keywords;
    for (int i = kKeywordSpot; i <= kKeywordPointCookie; ++i)
        k.Disable((ShaderKeyword)i);
    // One keyword serves the whole set, so the costliest kind present decides; directional lights
    // alone need none.
    if (anySpot)
        k.Enable(kKeywordSpot);
    else if (anyPositional)
        k.Enable(kKeywordPoint);
}

// The rectangles are fractions of R. With R at x = 100 and 800 wide, a light at 0.25 starts at 200
// + 100 = 300; `noOffset` leaves it at 200, for targets that start at their own origin. With
// `perEye` the array must have an entry for each eye.
void SetLightScissorRect(const Rectf* lightRects, bool perEye, const Rectf& R, bool noOffset, GfxDevice& device)
{
    // Single-pass stereo does not run in this player: the current eye's rectangle is used.
    const int eye = perEye && device.GetStereoEyeIndex() == 1 ? 1 : 0;
    const Rectf& l = lightRects[eye];
    Rectf r(l.x * R.width, l.y * R.height, l.width * R.width, l.height * R.height);
    if (!noOffset)
    {
        r.x += R.x;
        r.y += R.y;
    }
    device.SetScissorRect(RectfToRectInt(r));
}

// Puts back the state the caller read before setting a light's rectangle; `saved` matters only if
// the scissor was enabled then.
void RestoreScissorState(bool wasEnabled, const RectInt& saved, GfxDevice& device)
{
    if (wasEnabled)
        device.SetScissorRect(saved);
    else
        device.DisableScissor();
}
