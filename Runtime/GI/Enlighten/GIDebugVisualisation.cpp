/*
 * Keeps one GI renderer selected and draws its world bounds, plus one GI texture of its system as
 * a screen overlay. DrawGIDebugVisualisation calls Render, which runs Update first: that may move
 * the selection on a timer and rebuilds the texture when its hash has changed. The selection is an
 * index into a list collected afresh for each move, together with the renderer id and system hash
 * read from that entry. Drawing goes from the bounds box, in the caller's matrices, to the
 * bordered texture and then the UV layout over it, which relies on the viewport and matrices the
 * texture step leaves behind. The debug materials are shared between draws, so their properties
 * are set again before every pass.
 */
#include "GI/Enlighten/GIDebugVisualisation.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Time/Timer.h"
#include "GfxDevice/BuiltinShaderParamNames.h"
#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GI/Enlighten/EnlightenRuntimeManager.h"
#include "GI/Enlighten/GIMetaPass.h"
#include "Input/ScreenManager.h"
#include "Math/Color.h"
#include "Math/ColorUtility.h"
#include "Math/Geometry/AABB.h"
#include "Math/Matrix4x4.h"
#include "Math/Rect.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Renderers/DrawUtil.h"
#include "Renderers/MeshRenderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Terrain/Terrain.h"
#include "Textures/Texture2D.h"

#include <algorithm>

namespace
{
// Owned here; null before creation and after destruction, which is how DrawGIDebugVisualisation
// knows there is nothing to draw.
GIDebugVisualisationData* gData = nullptr;
double PlatformSeconds() { return TicksToSeconds(GetHighPrecisionTicks()); }
}  // namespace

GIDebugVisualisationData* GetGIDebugVisualisationData() { return gData; }
bool IsGIDebugVisualisationDataCreated() { return gData != nullptr; }
void CreateGIDebugVisualisationData()
{
    // A second call keeps the existing object, and with it the current selection and settings.
    if (gData == nullptr)
        gData = QORVA_NEW(GIDebugVisualisationData, kMemGI)();
}
void DestroyGIDebugVisualisationData()
{
    if (gData != nullptr)
        QORVA_DELETE(gData, kMemGI);
    // Cleared so that the getters report no data and a later create call can start again.
    gData = nullptr;
}

void CollectGIRenderers(dynamic_array<GIRendererEntry>& out)
{
    out.clear();
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    for (size_t i = 0; i < mapping.m_Renderers.size(); ++i)
    {
        const EnlightenRendererInformation& info = mapping.m_Renderers[i];
        const int32_t id = info.renderer.GetInstanceID();
        int32_t firstSystem = 0;
        // firstSystem is filled in by GetTerrainChunks. If it is outside m_Systems, no entry of
        // that terrain passes the test below, so the terrain is not listed.
        if (GetTerrainFromInstanceID(id) != nullptr && mapping.GetTerrainChunks(id, firstSystem))
        {
            // A terrain of many chunk systems is listed once, at its first system's renderer.
            const bool first = firstSystem >= 0 && (size_t)firstSystem < mapping.m_Systems.size() &&
                               mapping.m_Systems[(size_t)firstSystem].rendererIndex == i;
            if (!first)
                continue;
        }
        // Stays the zero hash when systemId is out of range; the renderer is listed all the same.
        Hash128 system;
        if (info.systemId >= 0 && (size_t)info.systemId < mapping.m_Systems.size())
            system = mapping.m_Systems[(size_t)info.systemId].inputSystemHash;
        // The pointer can be null, and the entry is still kept so that it holds its place in the
        // list. SkipInstances and SkipSystems test for it.
        out.push_back(GIRendererEntry{info.renderer.Dereference(), system});
    }
}

void ComputeGIOverlaySize(int tw, int th, int W, int H, float scale, int& w, int& h)
{
    if (scale > 0.0f && tw > 0 && th > 0)
    {
        // Example for 1920 x 1080 at scale 1: the limits are 1910 and 1070. A 512 x 256 texture
        // gets height min(955, 1070) = 955 and width 1910, while a 512 x 512 one is held by the
        // height and becomes 1070 x 1070.
        const int wb = (int)((W - 10 + 0.5) * scale), hb = (int)((H - 10 + 0.5) * scale);
        h = std::min((int)((float)wb * th / tw), hb);
        // Worked out from the final height, so the texture keeps its shape when the height limit
        // was the one that applied.
        w = (int)(h / ((float)th / tw));
    }
    else
    {
        // One pixel per texel with no fitting, so a large texture can reach past the screen.
        w = tw;
        h = th;
    }
}

GIDebugVisualisationData::~GIDebugVisualisationData() { ResetTexture(); }

void GIDebugVisualisationData::ResetTexture()
{
    // The key goes with the texture. Were it kept, Update would find it equal to the new hash and
    // leave the overlay without a texture.
    textureKey = Hash128();
    if (texture != nullptr)
        DestroySingleObject(texture);
    texture = nullptr;
}

void GIDebugVisualisationData::Collect(dynamic_array<GIRendererEntry>& out) const
{
    // The list is borrowed through a pointer, so whoever set it must keep it alive while it is in
    // use.
    if (m_TestList != nullptr)
    {
        out.clear();
        for (const GIRendererEntry& e : *m_TestList)
            out.push_back(e);
        return;
    }
    CollectGIRenderers(out);
}

void GIDebugVisualisationData::SetCycleMode(bool on)
{
    // Only a real change of mode drops the selection and texture. Switching on a mode that is
    // already on keeps the index and just restarts the timer.
    if (on != cycleMode)
    {
        index = 0;
        renderer = 0;
        ResetTexture();
        system = Hash128();
    }
    cycleMode = on;
    if (on)
    {
        // The first automatic step comes one full interval after switching on.
        nextCycleTime = (clock != nullptr ? clock() : PlatformSeconds()) + cycleInterval;
        // A step of 0 selects the entry at the current index at once, instead of leaving nothing
        // selected until the timer fires.
        SkipInstances(0);
    }
}

void GIDebugVisualisationData::SkipInstances(int n)
{
    dynamic_array<GIRendererEntry> list(kMemTempAlloc);
    Collect(list);
    const int c = (int)list.size();
    if (c == 0)
        return;
    // The remainder lies between -(c - 1) and c - 1, so one correction by c is enough for an index
    // that was in range. With c = 5, index = 1 and n = -7, the sum is -2 + 1 = -1, which becomes
    // 4.
    index = n % c + index;
    if (index >= c)
        index -= c;
    if (index < 0)
        index += c;
    // Needed when the list has shrunk since the last move: index 9 in a list of 3 with n = 0 is
    // still 6 after the subtraction and ends at 2.
    index = std::clamp(index, 0, c - 1);
    const GIRendererEntry& e = list[(size_t)index];
    // For a null renderer the index has moved but the previous renderer and system stay selected.
    if (e.renderer != nullptr)
    {
        renderer = e.renderer->GetInstanceID();
        system = e.systemGuid;
    }
}

void GIDebugVisualisationData::SkipSystems(int n)
{
    dynamic_array<GIRendererEntry> list(kMemTempAlloc);
    Collect(list);
    const int c = (int)list.size();
    if (c == 0)
        return;
    // Entries are visited one by one in the direction of n, and only a change of system counts as
    // a step. For systems A A B B C, from index 0 with n = 2, the walk selects index 2 and then 4.
    // Going back from C by one selects index 3, the last entry of B.
    const int step = n > 0 ? 1 : -1;
    int at = std::clamp(index, 0, c - 1);
    // In a list of three entries all in the selected system, started at index 1, the walk visits
    // 2, 0 and 1 and then breaks with the selection unchanged.
    while (n != 0)
    {
        // Adding c keeps the left side from going negative: from 0 with step -1 and c = 5 it is 4
        // % 5 = 4.
        at = (at + step + c) % c;
        const GIRendererEntry& e = list[(size_t)at];
        if (e.systemGuid != system)
        {
            index = at;
            // Unlike SkipInstances, an entry without a renderer is accepted here, with id 0,
            // because its system is what was asked for.
            renderer = e.renderer != nullptr ? e.renderer->GetInstanceID() : 0;
            system = e.systemGuid;
            n -= step;
        }
        else if (at == index)
            break;
    }
}

void GIDebugVisualisationData::Update(double now)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (manager == nullptr)
        return;
    if (cycleMode && !paused && now > nextCycleTime)
    {
        // Counted from now and not from the missed deadline, so a long stall gives one step
        // instead of a burst. With an interval of 2, a deadline of 10 and now = 17, the next step
        // is due after 19.
        nextCycleTime = now + cycleInterval;
        SkipInstances(1);
    }
    // The selected object may have been destroyed since it was chosen, which is why an id is
    // stored and looked up each time.
    if (Object::IDToPointer(renderer) == nullptr)
        return;
    // Type 0 is treated as type 3 here and in the creation call below; the two must agree, or the
    // key would describe another texture.
    const Hash128 key = manager->GetDebugTextureHash(system, textureType == 0 ? 3 : textureType);
    if (key != textureKey)
    {
        ResetTexture();
        texture = manager->CreateDebugTexture(textureType == 0 ? 3 : textureType, system);
        // Stored even if creation returned null, so a failed texture is not attempted again until
        // the hash changes.
        textureKey = key;
    }
}

// ---- drawing ----

namespace
{
const ColorRGBAf kOutlineColor(125 / 255.0f, 176 / 255.0f, 250 / 255.0f, 95 / 255.0f);
const ColorRGBAf kScaledBorderColor(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBAf kTextureSizeBorderColor(242 / 255.0f, 184 / 255.0f, 68 / 255.0f, 1.0f);

// The values index both kDebugShaderNames and gDebugMaterials, so a new material needs its shader
// name at the same position, ahead of the count.
enum DebugMaterial { kTextureViewMaterial, kColorMaterial, kUVLayoutMaterial, kDebugMaterialCount };
const char* const kDebugShaderNames[kDebugMaterialCount] = {"Hidden/GIDebug/TextureUV", "Unlit/Color", "Hidden/GIDebug/UV1sAsPositions"};
// Made on first use and kept (by id: a material destroyed with the scene's objects is made again).
int32_t gDebugMaterials[kDebugMaterialCount] = {0, 0, 0};

Material* GetDebugMaterial(DebugMaterial which)
{
    if (Object* existing = Object::IDToPointer(gDebugMaterials[which]))
        return static_cast<Material*>(existing);
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kDebugShaderNames[which]) : nullptr;
    // Nothing is remembered about a failed lookup, so the next call tries again.
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, 61);
    gDebugMaterials[which] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Material properties and lightmap built-ins are set before this call. Callers draw only when the
// result is not null.
const ChannelAssigns* SetDebugPass(Material& material)
{
    Shader* shader = material.GetShader();
    return material.SetPassSlow(0, GetDefaultPassContext(), shader != nullptr ? shader->GetActiveSubShaderIndex() : 0, true);
}

void SetLightmapSTBuiltins(GfxDevice& device, const Vector4f& st)
{
    // -2 means not looked up yet and -1 means the parameter does not exist, so each name is
    // searched for once and a missing one is skipped from then on.
    static int staticST = -2, dynamicST = -2;
    if (staticST == -2 && !FindBuiltinVectorParam("qorva_LightmapST", &staticST))
        staticST = -1;
    if (dynamicST == -2 && !FindBuiltinVectorParam("qorva_DynamicLightmapST", &dynamicST))
        dynamicST = -1;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    if (staticST >= 0)
        builtins.SetVectorParam(staticST, st.x, st.y, st.z, st.w);
    if (dynamicST >= 0)
        builtins.SetVectorParam(dynamicST, st.x, st.y, st.z, st.w);
}

void DrawUnitQuad(GfxDevice& device, const ChannelAssigns* channels)
{
    // Positions double as texture coordinates, so the quad fills the viewport under the 0 to 1
    // projection and shows the whole texture.
    static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (const auto& c : kCorners)
    {
        device.ImmediateTexCoord(c[0], c[1], 0.0f);
        device.ImmediateVertex(c[0], c[1], 0.0f);
    }
    device.ImmediateEnd();
}

// The twelve edges of the box grown by 1 %, as line segments.
void DrawBoxLines(GfxDevice& device, const ChannelAssigns* channels, const AABB& bounds)
{
    const Vector3f lo = bounds.GetCenter() - bounds.GetExtent() * 1.01f, hi = bounds.GetCenter() + bounds.GetExtent() * 1.01f;
    // Bits 0, 1 and 2 of i choose the high side in x, y and z: corner 5 is (hi.x, lo.y, hi.z).
    auto corner = [&](int i) { return Vector3f(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z); };
    device.ImmediateBegin(kPrimitiveLines, channels);
    // An edge joins two corners that differ in one bit and is emitted only from the corner where
    // that bit is clear, so 8 x 3 / 2 = 12 edges come out without repeats.
    for (int i = 0; i < 8; ++i)
        for (int axis = 1; axis < 8; axis <<= 1)
            if ((i & axis) == 0)
            {
                const Vector3f a = corner(i), b = corner(i | axis);
                device.ImmediateVertex(a.x, a.y, a.z);
                device.ImmediateVertex(b.x, b.y, b.z);
            }
    device.ImmediateEnd();
}

void DrawBoundsBox(GfxDevice& device, const AABB& bounds)
{
    // The bounds are already in world space, so the world matrix must be identity while they are
    // drawn. View and projection stay the caller's, which places the box in the scene.
    const Matrix4x4f world = device.GetWorldMatrix();
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    if (Material* material = GetDebugMaterial(kColorMaterial))
    {
        material->SetColor(Tinctor::FastPropertyName("_Color"), kOutlineColor);
        if (const ChannelAssigns* channels = SetDebugPass(*material))
            DrawBoxLines(device, channels, bounds);
    }
    device.SetWorldMatrix(world);
}

Material* PrepareUVLayoutMaterial(GfxDevice& device, const Vector4f& st)
{
    Material* material = GetDebugMaterial(kUVLayoutMaterial);
    if (material == nullptr)
        return nullptr;
    material->SetColor(Tinctor::FastPropertyName("_Color"), kOutlineColor);
    material->SetFloat(Tinctor::FastPropertyName("_StaticUV1"), 0.0f);
    SetLightmapSTBuiltins(device, st);
    return material;
}

void DrawRendererUVLayout(GfxDevice& device, MeshRenderer& renderer)
{
    const EnlightenSceneMapping* mapping = nullptr;
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        mapping = &settings->GetEnlightenSceneMapping();
    const EnlightenRendererInformation* info = mapping != nullptr ? mapping->GetRenderer(renderer.GetInstanceID()) : nullptr;
    Mesh* mesh = renderer.GetSharedMesh().Dereference();
    if (info == nullptr || mesh == nullptr)
        return;
    // The renderer's rectangle in its system (a statically batched renderer's own offset taken out).
    Vector4f st = info->dynamicLightmapSTInSystem;
    // Undoes r, then applies st. In x, with st scale 0.5 and offset 0.25 and r scale 0.25 and
    // offset 0.5, the result is scale 2 and offset -0.75: a batched coordinate of 0.5 maps to
    // 0.25, the start of the rectangle.
    if (renderer.GetStaticBatchIndex() != 0)
    {
        const Vector4f r = renderer.GetLightmapST(kDynamicLightmap);
        // A zero scale cannot be divided out, so st is then used as it stands.
        if (r.x != 0.0f && r.y != 0.0f)
            st = Vector4f(st.x / r.x, st.y / r.y, st.z - (r.z / r.x) * st.x, st.w - (r.w / r.y) * st.y);
    }
    Material* material = PrepareUVLayoutMaterial(device, st);
    if (material == nullptr)
        return;
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(true);
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        if (const ChannelAssigns* channels = SetDebugPass(*material))
            DrawUtil::DrawMeshRaw(*channels, *mesh, renderer.GetSubsetIndex(i), renderer.GetInstanceID(), nullptr);
    device.SetWireframe(wireframe);
}

void DrawTerrainUVLayout(GfxDevice& device, Terrain& terrain)
{
    ITerrainManager* terrains = GetITerrainManager();
    Mesh* mesh = terrains != nullptr ? terrains->GetQuadMesh(terrain) : nullptr;
    if (mesh == nullptr)
        return;
    // Only a fallback: the mapping's rectangle replaces it when the terrain is registered there.
    Vector4f st = terrain.GetLightmapScaleOffset(1);
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        if (const EnlightenRendererInformation* info = settings->GetEnlightenSceneMapping().GetRenderer(terrain.GetInstanceID()))
            st = info->dynamicLightmapSTInSystem;
    Material* material = PrepareUVLayoutMaterial(device, st);
    if (material == nullptr)
        return;
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(true);
    if (const ChannelAssigns* channels = SetDebugPass(*material))
        DrawUtil::DrawMeshRaw(*channels, *mesh, 0, terrain.GetInstanceID(), nullptr);
    device.SetWireframe(wireframe);
}

void DrawGIDebugOverlay(GfxDevice& device, Texture2D& texture, Object* renderer, int textureType, float scale)
{
    // The caller's viewport and matrices come back whatever the overlay changes.
    const RectInt viewport = device.GetViewport();
    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(), projection = device.GetProjectionMatrix();
    const ColorRGBAf& border = scale > 0.0f ? kScaledBorderColor : kTextureSizeBorderColor;
    // The layout is drawn with the viewport and matrices the texture overlay has just set, so it
    // must come before they are restored. A failed overlay skips the layout but not the restoring.
    if (DrawGIDebugTextureOverlay(texture, scale, border, textureType) && scale > 0.0f && renderer != nullptr)
    {
        if (MeshRenderer* meshRenderer = GetMeshRendererFromInstanceID(renderer->GetInstanceID()))
            DrawRendererUVLayout(device, *meshRenderer);
        else if (Terrain* terrain = GetTerrainFromInstanceID(renderer->GetInstanceID()))
            DrawTerrainUVLayout(device, *terrain);
    }
    device.SetViewport(viewport);
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
}
}  // namespace

void GetGIDebugTextureViewSettings(int type, bool gamma, float& staticUV1, float& decode, float& toLinear)
{
    staticUV1 = type == 5 || type == 6 ? 1.0f : 0.0f;
    // Type 3 in gamma space gives 0, 5 and 1 for the three outputs; type 5 gives 1, 5 and 0 in
    // either colour space.
    decode = type == 2 ? 97.0f : type == 3 || type == 5 ? 5.0f : -1.0f;
    toLinear = (type == 2 || type == 3) && gamma ? 1.0f : 0.0f;
}

bool DrawGIDebugTextureOverlay(Texture2D& texture, float scale, const ColorRGBAf& border, int type)
{
    GfxDevice* device = GetGfxDevice();
    ScreenManager* screen = GetScreenManager();
    const int tw = texture.GetDataWidth(), th = texture.GetDataHeight();
    // A texture without texels has no shape to fit.
    if (device == nullptr || screen == nullptr || tw <= 0 || th <= 0)
        return false;
    int w = 0, h = 0;
    ComputeGIOverlaySize(tw, th, screen->GetWidth(), screen->GetHeight(), scale, w, h);
    Matrix4x4f ortho;
    // The y limits are passed as 1 and then 0, which flips the vertical axis relative to the 0 to
    // 1 order used for x.
    ortho.SetOrtho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));

    Material* color = GetDebugMaterial(kColorMaterial);
    // The matrices have already been replaced on this path, so a direct caller has to save and
    // restore them itself, as DrawGIDebugOverlay does.
    if (color == nullptr)
        return false;
    color->SetColor(Tinctor::FastPropertyName("_Color"), border);
    // Drawn first and then covered by the texture, which leaves a one-pixel frame. For w = 100 the
    // border spans columns 4 to 105 and the texture 5 to 104.
    device->SetViewport(RectInt(4, 4, w + 2, h + 2));
    if (const ChannelAssigns* channels = SetDebugPass(*color))
        DrawUnitQuad(*device, channels);

    Material* view = GetDebugMaterial(kTextureViewMaterial);
    if (view == nullptr)
        return false;
    float staticUV1 = 0, decode = -1, toLinear = 0;
    GetGIDebugTextureViewSettings(type, GetActiveColorSpace() == kGammaColorSpace, staticUV1, decode, toLinear);
    view->SetTexture(Tinctor::FastPropertyName("_MainTex"), &texture);
    view->SetFloat(Tinctor::FastPropertyName("_StaticUV1"), staticUV1);
    view->SetColor(Tinctor::FastPropertyName("_Decode_HDR"), ColorRGBAf(decode, 1.0f, 0.0f, 0.0f));
    view->SetFloat(Tinctor::FastPropertyName("_ConvertToLinearSpace"), toLinear);
    // Scale 1 and offset 0, replacing whatever rectangle an earlier draw left in the built-ins.
    SetLightmapSTBuiltins(*device, Vector4f(1, 1, 0, 0));
    device->SetViewport(RectInt(5, 5, w, h));
    if (const ChannelAssigns* channels = SetDebugPass(*view))
        DrawUnitQuad(*device, channels);
    // The material outlives the texture, which ResetTexture may destroy, so the reference is
    // dropped after the draw.
    view->SetTexture(Tinctor::FastPropertyName("_MainTex"), nullptr);
    return true;
}

void DrawGIDebugView(Texture2D* texture, Object* renderer, int type, float scale)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || texture == nullptr || renderer == nullptr)
        return;
    // The box needs the caller's camera matrices, so it comes before the overlay. An object that
    // is neither a mesh renderer nor a terrain gets no box.
    if (MeshRenderer* meshRenderer = GetMeshRendererFromInstanceID(renderer->GetInstanceID()))
        DrawBoundsBox(*device, meshRenderer->GetWorldAABB());
    else if (Terrain* terrain = GetTerrainFromInstanceID(renderer->GetInstanceID()))
        if (ITerrainManager* terrains = GetITerrainManager())
            DrawBoundsBox(*device, terrains->GetWorldBounds(*terrain));
    DrawGIDebugOverlay(*device, *texture, renderer, type, scale);
}

void GIDebugVisualisationData::Render()
{
    if (!IsWorldPlaying() || GetEnlightenRuntimeManager() == nullptr)
        return;
    Update(clock != nullptr ? clock() : PlatformSeconds());
    // Looked up after Update, which may have moved the selection.
    Object* selected = Object::IDToPointer(renderer);
    if (texture == nullptr || selected == nullptr)
        return;
    // Texels drawn as they are, the texture's own filter given back afterwards.
    const int filter = texture->GetFilterMode();
    texture->SetFilterMode(filterMode);
    DrawGIDebugView(texture, selected, textureType, 1.0f);
    texture->SetFilterMode(filter);
}

void DrawGIDebugVisualisation()
{
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
        data->Render();
}
