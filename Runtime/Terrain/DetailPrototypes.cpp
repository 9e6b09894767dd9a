// The detail prototypes' render data (the prefab's mesh or a textured quad) and the detail atlas
// that packs every prototype's texture into one, so that a patch draws with one texture.
#include "Terrain/DetailDatabase.h"

#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/Renderer.h"
#include "Shaders/Materials/Material.h"
#include "Terrain/TerrainTextures.h"
#include "Textures/TextureAtlas.h"

#include <string>

namespace
{
const int kAtlasHideFlags = 61;
const int kAtlasMaximumSize = 2048;
const int kClampWrap = 1;

// The reason says why a prototype draws nothing; it is not reported.
void ClearPrototypeRenderData(DetailPrototype& prototype, const std::string& /*reason*/)
{
    // Emptying the vertices is what makes both mesh passes skip the prototype, and empty UVs leave
    // RemapPrototypeUVs nothing to change.
    prototype.vertices.clear();
    prototype.uvs.clear();
    prototype.colors.clear();
    prototype.triangles.clear();
}

void SetQuad(DetailPrototype& prototype)
{
    const ColorRGBA32 bottom(160, 160, 160, 0), top(255, 255, 255, 255);
    // A unit quad standing on y = 0 and centred on x, so that scaling by width and height keeps
    // its foot on the ground. Vertices, UVs and colours share one order, starting at the bottom
    // left and going up first.
    prototype.vertices = {Vector3f(-0.5f, 0, 0), Vector3f(-0.5f, 1, 0), Vector3f(0.5f, 1, 0), Vector3f(0.5f, 0, 0)};
    prototype.uvs = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
    prototype.colors = {bottom, top, top, bottom};
    prototype.triangles = {0, 1, 2, 2, 3, 0};
}

// The prefab's mesh; false (render data cleared) at the first missing piece.
bool SetupPrefabMesh(DetailPrototype& prototype, GameObject& go, Texture2D*& texture)
{
    const std::string name = go.GetName();
    Renderer* renderer = static_cast<Renderer*>(go.QueryComponentImplementation(kClassIDRenderer));
    // The comma operator clears the render data first and then yields false; the checks below use
    // the same form.
    if (renderer == nullptr)
        return ClearPrototypeRenderData(prototype, "Missing renderer " + name), false;
    // Each prototype has one slot in the texture list and one rect in the atlas, so a second
    // material would have no place.
    if (renderer->GetMaterialCount() != 1)
        return ClearPrototypeRenderData(prototype, name + " must have exactly one material."), false;
    Material* material = renderer->GetMaterial(0).Dereference();
    if (material == nullptr)
        return ClearPrototypeRenderData(prototype, "Missing material " + name), false;
    MeshFilter* filter = static_cast<MeshFilter*>(go.QueryComponentImplementation(kClassIDMeshFilter));
    if (filter == nullptr)
        return ClearPrototypeRenderData(prototype, "Missing mesh filter " + name), false;
    Mesh* mesh = filter->GetSharedMesh().Dereference();
    if (mesh == nullptr)
        return ClearPrototypeRenderData(prototype, "Missing mesh " + name), false;
    const size_t count = mesh->GetVertexCount();
    if (count == 0)
        return ClearPrototypeRenderData(prototype, "No vertices available " + name), false;
    prototype.vertices.resize(count);
    mesh->ExtractVertexArray(prototype.vertices.data());
    // White is the neutral default: Tint then returns the instance's own tint, for example 128 *
    // 255 >> 8 = 127 for a channel of 127.
    prototype.colors.assign(count, ColorRGBA32(255, 255, 255, 255));
    if (mesh->HasChannel(kShaderChannelColor))
        mesh->ExtractColorArray(prototype.colors.data());
    prototype.normals.assign(count, Vector3f(0, 1, 0));
    if (mesh->HasChannel(kShaderChannelNormal))
        mesh->ExtractNormalArray(prototype.normals.data());
    // UVs have no usable default because they choose the part of the atlas to show. The vertices
    // are already filled here, so the clearing is needed to keep the half-built prototype from
    // being drawn.
    if (!mesh->HasChannel(kShaderChannelTexCoord0))
        return ClearPrototypeRenderData(prototype, "No uvs available " + name), false;
    prototype.uvs.resize(count);
    mesh->ExtractUvArray(0, &prototype.uvs[0].x, 2);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh->GetTriangles(triangles);
    prototype.triangles.assign(triangles.begin(), triangles.end());
    if (prototype.triangles.empty())
        return ClearPrototypeRenderData(prototype, "No triangles available " + name), false;
    static const Tinctor::FastPropertyName mainTex("_MainTex");
    Texture* main = material->HasProperty(mainTex) ? material->GetTexture(mainTex) : nullptr;
    // A missing or non-2D main texture is no failure: the slot becomes null and the prototype
    // keeps its render data.
    texture = main != nullptr && main->IsDerivedFrom(kClassIDTexture2D) ? static_cast<Texture2D*>(main) : nullptr;
    return true;
}
}  // namespace

DetailDatabase::~DetailDatabase() { Cleanup(); }

void DetailDatabase::Cleanup()
{
    DestroyOwnTexture(m_AtlasTexture);
    m_PreloadRects.clear();
}

// Rebuilds the render data from the sources and fills textures, which needs room for one entry per
// prototype. Where nothing usable is found the slot stays null, so slot i still belongs to
// prototype i.
void DetailDatabase::SetupPrototypes(Texture2D** textures)
{
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        DetailPrototype& prototype = m_DetailPrototypes[i];
        textures[i] = nullptr;
        GameObject* go = PPtr<GameObject>::FromInstanceID(prototype.prototype).Dereference();
        if (prototype.usePrototypeMesh != 0 && go != nullptr)
        {
            // The result can be ignored, since a failure has already cleared the prototype and
            // left its texture null.
            SetupPrefabMesh(prototype, *go, textures[i]);
            continue;
        }
        // A prototype that wants a mesh but has lost its prefab does not fall back to the quad; it
        // gets null here and is cleared below.
        Texture2D* texture = prototype.usePrototypeMesh == 0 ? PPtr<Texture2D>::FromInstanceID(prototype.prototypeTexture).Dereference() : nullptr;
        if (texture != nullptr)
        {
            SetQuad(prototype);
            textures[i] = texture;
            continue;
        }
        ClearPrototypeRenderData(prototype, go != nullptr ? std::string("Missing prototype ") + go->GetName() : "Missing prototype");
    }
}

// Changes the UVs in place, so it may run only once after each SetupPrototypes; a second run would
// shrink them into the rect again. With x = 0.5 and width = 0.25, a UV of 0 becomes 0.5 and a UV
// of 1 becomes 0.75.
void DetailDatabase::RemapPrototypeUVs(const RectT<float>* rects)
{
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
        for (Vector2f& uv : m_DetailPrototypes[i].uvs)
            uv = Vector2f(rects[i].width * uv.x + rects[i].x, rects[i].height * uv.y + rects[i].y);
}

void DetailDatabase::PackAtlas(Texture2D** textures, int count, RectT<float>* rects, bool upload)
{
    // One atlas can have one stored colour space, so a single texture with a nonzero value
    // switches the whole atlas to 1. It is set before the packer fills the texture.
    TextureColorSpace space = TextureColorSpace(0);
    for (int i = 0; i < count; ++i)
        if (textures[i] != nullptr && textures[i]->GetStoredColorSpace() != TextureColorSpace(0))
            space = TextureColorSpace(1);
    m_AtlasTexture->SetStoredColorSpaceNoDirtyNoApply(space);
    PackTextureAtlasSimple(m_AtlasTexture, kAtlasMaximumSize, count, textures, rects, 0, upload, false);
}

// Sets up the prototypes and then either adopts the atlas packed during loading or packs a new
// one. In both cases the UVs are remapped from freshly built ones before the dirty flag is
// cleared.
void DetailDatabase::RefreshPrototypes()
{
    const size_t count = m_DetailPrototypes.size();
    dynamic_array<Texture2D*> textures(count, kMemTempAlloc);
    SetupPrototypes(textures.data());
    // An instance ID of 0 marks an atlas made by BuildAtlasFromPreloadData that has not been
    // registered yet. The size test ensures one rect for each prototype before the remap indexes
    // them. Once adopted, the atlas has an ID, so a later refresh repacks into the same texture.
    if (m_AtlasTexture != nullptr && m_AtlasTexture->GetInstanceID() == 0 && m_PreloadRects.size() == count)
    {
        // Packed while loading: adopt it as it is.
        Object::AllocateAndAssignInstanceID(m_AtlasTexture);
        m_AtlasTexture->GetSettings().m_WrapMode = kClampWrap;
        RemapPrototypeUVs(m_PreloadRects.data());
        m_PreloadRects.clear();
        FinishAtlasTexture(m_AtlasTexture, false);
        m_PrototypesDirty = false;
        return;
    }
    // The creation below runs only if the pointer is null after this, so DestroyOwnTexture has to
    // reset it.
    if (m_AtlasTexture != nullptr && m_AtlasTexture->GetInstanceID() == 0)
        DestroyOwnTexture(m_AtlasTexture);  // packed while loading for another prototype list
    m_PreloadRects.clear();
    if (m_AtlasTexture == nullptr)
    {
        m_AtlasTexture = NewObject<Texture2D>(kMemBaseObject);
        m_AtlasTexture->Reset();
        m_AtlasTexture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_AtlasTexture->InitTexture(2, 2, kTexFormatARGB32, 1, 1);
        m_AtlasTexture->SetHideFlags(kAtlasHideFlags);
        m_AtlasTexture->GetSettings().m_WrapMode = kClampWrap;
    }
    dynamic_array<RectT<float> > rects(count, kMemTempAlloc);
    PackAtlas(textures.data(), int(count), rects.data(), true);
    RemapPrototypeUVs(rects.data());
    m_PrototypesDirty = false;
}

void DetailDatabase::AwakeFromLoadThreaded()
{
    // Set before the packing, which may give up early: either way the next refresh builds the UVs
    // and finishes or packs the atlas.
    m_PrototypesDirty = true;
    BuildAtlasFromPreloadData();
}

void DetailDatabase::BuildAtlasFromPreloadData()
{
    const size_t count = m_PreloadTextureAtlasData.size();
    if (count == 0)
        return;
    dynamic_array<Texture2D*> textures(count, kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        // One texture that is absent or not 2D abandons the whole early packing. This happens
        // before the old atlas is destroyed, so an early return changes nothing and
        // RefreshPrototypes packs later.
        Object* object = InstanceIDToObjectPartiallyLoadedThreadSafe(m_PreloadTextureAtlasData[i], true);
        if (object == nullptr || !object->IsDerivedFrom(kClassIDTexture2D))
            return;
        textures[i] = static_cast<Texture2D*>(object);
    }
    DestroyOwnTexture(m_AtlasTexture);
    m_AtlasTexture = MakeUnregisteredTexture();
    m_AtlasTexture->AwakeFromLoadThreaded();
    m_AtlasTexture->SetHideFlagsObjectOnly(kAtlasHideFlags);
    // The rects wait in the member until RefreshPrototypes has set up the prototypes, because the
    // UVs they apply to are rebuilt there. The packing runs without upload here and
    // FinishAtlasTexture completes it.
    m_PreloadRects.assign(count, RectT<float>(0, 0, 0, 0));
    PackAtlas(textures.data(), int(count), m_PreloadRects.data(), false);
}
