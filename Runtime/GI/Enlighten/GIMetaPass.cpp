/*
 * Turns one GI system into RGBA8 texels, albedo for kind 0 and emission for kind 1.
 * CollectSystemMetaRenderers builds entries with each object's scale and offset in the system's
 * layout; RenderAlbedo or RenderEmission passes them through RenderKind to RenderMetaPass, then
 * copies the image out or hands it to DilateAndDownsample. Entries hold instance ids, not
 * pointers, so each draw looks its object up again and skips one that is gone. Alpha links drawing
 * and dilation: the target is cleared to alpha 0, and dilation fills just the texels that still
 * have it.
 */
#include "GI/Enlighten/GIMetaPass.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GI/Enlighten/GIDataFiles.h"
#include "Math/ColorUtility.h"
#include "Math/Matrix4x4.h"
#include "Meshes/Mesh.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Renderers/DrawUtil.h"
#include "Renderers/MeshRenderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Terrain/Terrain.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"

#include <cstring>
#include <strings.h>

namespace
{
// The static_casts in the three lookups below rest on this exact match: an id with another class
// behind it, even a derived one, gives null instead of a pointer of the wrong type.
Object* ExactClass(int32_t id, int classID)
{
    Object* o = Object::IDToPointer(id);
    return o != nullptr && o->GetClassID() == classID ? o : nullptr;
}
const int kLightModeMeta = 11;
}  // namespace

MeshRenderer* GetMeshRendererFromInstanceID(int32_t id) { return static_cast<MeshRenderer*>(ExactClass(id, 23)); }
Terrain* GetTerrainFromInstanceID(int32_t id) { return static_cast<Terrain*>(ExactClass(id, 218)); }
Light* GetLightFromInstanceID(int32_t id) { return static_cast<Light*>(ExactClass(id, 108)); }

// The result indexes the passes of the active sub-shader, so it has a meaning just together with
// that sub-shader; DrawMetaPassObjects hands both to SetPassSlow. A null material, a missing
// shader and an active index outside the sub-shader list all end in -1.
int FindMetaPass(Material* material)
{
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->activeSubShader < 0 || (size_t)runtime->activeSubShader >= runtime->subShaders.size())
        return -1;
    const Tinctor::SubShader& sub = *runtime->subShaders[(size_t)runtime->activeSubShader];
    // Walking backwards lets the last match win: with matching passes at 1 and 3 the result is 3.
    for (int i = (int)sub.passes.size() - 1; i >= 0; --i)
    {
        const std::map<int, int>& tags = sub.passes[(size_t)i]->tags;
        const auto tag = tags.find(kShaderTagLightMode);
        // Tag values are compared by name and without regard to case, so "Meta" and "META" both
        // match.
        if (tag != tags.end() && strcasecmp(GetShaderTagName(tag->second).c_str(), Tinctor::GetLightModeName(kLightModeMeta)) == 0)
            return i;
    }
    return -1;
}

void CollectSystemMetaRenderers(const Hash128& systemGuid, dynamic_array<MetaRendererEntry>& out)
{
    // Cleared before any early return, so a caller that reuses its array never sees the entries of
    // a previous system.
    out.clear();
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const int32_t index = mapping.GetSystemIndex(systemGuid);
    const EnlightenRendererInformation* first = mapping.GetRendererOfSystem(index);
    const uint32_t count = mapping.GetRendererCountOfSystem(index);
    if (index < 0 || first == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const EnlightenRendererInformation& info = first[i];
        MetaRendererEntry entry;
        // The entry is kept even if the id finds no object now; DrawMetaPassObjects then gets no
        // mesh for it and draws nothing.
        entry.instanceID = info.renderer.GetInstanceID();
        Vector4f s = info.dynamicLightmapSTInSystem;
        MeshRenderer* renderer = GetMeshRendererFromInstanceID(entry.instanceID);
        if (renderer != nullptr && renderer->GetStaticBatchIndex() != 0)
        {
            const Vector4f r = renderer->GetLightmapST(kDynamicLightmap);
            // The UVs of a batched mesh already contain the renderer's own transform r, so r is
            // undone before s is applied. In x, with r scale 0.25 and offset 0.5, and s scale 0.5
            // and offset 0.25, the result is scale 2 and offset 0.25 - 2 * 0.5 = -0.75. UV 0 is
            // stored as 0.5 and lands on 0.25, just as s alone would put it. A zero scale in r
            // cannot be divided by and leaves s as it is.
            if (r.x != 0.0f && r.y != 0.0f)
                s = Vector4f(s.x / r.x, s.y / r.y, s.z - (r.z / r.x) * s.x, s.w - (r.w / r.y) * s.y);
        }
        entry.lightmapST = s;
        entry.chunkST = Vector4f(1, 1, 0, 0);
        Vector4f chunk;
        if (Terrain* terrain = GetTerrainFromInstanceID(entry.instanceID))
            if (mapping.GetTerrainChunkUVST(chunk, entry.instanceID, systemGuid))
            {
                // A chunk system holds its part of the terrain: the chunk's layout within the system.
                entry.chunkST = chunk;
                const Vector4f& k = terrain->GetChunkDynamicUVST();
                // Two transforms in one, first the chunk's k, then the system's s: (uv * k.x +
                // k.z) * s.x + s.z. With k.x 4, k.z -1, s.x 0.5 and s.z 0.25 the scale is 2 and
                // the offset -0.25.
                entry.lightmapST = Vector4f(s.x * k.x, s.y * k.y, s.x * k.z + s.z, s.y * k.w + s.w);
            }
        out.push_back(entry);
    }
}

// Needs the target, the matrices and the wireframe state set up by RenderMetaPass, which calls it
// twice with the same list. The global properties set here are left in place afterwards.
void DrawMetaPassObjects(int flags, const dynamic_array<MetaRendererEntry>& list, int kind)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    Material* fallback = Material::GetDefaultDiffuseMaterial();
    // Looked up once, since it stands in for each material without a usable pass. It is -1 when
    // there is no default material, which the loop checks again.
    const int fallbackPass = FindMetaPass(fallback);
    ShaderPropertySheet& globals = GetDefaultPassContext().properties;
    const Vector4f vertexControl = (flags & kMetaStaticLightmapUVs) ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0);
    // Kind 0 outputs albedo whatever the flags say; for kind 1 albedo is added just when
    // kMetaAlbedo is set. Either emission flag turns on the second component.
    const Vector4f fragmentControl((flags & kMetaAlbedo) || kind == 0 ? 1.0f : 0.0f, (flags & (kMetaRealtimeEmission | kMetaBakedEmission)) ? 1.0f : 0.0f, 0, 0);
    LightmapSettings* settings = GetLightmapSettingsPtr();
    const float boost = settings != nullptr ? settings->GetGISettings().m_AlbedoBoost : 1.0f;
    static const Tinctor::FastPropertyName kVertexControl("qorva_MetaVertexControl"), kFragmentControl("qorva_MetaFragmentControl"),
        kOneOverBoost("qorva_OneOverOutputBoost"), kMaxOutput("qorva_MaxOutputValue"), kLinear("qorva_UseLinearSpace");
    globals.SetVector(kVertexControl, vertexControl);
    globals.SetVector(kFragmentControl, fragmentControl);
    // A boost of 0 would divide by zero and is treated as 1; a boost of 2 sends 0.5.
    globals.SetFloat(kOneOverBoost, boost != 0.0f ? 1.0f / boost : 1.0f);
    globals.SetFloat(kMaxOutput, 0.97f);
    globals.SetFloat(kLinear, GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    // An index stays -1 when the parameter is not found, and the writes in the loop are then
    // skipped.
    int lightmapST = -1, dynamicLightmapST = -1;
    FindBuiltinVectorParam("qorva_LightmapST", &lightmapST);
    FindBuiltinVectorParam("qorva_DynamicLightmapST", &dynamicLightmapST);
    ITerrainManager* terrains = GetITerrainManager();
    for (const MetaRendererEntry& entry : list)
    {
        // The (material, sub-mesh) pairs of the entry and the mesh they draw.
        dynamic_array<std::pair<Material*, int> > pairs(kMemTempAlloc);
        Mesh* mesh = nullptr;
        Mesh* additional = nullptr;
        Material* terrainMaterial = nullptr;
        Tinctor::FastPropertyName mainTex;
        if (MeshRenderer* renderer = GetMeshRendererFromInstanceID(entry.instanceID))
        {
            mesh = renderer->GetSharedMesh().Dereference();
            additional = renderer->GetAdditionalVertexStreams();
            // Null materials are kept as pairs, because the fallback below takes their place and
            // the sub-mesh still has to fill its texels.
            for (int i = 0; i < renderer->GetMaterialCount(); ++i)
                pairs.push_back(std::make_pair(renderer->GetMaterial(i).Dereference(), renderer->GetSubsetIndex(i)));
        }
        else if (Terrain* terrain = GetTerrainFromInstanceID(entry.instanceID))
        {
            // A terrain draws its GI quad with its material, the main texture placed on the chunk.
            terrainMaterial = terrains != nullptr ? terrains->GetBaseMapMaterial(*terrain) : nullptr;
            if (terrainMaterial != nullptr)
            {
                mainTex.index = terrains->GetMainTexPropertyName();
                const Vector4f& c = entry.chunkST;
                terrainMaterial->SetTextureScaleAndOffset(mainTex, Vector2f(c.x, c.y), Vector2f(c.z, c.w));
                pairs.push_back(std::make_pair(terrainMaterial, 0));
                mesh = terrains->GetQuadMesh(*terrain);
            }
        }
        if (mesh != nullptr && !pairs.empty())
        {
            // Both parameters get the same value, so an object lands in the same place whichever
            // of the two a shader reads.
            const Vector4f& st = entry.lightmapST;
            if (lightmapST >= 0)
                builtins.SetVectorParam(lightmapST, st.x, st.y, st.z, st.w);
            if (dynamicLightmapST >= 0)
                builtins.SetVectorParam(dynamicLightmapST, st.x, st.y, st.z, st.w);
            for (const std::pair<Material*, int>& pair : pairs)
            {
                Material* material = pair.first;
                // A null material also gives -1, so an empty slot and a shader without the pass
                // take the same fallback.
                int pass = FindMetaPass(material);
                if (material == nullptr || pass < 0)
                {
                    material = fallback;
                    pass = fallbackPass;
                }
                if (material == nullptr || pass < 0)
                {
                    printf_console("GI: material does not have Meta pass, and could not find default material. Object will not be affecting GI.\n");
                    continue;
                }
                if (kind == 1)
                {
                    const int gi = (int)material->GetGlobalIlluminationFlags();
                    // Tested on the material that is really drawn, so after a substitution the
                    // fallback's flags count. The two sets of bits differ: in the meta flags 2 is
                    // realtime, in the material's 1 is. With flags 2, a material with 1 is drawn,
                    // while one with 2 (baked) or 5 (realtime but black) is skipped.
                    if (!(((flags & kMetaRealtimeEmission) && HasRealtimeEmission(gi)) || ((flags & kMetaBakedEmission) && HasBakedEmission(gi))))
                        continue;
                }
                Shader* shader = material->GetShader();
                const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : -1;
                if (const ChannelAssigns* channels = material->SetPassSlow(pass, GetDefaultPassContext(), subShader, true))
                    DrawUtil::DrawMeshRaw(*channels, *mesh, pair.second, entry.instanceID, additional);
            }
        }
        // The chunk's placement was written into the material itself and would carry over to its
        // next use. It is reset to scale 1 and offset 0, not to the values it had before.
        if (terrainMaterial != nullptr)
            terrainMaterial->SetTextureScaleAndOffset(mainTex, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    }
}

// The size of the image decides the size of the target. Leaves no render texture active instead of
// going back to the one before; the sRGB write and wireframe states are restored. The contents of
// the image count just when the result is true.
bool RenderMetaPass(int kind, const dynamic_array<MetaRendererEntry>& list, int flags, Image& image)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    const int w = image.GetWidth(), h = image.GetHeight();
    TempBufferPool& pool = GetTempBufferPool();
    RenderTexture* target = pool.GetTempBuffer(w, h, kDepthFormatNone, kRTFormatDefault, 0, kind == 1 ? 1 : 0, pool.GetCurrentVRUsage(), 1);
    if (target == nullptr)
        return false;
    // A caller may already be inside a frame; just a frame begun here is ended here.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    const bool srgb = device->GetSRGBWrite();
    device->SetSRGBWrite(target->GetSRGBReadWrite());
    RenderTexture::SetActive(target, 0, -1, 0);
    // Alpha 0 marks a texel that no surface covered, which is what DilatePass looks for.
    device->Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    bool ok = false;
    {
        DeviceMatrixScope matrices(*device);
        Matrix4x4f projection;
        // Maps 0..1 in x and y onto the whole target, so lightmap coordinates serve directly as
        // positions.
        projection.SetOrtho(0, 1, 0, 1, -1, 1);
        device->SetProjectionMatrix(projection);
        device->SetInvertProjectionMatrix(false);
        device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        DrawMetaPassObjects(flags, list, kind);
        // Thin triangles cover no texel centre when filled: their edges are drawn too.
        const bool wireframe = device->GetWireframe();
        device->SetWireframe(true);
        DrawMetaPassObjects(flags, list, kind);
        device->SetWireframe(wireframe);
        // Read while the target is still active and before it goes back to the pool.
        ok = device->ReadbackImage(image, 0, 0, w, h, 0, 0);
    }
    pool.ReleaseTempBuffer(target);
    if (beganFrame)
        device->EndFrame();
    // DilatePass takes alpha from the fourth byte, so the order has to change before any further
    // processing.
    SwizzleARGBToRGBA(image.GetImageData(), w, h);
    device->SetSRGBWrite(srgb);
    RenderTexture::SetActive(nullptr, 0, -1, 0);
    return ok;
}

namespace
{
// The size out needs depends on post: w * h * 4 bytes without it, and the halved size with it. On
// false out is not written.
bool RenderKind(int kind, int w, int h, const dynamic_array<MetaRendererEntry>& list, uint8_t* out, int steps, int passes, int flags,
                bool post, const DilationIdMap* map)
{
    if (w <= 0 || h <= 0 || out == nullptr)
        return false;
    Image image(w, h, kTexFormatARGB32);
    if (image.GetImageData() == nullptr || !RenderMetaPass(kind, list, flags, image))
        return false;
    if (!post)
        memcpy(out, image.GetImageData(), (size_t)w * h * 4);
    else
        DilateAndDownsample(image.GetImageData(), w, h, steps, passes, out, map);
    return true;
}
}  // namespace

bool RenderAlbedo(int w, int h, const dynamic_array<MetaRendererEntry>& list, uint8_t* out, int steps, int passes, int flags, bool post,
                  const DilationIdMap* map)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || device->GetRenderer() == kGfxRendererNull)
    {
        ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    return RenderKind(0, w, h, list, out, steps, passes, flags, post, map);
}

// Logs nothing itself; without a device RenderMetaPass returns false and that is passed on.
bool RenderEmission(int w, int h, const dynamic_array<MetaRendererEntry>& list, uint8_t* out, int steps, int passes, int flags, bool post,
                    const DilationIdMap* map)
{
    return RenderKind(1, w, h, list, out, steps, passes, flags, post, map);
}

// Works in place, four bytes a texel with no padding between rows: 255, 10, 20, 30 becomes 10, 20,
// 30, 255. The first byte is saved because the shift overwrites it.
void SwizzleARGBToRGBA(uint8_t* t, int w, int h)
{
    if (t == nullptr)
        return;
    for (size_t i = 0, n = (size_t)w * h; i < n; ++i, t += 4)
    {
        const uint8_t a = t[0];
        t[0] = t[1];
        t[1] = t[2];
        t[2] = t[3];
        t[3] = a;
    }
}

// Grows the filled area by one texel in each direction, diagonals included. src and dst must be
// different buffers, or texels filled here would feed their neighbours in the same pass. ids, when
// given, holds w * h entries in row order.
void DilatePass(const uint8_t* src, uint8_t* dst, int w, int h, const int32_t* ids)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const size_t centre = (size_t)y * w + x;
            const uint8_t* c = src + centre * 4;
            if (c[3] != 0)
            {
                memcpy(dst + centre * 4, c, 4);
                continue;
            }
            float sum[3] = {0, 0, 0}, weights = 0.0f;
            int counted = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    const size_t n = (size_t)ny * w + nx;
                    // Keeps colour from crossing between areas with different ids, even where they
                    // touch.
                    if (ids != nullptr && ids[n] != ids[centre])
                        continue;
                    const uint8_t* t = src + n * 4;
                    if (t[3] == 0)
                        continue;
                    const float a = t[3] / 255.0f;
                    for (int k = 0; k < 3; ++k)
                        sum[k] += a * (t[k] / 255.0f);
                    weights += a;
                    ++counted;
                }
            // Leaves dst untouched, so dst must already be empty here. DilateAndDownsample sees to
            // that with a zeroed buffer that later holds an older state of the same image.
            if (counted < 1)
                continue;
            uint8_t* d = dst + centre * 4;
            // The colour is weighted by alpha, while the new alpha is the plain mean of the
            // neighbours that counted. Red 200 at alpha 255 and red 100 at alpha 51 give (0.784 +
            // 0.2 * 0.392) / 1.2, stored as 183, with alpha 1.2 / 2, stored as 153.
            for (int k = 0; k < 3; ++k)
                d[k] = (uint8_t)(sum[k] / weights * 255.0f);
            d[3] = (uint8_t)(weights / counted * 255.0f);
        }
}

// Halves the image in place and packs the result at the front with rows of w / 2 texels. This
// works because a texel is written at or before the block it came from, so no block still to be
// read is overwritten.
void Downsample2x2(uint8_t* b, int w, int h)
{
    // An odd last column or row is dropped, so 5 x 5 becomes 2 x 2, and a side of 1 becomes 0.
    const int ow = w / 2, oh = h / 2;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x)
        {
            uint8_t out[4];
            for (int k = 0; k < 4; ++k)
            {
                // Empty texels count in the mean too: one texel with alpha 255 beside three empty
                // ones gives 63, and its colour is divided by 4 likewise. Dilating first reduces
                // this darkening at the edges.
                const int sum = b[((size_t)(2 * y) * w + 2 * x) * 4 + k] + b[((size_t)(2 * y) * w + 2 * x + 1) * 4 + k] +
                                b[((size_t)(2 * y + 1) * w + 2 * x) * 4 + k] + b[((size_t)(2 * y + 1) * w + 2 * x + 1) * 4 + k];
                out[k] = (uint8_t)(sum / 4);
            }
            memcpy(b + ((size_t)y * ow + x) * 4, out, 4);
        }
}

void DilateAndDownsample(const uint8_t* image, int w, int h, int steps, int passes, uint8_t* out, const DilationIdMap* map)
{
    if (image == nullptr || out == nullptr || w <= 0 || h <= 0)
        return;
    const size_t bytes = (size_t)w * h * 4;
    // Work happens on copies, so the source image stays unchanged. Both start zeroed, as
    // DilatePass skips texels it cannot fill.
    uint8_t* a = static_cast<uint8_t*>(QORVA_CALLOC(kMemTempAlloc, 1, bytes));
    uint8_t* b = static_cast<uint8_t*>(QORVA_CALLOC(kMemTempAlloc, 1, bytes));
    memcpy(a, image, bytes);
    // A map that does not cover this image exactly is not read (it would be read past its end).
    const int32_t* ids = map != nullptr && map->ids != nullptr && map->width == w && map->height == h ? map->ids : nullptr;
    for (int p = 0; p < passes; ++p)
    {
        DilatePass(a, b, w, h, ids);
        // After the swap a holds the newest state, so the code below can read a for any number of
        // passes, 0 included.
        std::swap(a, b);
    }
    int cw = w, ch = h;
    for (int s = 0; s < steps; ++s)
    {
        Downsample2x2(a, cw, ch);
        cw /= 2;
        ch /= 2;
    }
    // Writes just the reduced size: 64 x 32 with 2 steps gives 16 x 8 texels, 512 bytes. If the
    // steps bring a side down to 0, nothing is copied.
    memcpy(out, a, (size_t)cw * ch * 4);
    QORVA_FREE(kMemTempAlloc, a);
    QORVA_FREE(kMemTempAlloc, b);
}
