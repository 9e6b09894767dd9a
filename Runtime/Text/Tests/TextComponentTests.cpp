// TextMesh and GUIText on the static test font (advance 6, quads 6 x 10 standing 8 above the base
// line, ascent 8, descent -2, line spacing 12, pixel scale 1), and the text module's interface.

#include "TextTestSupport.h"

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "GameManagers/GameObjectUtility.h"
#include "Meshes/Mesh.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/MeshRenderer.h"
#include "Rendering/Culling/RendererScene.h"
#include "Shaders/Materials/Material.h"
#include "Text/GUIText.h"
#include "Text/TextMesh.h"
#include "Text/TextMeshGenerator.h"
#include "Text/TextRenderingModule.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Builds a static font by hand, with no font file or texture. Since all glyphs share one advance,
// expected widths are simple products: "abc" is 3 x 6 = 18 wide.
Font* MakeTestFont()
{
    Font* font = NewObject<Font>();
    font->Reset();
    font->SetFontSize(10);
    font->SetAscent(8.0f);
    font->SetDescent(-2.0f);
    font->SetLineSpacing(12.0f);
    font->SetPixelScale(1.0f);
    // Covers the codes 32 to 126; a test that uses another character has no entry here to rely on.
    for (uint32_t code = 32; code < 127; ++code)
    {
        CharacterInfo info;
        info.index = code;
        info.advance = 6.0f;
        // The negative height makes the box run downwards from y = 8 to 8 - 10 = -2, which matches
        // the ascent and the descent.
        info.vert = Rectf(0.0f, 8.0f, 6.0f, -10.0f);
        info.uv = Rectf(0.0f, 0.0f, 0.1f, 0.1f);
        font->GetCharacterRects().push_back(info);
    }
    font->BuildCharacterInfoCache();
    return font;
}

// The limits start inverted so that the first vertex replaces them all. A mesh without vertices
// keeps minX at 1e9 and maxX at -1e9, which fails the position checks instead of passing as zero.
struct Extent
{
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, minZ = 1e9f, maxZ = -1e9f;
};
Extent PositionsOf(Mesh& mesh)
{
    // The vector is sized up front because the mesh writes into the raw buffer it is handed.
    std::vector<Vector3f> p(mesh.GetVertexCount());
    mesh.ExtractVertexArray(p.data());
    Extent e;
    for (const Vector3f& v : p)
    {
        e.minX = std::min(e.minX, v.x);
        e.maxX = std::max(e.maxX, v.x);
        e.minY = std::min(e.minY, v.y);
        e.maxY = std::max(e.maxY, v.y);
        e.minZ = std::min(e.minZ, v.z);
        e.maxZ = std::max(e.maxZ, v.z);
    }
    return e;
}

class TextComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateRendererScene();
        font = MakeTestFont();
        material = NewObject<Material>();
        material->Reset();
        font->SetMaterial(PPtr<Material>(material));
    }
    // Works from the users to what they use: game objects first, then the scene, then the cached
    // generators, and last the font and the material it refers to.
    void TearDown() override
    {
        for (GameObject* go : made)
            DestroyObjectHighLevel(go);
        Renderer::UpdateAllRenderersInternal(true);
        DestroyRendererScene();
        FlushTextMeshGenerators();
        DestroySingleObject(font);
        DestroySingleObject(material);
    }
    // The class names form a list ended by null, so leaving out the second name simply ends the
    // list earlier. The object is noted for TearDown, and a test must not destroy it itself.
    GameObject& Make(const char* first, const char* second = nullptr)
    {
        GameObject& go = CreateGameObject("Text", first, second, nullptr);
        made.push_back(&go);
        return go;
    }
    Font* font = nullptr;
    Material* material = nullptr;
    std::vector<GameObject*> made;
};
}  // namespace

TEST_F(TextComponentTest, TextMeshPlacesItsBlockByAnchorCharacterSizeAndOffset)
{
    GameObject& go = Make("MeshRenderer", "TextMesh");
    TextMesh* text = static_cast<TextMesh*>(go.QueryComponentExactTypeImplementation(kClassIDTextMesh));
    MeshRenderer* renderer = static_cast<MeshRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDMeshRenderer));
    ASSERT_NE(nullptr, text);
    text->SetFont(PPtr<Font>(font));
    text->SetText("abc");
    // Anchor 0: the top-left corner at the origin, the text to +x and -y; 18 wide, 10 high.
    Mesh* mesh = text->GetMesh();
    // Compares instance IDs to show that the renderer shares the very mesh the text builds, not an
    // equal copy.
    EXPECT_EQ(mesh->GetInstanceID(), renderer->GetSharedMesh().GetInstanceID());
    Extent e = PositionsOf(*mesh);
    EXPECT_FLOAT_EQ(0.0f, e.minX);
    EXPECT_FLOAT_EQ(18.0f, e.maxX);
    EXPECT_FLOAT_EQ(0.0f, e.maxY);
    EXPECT_FLOAT_EQ(-10.0f, e.minY);
    // Anchor 4: the centre of the block at the origin.
    text->SetAnchor(4);
    // The mesh pointer fetched earlier is read again with no new GetMesh call, so the setter
    // itself has to update that same mesh. The 18 x 10 block now spans -9 to 9 and 5 to -5.
    e = PositionsOf(*mesh);
    EXPECT_FLOAT_EQ(-9.0f, e.minX);
    EXPECT_FLOAT_EQ(9.0f, e.maxX);
    EXPECT_FLOAT_EQ(5.0f, e.maxY);
    EXPECT_FLOAT_EQ(-5.0f, e.minY);
    // Character size 2 doubles every position and the bounds; the offset moves every vertex in z.
    text->SetCharacterSize(2.0f);
    text->SetOffsetZ(-3.0f);
    // The half width 9 becomes 18 and the half height 5 becomes 10, while z is -3 and not -6: the
    // offset isn't multiplied by the character size.
    e = PositionsOf(*mesh);
    EXPECT_FLOAT_EQ(-18.0f, e.minX);
    EXPECT_FLOAT_EQ(10.0f, e.maxY);
    EXPECT_FLOAT_EQ(-3.0f, e.minZ);
    EXPECT_FLOAT_EQ(-3.0f, e.maxZ);
    // The extent is half the size, so a block 36 wide reports 18 around a centre of 0.
    EXPECT_FLOAT_EQ(18.0f, mesh->GetBounds().m_Extent.x);
    EXPECT_FLOAT_EQ(0.0f, mesh->GetBounds().m_Center.x);
    // Setting the same text again rebuilds nothing.
    const int rebuilds = text->GetRebuildCount();
    text->SetText("abc");
    text->SetAnchor(4);
    EXPECT_EQ(rebuilds, text->GetRebuildCount());
    // A changed colour costs exactly one rebuild, which also proves that the counter moves when a
    // setter has a real change to apply.
    text->SetColor(ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(rebuilds + 1, text->GetRebuildCount());
}

TEST_F(TextComponentTest, TheRendererBesideATextMeshGetsItsMeshAndTheFontsMaterialWhenItsSlotIsEmpty)
{
    // A TextMesh brings its MeshRenderer along; the renderer's arrival hooks it up.
    GameObject& go = Make("TextMesh");
    TextMesh* text = static_cast<TextMesh*>(go.QueryComponentExactTypeImplementation(kClassIDTextMesh));
    text->SetFont(PPtr<Font>(font));
    MeshRenderer* renderer = static_cast<MeshRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDMeshRenderer));
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(text->GetMesh()->GetInstanceID(), renderer->GetSharedMesh().GetInstanceID());
    // A new renderer has no material slot: it keeps none. With an empty slot it gets the font's.
    renderer->SetMaterialCount(1);
    text->SetupMeshRenderer();
    EXPECT_EQ(material->GetInstanceID(), renderer->GetMaterial(0).GetInstanceID());
    Material* own = NewObject<Material>();
    // A material already in the slot must survive the next setup; only the empty slot is filled
    // from the font.
    renderer->SetMaterial(PPtr<Material>(own), 0);
    text->SetupMeshRenderer();
    EXPECT_EQ(own->GetInstanceID(), renderer->GetMaterial(0).GetInstanceID());
    // This material is not among the objects TearDown destroys, so the test has to do it.
    DestroySingleObject(own);
}

TEST_F(TextComponentTest, GUITextScreenRectanglesFollowPositionAnchorAndPixelCorrection)
{
    GameObject& go = Make("GUIText");
    GUIText* text = static_cast<GUIText*>(go.QueryComponentExactTypeImplementation(kClassIDGUIText));
    ASSERT_NE(nullptr, text);
    const Rectf camera(0, 0, 640, 480);
    EXPECT_FLOAT_EQ(0.0f, text->GetScreenRect(camera).width);  // empty text
    text->SetFont(PPtr<Font>(font));
    text->SetText("abcd");
    // The position is a fraction of the camera rectangle: 0.5 x 640 = 320 and 0.5 x 480 = 240, to
    // which the pixel offset is added.
    go.QueryComponentTransform()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
    text->SetAnchor(4);
    text->SetPixelOffset(Vector2f(3.0f, -2.0f));
    // Pixel correct: 24 x 10 centred on (320 + 3, 240 - 2).
    Rectf r = text->GetScreenRect(camera);
    // The anchor moves the corner by half the block: x = 323 - 12 = 311 and y = 238 - 5 = 233.
    EXPECT_FLOAT_EQ(323.0f - 12.0f, r.x);
    EXPECT_FLOAT_EQ(238.0f - 5.0f, r.y);
    EXPECT_FLOAT_EQ(24.0f, r.width);
    EXPECT_FLOAT_EQ(10.0f, r.height);
    // In viewport units a transform scale of 2 doubles the rectangle.
    text->SetPixelCorrect(false);
    const Rectf unit = text->GetScreenRect(camera);
    go.QueryComponentTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
    const Rectf doubled = text->GetScreenRect(camera);
    EXPECT_FLOAT_EQ(2.0f * unit.width, doubled.width);
    EXPECT_FLOAT_EQ(2.0f * unit.height, doubled.height);
    // Without pixel correction one font unit counts as 0.05 of the camera's width, so 24 units
    // give 1.2 x 640 = 768, and 1536 at the doubled scale.
    EXPECT_FLOAT_EQ(24.0f * 0.05f * 640.0f, unit.width);
    // Font and material: the font's default material without one of the element's own.
    Font* usedFont = nullptr;
    Material* usedMaterial = nullptr;
    // Both pointers start as null, so the comparisons below hold only if the call fills them in.
    EXPECT_TRUE(text->GetFontAndMaterial(usedFont, usedMaterial));
    EXPECT_EQ(font, usedFont);
    EXPECT_EQ(material, usedMaterial);
}

TEST_F(TextComponentTest, TheModuleInterfaceForwardsToTheCacheAndTheFont)
{
    ITextRendering* text = GetITextRendering();
    // The module may already be set up when this test starts, so setup runs only if the interface
    // is absent. The cleanup at the end takes it down in either case.
    if (text == nullptr)
    {
        TextRenderingModuleSetup();
        text = GetITextRendering();
    }
    ASSERT_NE(nullptr, text);
    // Setup took player-loop hook 48 for the cache's per-frame drop of stale entries.
    EXPECT_EQ(&GarbageCollectTextMeshGenerators, gPlayerLoopCallbacks.textRendering);
    // The text is passed as 16-bit units with an explicit length, so the array needs no
    // terminator.
    const uint16_t abc[3] = {'a', 'b', 'c'};
    TextMeshGenerator* entry = text->GetTextMeshGenerator(abc, 3, font, 0, 0, 0, 4, 1, false, false, ColorRGBA32(0xFFFFFFFFu), 1, 0, 0);
    // Equal arguments must return the same pointer, which shows that the interface and the free
    // function share one cache.
    EXPECT_EQ(entry, GetTextMeshGenerator(abc, 3, font, 0, 0, 0, 4, 1, false, false, ColorRGBA32(0xFFFFFFFFu), 1, 0, 0));
    // The cursor before character 2 stands after two advances, 2 x 6 = 12.
    EXPECT_FLOAT_EQ(12.0f, text->GetCursorPosition(*entry, Rectf(0, 0, 100, 100), 2).x);
    // x = 11 falls inside the second character, which spans 6 to 12, but nearer its right edge, so
    // the index is 2 and not 1.
    EXPECT_EQ(2, text->GetCursorIndexAtPosition(*entry, Rectf(0, 0, 100, 100), Vector2f(11, 3)));
    // Two characters take 12 of the 14 available and a third would need 18.
    EXPECT_EQ(2, text->GetCharacterIndexAtWidth(*font, abc, 3, 14.0f, 0, 0));
    // The flush empties the cache, so entry must not be used from here on.
    text->FlushTextMeshGenerators();
    EXPECT_EQ(0u, GetTextMeshGeneratorCount());
    TextRenderingModuleCleanup();
    EXPECT_EQ(nullptr, GetITextRendering());
    // The hook has to be cleared along with the interface, or the player loop would keep calling
    // into a module that was taken down.
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.textRendering);
}
