// The splat materials of a terrain: one pass per weight map (nine layers, three passes) in render
// queues one apart, the first-pass shader and its add-pass dependency, each pass's four layers
// (textures with their tiling, normal maps and the normal-map keyword, metallic and smoothness,
// cleared slots past the last layer), the template copied once per change of its CRC, and one
// pass without layers.
#include "Terrain/SplatMaterials.h"
#include "Terrain/TerrainData.h"
#include "Terrain/Tests/TerrainTestSupport.h"

#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace terraintest;

namespace
{
// The defaults work as markers in the test below. Metallic and smoothness start at 0.5, a value no
// layer sets, so a slot that was cleared (0), one that was written and one that was left alone can
// be told apart.
const char* const kPassProperties =
    "_MainTex (\"b\", 2D) = \"white\" {} _Control (\"c\", 2D) = \"red\" {} "
    "_Splat0 (\"s\", 2D) = \"white\" {} _Splat1 (\"s\", 2D) = \"white\" {} _Splat2 (\"s\", 2D) = \"white\" {} _Splat3 (\"s\", 2D) = \"white\" {} "
    "_Normal0 (\"n\", 2D) = \"bump\" {} _Normal1 (\"n\", 2D) = \"bump\" {} _Normal2 (\"n\", 2D) = \"bump\" {} _Normal3 (\"n\", 2D) = \"bump\" {} "
    "_Metallic0 (\"m\", Float) = 0.5 _Metallic1 (\"m\", Float) = 0.5 _Metallic2 (\"m\", Float) = 0.5 _Metallic3 (\"m\", Float) = 0.5 "
    "_Smoothness0 (\"g\", Float) = 0.5 _Smoothness1 (\"g\", Float) = 0.5 _Smoothness2 (\"g\", Float) = 0.5 _Smoothness3 (\"g\", Float) = 0.5 "
    "_Tint (\"t\", Color) = (1,1,1,1)";

// Each dependency must already exist and have its name, because the name goes into the script text
// and the pointer into the shader's own list. That is why the callers build the base and add-pass
// shaders before the first-pass shader.
Shader* MakePassShader(const char* name, const std::vector<std::pair<const char*, Shader*> >& dependencies)
{
    // The text stays open here so that the loop can append Dependency lines; the closing brace is
    // added in the SetScript call.
    std::string text = std::string("Shader \"") + name + "\" { Properties { " + kPassProperties +
                       " } SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"v\" } } Program \"fp\" { SubProgram \"glcore \" { \"f\" } } } } ";
    Shader* shader = NewObject<Shader>();
    shader->SetName(name);
    shader->SetBaked(true);  // dependencies are found in the shader's own list, as in a built game
    for (const auto& dependency : dependencies)
    {
        text += std::string("Dependency \"") + dependency.first + "\" = \"" + dependency.second->GetName() + "\" ";
        // Text and list are filled in the same loop, so entry i of the list belongs to the i-th
        // Dependency line. Pushing before SetScript means the list is complete when the script is
        // read.
        shader->GetDependencies().push_back(PPtr<Shader>(dependency.second));
    }
    EXPECT_TRUE(shader->SetScript(QorvaStr((text + "}").c_str())));
    return shader;
}

// Only the format varies, because the alpha channel decides which smoothness the test expects. The
// caller owns the texture and destroys it.
Texture2D* MakeLayerTexture(TextureFormat format)
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    EXPECT_TRUE(texture->InitTexture(4, 4, format, Texture2D::kNoMipmap, 1, 1));
    return texture;
}

Tinctor::FastPropertyName Name(const std::string& name) { return Tinctor::FastPropertyName(name.c_str()); }
}  // namespace

TEST(SplatMaterials, NineLayersDrawInThreePassesAndTheTemplateIsCopiedOncePerChange)
{
    Shader* baseMap = MakePassShader("Test/Splat/Base", {});
    Shader* addPass = MakePassShader("Test/Splat/AddPass", {});
    Shader* firstPass = MakePassShader("Test/Splat/FirstPass", {{"AddPassShader", addPass}, {"BaseMapShader", baseMap}});
    TerrainData* data = NewObject<TerrainData>();
    data->GetHeightmap().SetResolution(33);
    // Width 64 and length 32 differ, so swapping them would change the expected tiling; the height
    // of 8 does not enter into it.
    data->GetHeightmap().SetSize(Vector3f(64, 8, 32));
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    std::vector<Texture2D*> textures;
    SplatPrototype layers[9];
    for (int l = 0; l < 9; ++l)
    {
        // Layer 8's texture has an alpha channel; the others do not.
        textures.push_back(MakeLayerTexture(l == 8 ? kTexFormatARGB32 : kTexFormatRGB24));
        layers[l].texture = PPtr<Texture2D>(textures.back());
        // The fourth component is the one expected back as metallic. It runs from 0.05 for layer 0
        // to 0.45 for layer 8, so each layer has its own value and none equals the cleared 0 or
        // the default 0.5.
        layers[l].specularMetallic = Vector4f(0.1f * float(l), 0.2f, 0.3f, 0.05f * float(l + 1));
        layers[l].smoothness = 0.3f;
    }
    Texture2D* normalMap = MakeLayerTexture(kTexFormatRGB24);
    // Layer 1 is slot 1 of pass 0. No other layer has a normal map, so the keyword must be on in
    // pass 0 and off in pass 1.
    layers[1].normalMap = PPtr<Texture2D>(normalMap);
    // Layer 5 lands in pass 1, slot 1 (5 = 4 * 1 + 1). Its offset in tiles is 2 / 8 = 0.25 and 1 /
    // 4 = 0.25.
    layers[5].tileSize = Vector2f(8, 4);
    layers[5].tileOffset = Vector2f(2, 1);
    splats.SetSplatPrototypes(layers, 9);
    // Four layers share a weight map, so nine need three, the last holding a single layer.
    ASSERT_EQ(splats.GetAlphaTextures().size(), 3u);

    Material* templ = Material::CreateMaterial(*firstPass, 0);
    templ->SetColor(Name("_Tint"), ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f));
    // The template's own queue is the base of the row: pass p is expected at this value plus p.
    const int shaderQueue = templ->GetActualRenderQueue();
    {
        // The materials get their terrain data and template by instance ID. The enclosing block
        // ends their life before either object is destroyed.
        SplatMaterials materials(data->GetInstanceID(), templ->GetInstanceID(), GetSplatShaderNames(3), ColorRGBA32(0, 0, 0, 0), 0.0f);
        PPtr<Material> passes[SplatMaterials::kMaxPasses];
        // This has to be an ASSERT, since the next lines dereference three entries.
        ASSERT_EQ(materials.GetSplatMaterials(passes), 3);
        // The raw pointers are kept so that a later check can tell whether an update reused the
        // same material objects.
        Material* pass[3] = {passes[0].Dereference(), passes[1].Dereference(), passes[2].Dereference()};
        const Shader* shaders[3] = {firstPass, addPass, addPass};
        for (int p = 0; p < 3; ++p)
        {
            SCOPED_TRACE("pass " + std::to_string(p));
            ASSERT_NE(pass[p], nullptr);
            EXPECT_EQ(pass[p]->GetShader(), shaders[p]);
            EXPECT_EQ(pass[p]->GetCustomRenderQueue(), shaderQueue + p);
            EXPECT_EQ(pass[p]->GetTexture(Name("_Control")), splats.GetAlphaTexture(p));
            EXPECT_EQ(pass[p]->GetColor(Name("_Tint")), ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f)) << "the template's values";
            for (int j = 0; j < 4; ++j)
            {
                // Pass 2, slot 0 gives layer 8, the last one; its slots 1 to 3 give 9 to 11 and
                // take the branch for cleared slots.
                const int l = 4 * p + j;
                const std::string k = std::to_string(j);
                if (l < 9)
                {
                    EXPECT_EQ(pass[p]->GetTexture(Name("_Splat" + k)), textures[size_t(l)]) << l;
                    EXPECT_FLOAT_EQ(pass[p]->GetFloat(Name("_Metallic" + k)), 0.05f * float(l + 1)) << l;
                    // Layer 8 also sets 0.3, but its texture has an alpha channel, and then the
                    // expected factor is 1.
                    EXPECT_FLOAT_EQ(pass[p]->GetFloat(Name("_Smoothness" + k)), l == 8 ? 1.0f : 0.3f) << l;
                }
                else
                {
                    // Past the last layer: no texture, metallic 0, the smoothness left alone.
                    EXPECT_EQ(pass[p]->GetTexture(Name("_Splat" + k)), nullptr) << l;
                    EXPECT_EQ(pass[p]->GetFloat(Name("_Metallic" + k)), 0.0f) << l;
                    EXPECT_EQ(pass[p]->GetFloat(Name("_Smoothness" + k)), 0.5f) << l;
                }
            }
        }
        // Tiling over the terrain's size: (64 / 8, 32 / 4) and the offset in tiles.
        EXPECT_EQ(pass[1]->GetTextureScaleAndOffset(Name("_Splat1")), Vector4f(8, 8, 0.25f, 0.25f));
        // Layer 0 sets no tile size, so this also pins the prototype's default of 15 by 15 with no
        // offset.
        EXPECT_EQ(pass[0]->GetTextureScaleAndOffset(Name("_Splat0")), Vector4f(64.0f / 15.0f, 32.0f / 15.0f, 0, 0));
        EXPECT_EQ(pass[0]->GetTexture(Name("_Normal1")), normalMap);
        EXPECT_TRUE(pass[0]->IsKeywordEnabled("_TERRAIN_NORMAL_MAP"));
        EXPECT_FALSE(pass[1]->IsKeywordEnabled("_TERRAIN_NORMAL_MAP"));
        EXPECT_EQ(materials.GetBaseMapMaterial()->GetShader(), baseMap);
        EXPECT_TRUE(materials.HasMetallic());

        // An unchanged template is not copied again; a changed one (its CRC moves) is, into every
        // pass, which keeps its queue.
        pass[1]->SetColor(Name("_Tint"), ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f));
        // The colour just written straight into pass 1 would be overwritten by a copy of the
        // template, so its survival shows that none took place.
        materials.Update();
        EXPECT_EQ(pass[1]->GetColor(Name("_Tint")), ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f));
        templ->SetColor(Name("_Tint"), ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f));
        materials.Update();
        for (int p = 0; p < 3; ++p)
        {
            // Pass 1 is the telling case: its 0.9 marker must now be gone.
            EXPECT_EQ(pass[p]->GetColor(Name("_Tint")), ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f)) << p;
            EXPECT_EQ(pass[p]->GetCustomRenderQueue(), shaderQueue + p) << p;
        }
        EXPECT_EQ(passes[1].Dereference(), pass[1]) << "the materials are kept";

        // Fewer layers: the passes beyond the weight maps go.
        splats.SetSplatPrototypes(layers, 4);
        // Four layers fit one weight map, so two of the three passes go. The raw pointers in pass
        // are not used after this point.
        materials.Update();
        EXPECT_EQ(materials.GetSplatMaterials(passes), 1);
    }

    // No layers at all (and no data): still one pass.
    TerrainData* bare = NewObject<TerrainData>();
    {
        SplatMaterials materials(bare->GetInstanceID(), templ->GetInstanceID(), GetSplatShaderNames(3), ColorRGBA32(0, 0, 0, 0), 0.0f);
        PPtr<Material> passes[SplatMaterials::kMaxPasses];
        EXPECT_EQ(materials.GetSplatMaterials(passes), 1);
        // Instance ID 0 refers to no terrain data. One pass still comes back, but there is no base
        // map material.
        SplatMaterials none(0, templ->GetInstanceID(), GetSplatShaderNames(3), ColorRGBA32(0, 0, 0, 0), 0.0f);
        EXPECT_EQ(none.GetSplatMaterials(passes), 1);
        EXPECT_EQ(none.GetBaseMapMaterial(), nullptr);
    }
    // Both material sets have gone out of scope by now, so the objects they refer to by ID can be
    // destroyed.
    DestroySingleObject(bare);
    DestroySingleObject(templ);
    for (Texture2D* texture : textures)
        DestroySingleObject(texture);
    DestroySingleObject(normalMap);
    // The size test comes before the lookup because the list has shrunk with the layers. The loop
    // must run before data is destroyed, since splats is a reference into it.
    for (int i = 0; i < 3 && i < int(splats.GetAlphaTextures().size()); ++i)
        if (Texture2D* alpha = splats.GetAlphaTexture(i))
            DestroySingleObject(alpha);
    DestroySingleObject(data);
    // The shaders go last, after the template and the pass materials that use them.
    for (Shader* shader : {firstPass, addPass, baseMap})
        DestroySingleObject(shader);
}
