/*
 * Keeps a terrain's hidden materials in step with its layers, its template material and its legacy
 * specular values: one splat material per weight map plus one for the base map. The constructor
 * and the setters store their input and run Update, unless a setter sees no change. Update
 * resolves the template, looks the shaders up again if its shader differs, refreshes the splat
 * passes and then the base map material, and tells the SplatDatabase which properties the passes
 * use. Empty material slots are what trigger creation, so a shader change has to destroy the old
 * materials first.
 */
#include "Terrain/SplatMaterials.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Terrain/TerrainData.h"

namespace
{
const int kHideAndDontSave = 61;

// These names are fallbacks: a template's shader replaces the first, and the first-pass shader's
// own dependencies replace the other two.
const SplatShaderNames kStandardNames = {"Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse"};
const SplatShaderNames kSpecularNames = {"Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
                                         "Hidden/TerrainEngine/Splatmap/Specular-Base"};
const SplatShaderNames kDiffuseNames = {"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"};

// Returns null when there is no mapper as well as when the lookup yields null, so FindShaders
// checks each result.
Shader* FindShaderNamed(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}

// Takes the slot by reference so that it ends up null, because a null slot is what makes the
// update methods create a new material and what ends the list in GetSplatMaterials.
void DestroyMaterial(Material*& material)
{
    if (material != nullptr)
        DestroySingleObject(material);
    material = nullptr;
}

// Id 0 means no object and skips the lookup. The template and the terrain data are held as ids and
// resolved again at each use, so callers have to cope with null.
template<class T>
T* Resolve(int instanceID)
{
    return instanceID != 0 ? PPtr<T>::FromInstanceID(instanceID).Dereference() : nullptr;
}

// Property names for one of a pass's four layers. The digit in a name counts within the pass, not
// over the terrain: layer 5 is the second layer of pass 1 and uses "_Splat1".
struct LayerNames
{
    Tinctor::FastPropertyName splat, normal, specular, metallic, smoothness;
};
}  // namespace

// Any type other than 0 and 2 gets the diffuse set. The returned reference is to a constant table,
// so it stays valid.
const SplatShaderNames& GetSplatShaderNames(int materialType)
{
    if (materialType == 0)
        return kStandardNames;
    if (materialType == 2)
        return kSpecularNames;
    return kDiffuseNames;
}

SplatMaterials::SplatMaterials(int terrainDataID, int templateID, const SplatShaderNames& names, ColorRGBA32 legacySpecular,
                               float legacyShininess)
    : m_TerrainDataID(terrainDataID), m_TemplateID(templateID), m_Names(names), m_LegacySpecular(legacySpecular),
      m_LegacyShininess(legacyShininess)
{
    // Update looks shaders up only when the template's shader id changes, so the first lookup is
    // made here.
    FindShaders();
    Update();
}

void SplatMaterials::Cleanup()
{
    m_BaseMapShader = m_FirstPassShader = m_AddPassShader = nullptr;
    m_TerrainDataID = 0;
    m_TemplateID = 0;
    DestroyMaterials();
    m_TemplateShaderID = 0;
    // Differs from 0, the value Update takes as the checksum when there is no template.
    m_TemplateCRC = 0xFFFFFFFFu;
}

// A material is bound to its shader at creation, so changing shaders means emptying the slots and
// letting the next Update fill them.
void SplatMaterials::DestroyMaterials()
{
    for (Material*& pass : m_Passes)
        DestroyMaterial(pass);
    DestroyMaterial(m_BaseMapMaterial);
}

// Shaders do not depend on the terrain data, so the materials are kept and only refilled. Passing
// the same id does nothing, even if the data's contents have changed; that takes a call to Update.
void SplatMaterials::SetTerrainData(int terrainDataID)
{
    if (terrainDataID == m_TerrainDataID)
        return;
    m_TerrainDataID = terrainDataID;
    Update();
}

void SplatMaterials::SetMaterialTemplate(int templateID, const SplatShaderNames& names)
{
    // The first-pass name stands for the whole set, as the three tables above each have a
    // different one.
    if (templateID == m_TemplateID && names.firstPass == m_Names.firstPass)
        return;
    m_TemplateID = templateID;
    m_Names = names;
    // The order matters: Update creates materials only in empty slots and from the shaders found
    // last, so the old ones go first and the lookup comes before Update.
    DestroyMaterials();
    FindShaders();
    Update();
}

// The values reach the materials only while no template resolves; with a template they are just
// stored for later.
void SplatMaterials::SetLegacySpecular(ColorRGBA32 color, float shininess)
{
    if (color == m_LegacySpecular && shininess == m_LegacyShininess)
        return;
    m_LegacySpecular = color;
    m_LegacyShininess = shininess;
    Update();
}

// Picks each shader by falling back in steps. The first pass uses the template's shader, then the
// named one; the add pass and base map use the first-pass shader's dependency, then the named one;
// whatever is still null becomes "Diffuse". Even that can be null, so the update methods test the
// shaders before creating a material.
void SplatMaterials::FindShaders()
{
    Material* templ = Resolve<Material>(m_TemplateID);
    m_FirstPassShader = templ != nullptr ? templ->GetShader() : nullptr;
    if (m_FirstPassShader == nullptr)
        m_FirstPassShader = FindShaderNamed(m_Names.firstPass);
    m_AddPassShader = m_FirstPassShader != nullptr ? m_FirstPassShader->GetDependency("AddPassShader") : nullptr;
    m_BaseMapShader = m_FirstPassShader != nullptr ? m_FirstPassShader->GetDependency("BaseMapShader") : nullptr;
    if (m_AddPassShader == nullptr)
        m_AddPassShader = FindShaderNamed(m_Names.addPass);
    if (m_BaseMapShader == nullptr)
        m_BaseMapShader = FindShaderNamed(m_Names.baseMap);
    bool missing = false;
    for (Shader** shader : {&m_BaseMapShader, &m_FirstPassShader, &m_AddPassShader})
        if (*shader == nullptr)
        {
            *shader = FindShaderNamed("Diffuse");
            missing = true;
        }
    // Static, so the message is logged once per process, not once per terrain.
    static bool reported = false;
    if (missing && !reported)
    {
        reported = true;
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
    }
}

void SplatMaterials::Update()
{
    Material* templ = Resolve<Material>(m_TemplateID);
    Shader* shader = templ != nullptr ? templ->GetShader() : nullptr;
    const int shaderID = shader != nullptr ? shader->GetInstanceID() : 0;
    // The checksum reveals a template edited in place, which keeps its id and its shader.
    const uint32_t crc = templ != nullptr ? templ->ComputeCRC() : 0u;
    bool changed = crc != m_TemplateCRC;
    if (shaderID != m_TemplateShaderID)
    {
        DestroyMaterials();
        FindShaders();
        changed = true;
    }
    // The template is handed on only if it changed, which avoids copying its properties at each
    // update. The legacy flag depends on there being no template, changed or not.
    UpdateSplatMaterials(changed ? templ : nullptr, templ == nullptr);
    // Has to follow the splat passes, because HasMetallic inspects them to choose the second
    // texture's property.
    UpdateBaseMapMaterial(changed ? templ : nullptr, templ == nullptr);
    if (TerrainData* data = Resolve<TerrainData>(m_TerrainDataID))
    {
        data->GetSplatDatabase().SetMaterialRequiresSmoothness(HasSmoothness());
        data->GetSplatDatabase().SetMaterialRequiresMetallic(HasMetallic());
    }
    m_TemplateShaderID = shaderID;
    m_TemplateCRC = crc;
}

// Fills the array up to the first empty slot and returns the count; entries past it are left
// untouched. The caller must provide room for kMaxPasses.
int SplatMaterials::GetSplatMaterials(PPtr<Material> out[kMaxPasses]) const
{
    int count = 0;
    while (count < kMaxPasses && m_Passes[count] != nullptr)
    {
        out[count] = PPtr<Material>(m_Passes[count]);
        ++count;
    }
    return count;
}

void SplatMaterials::UpdateSplatMaterials(Material* changedTemplate, bool writeLegacy)
{
    TerrainData* data = Resolve<TerrainData>(m_TerrainDataID);
    // One pass per weight map, but at least one, so a terrain without weight maps or without data
    // still has a first pass. Three weight maps give passes 0 to 2, and later slots are emptied.
    const int passes = data != nullptr ? std::max<int>(1, static_cast<int>(data->GetSplatDatabase().GetAlphaTextures().size())) : 1;
    for (int i = 0; i < kMaxPasses; ++i)
    {
        if (i >= passes)
        {
            DestroyMaterial(m_Passes[i]);
            continue;
        }
        Material*& material = m_Passes[i];
        Shader* shader = i == 0 ? m_FirstPassShader : m_AddPassShader;
        if (material == nullptr && shader != nullptr)
        {
            material = Material::CreateMaterial(*shader, kHideAndDontSave);
            // Offsets the queue by the pass index so that add passes draw after the first: if the
            // shaders' queue is 2000, passes 0, 1 and 2 get 2000, 2001 and 2002.
            material->SetCustomRenderQueue(i + material->GetActualRenderQueue());
        }
        if (material == nullptr)
            continue;
        if (changedTemplate != nullptr)
        {
            // Kept across the copy, which could otherwise put the template's queue in place of the
            // one offset by the pass index.
            const int queue = material->GetCustomRenderQueue();
            material->CopyPropertiesFromMaterial(*changedTemplate);
            material->SetCustomRenderQueue(queue);
        }
        // Follows the copy, so the terrain's own textures and values win over the template's.
        SetupSplatMaterial(i, *material, data);
        if (writeLegacy)
            SetLegacySpecularProperties(*material);
    }
}

void SplatMaterials::UpdateBaseMapMaterial(Material* changedTemplate, bool writeLegacy)
{
    static const Tinctor::FastPropertyName mainTex("_MainTex");
    static const Tinctor::FastPropertyName metallicTex("_MetallicTex");
    static const Tinctor::FastPropertyName specularTex("_SpecularTex");
    TerrainData* data = Resolve<TerrainData>(m_TerrainDataID);
    // Without a shader or terrain data there is nothing to show, so a material left from before is
    // destroyed too.
    if (m_BaseMapShader == nullptr || data == nullptr)
    {
        DestroyMaterial(m_BaseMapMaterial);
        return;
    }
    if (m_BaseMapMaterial == nullptr)
        m_BaseMapMaterial = Material::CreateMaterial(*m_BaseMapShader, kHideAndDontSave);
    const Tinctor::FastPropertyName& second = HasMetallic() ? metallicTex : specularTex;
    if (changedTemplate != nullptr)
    {
        // The copied properties may lack the two base map textures, so their entries are added
        // again before the textures are set below.
        m_BaseMapMaterial->CopyPropertiesFromMaterial(*changedTemplate);
        // map::operator[] adds a missing entry with scale (1, 1) and offset (0, 0).
        m_BaseMapMaterial->GetSavedProperties().m_TexEnvs[mainTex];
        m_BaseMapMaterial->GetSavedProperties().m_TexEnvs[second];
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    Texture2D* baseMap = splats.GetBasemap();
    Texture2D* specularMetallic = splats.GetSpecularMetallicBasemap();
    if (m_BaseMapMaterial->HasProperty(mainTex))
        m_BaseMapMaterial->SetTexture(mainTex, baseMap);
    if (m_BaseMapMaterial->HasProperty(second))
        m_BaseMapMaterial->SetTexture(second, specularMetallic);
    if (writeLegacy)
        SetLegacySpecularProperties(*m_BaseMapMaterial);
}

// True if at least one existing pass has the property; empty slots are skipped, so with no passes
// the answer is false.
bool SplatMaterials::PassesHaveProperty(const char* name) const
{
    const Tinctor::FastPropertyName property(name);
    for (Material* pass : m_Passes)
        if (pass != nullptr && pass->HasProperty(property))
            return true;
    return false;
}

// Layer 0's property stands for all four. The answer reflects the passes as they are now, so ask
// after they have been updated.
bool SplatMaterials::HasMetallic() const { return PassesHaveProperty("_Metallic0"); }
bool SplatMaterials::HasSmoothness() const { return PassesHaveProperty("_Smoothness0"); }

void SplatMaterials::SetLegacySpecularProperties(Material& material)
{
    static const Tinctor::FastPropertyName specColor("_SpecColor");
    static const Tinctor::FastPropertyName shininess("_Shininess");
    // Colour bytes are scaled to the range 0 to 1, so 128 becomes about 0.5. Shaders lacking
    // either property are left alone.
    if (material.HasProperty(specColor))
        material.SetColor(specColor, ColorRGBAf(m_LegacySpecular.r / 255.0f, m_LegacySpecular.g / 255.0f, m_LegacySpecular.b / 255.0f,
                                                m_LegacySpecular.a / 255.0f));
    if (material.HasProperty(shininess))
        material.SetFloat(shininess, m_LegacyShininess);
}

// Fills a material with layers 4 * pass to 4 * pass + 3 and their weight map, setting only
// properties the material has.
void SplatMaterials::SetupSplatMaterial(int pass, Material& material, TerrainData* data)
{
    static const Tinctor::FastPropertyName mainTex("_MainTex");
    static const Tinctor::FastPropertyName control("_Control");
    static const LayerNames layers[4] = {
        {Tinctor::FastPropertyName("_Splat0"), Tinctor::FastPropertyName("_Normal0"), Tinctor::FastPropertyName("_Specular0"),
         Tinctor::FastPropertyName("_Metallic0"), Tinctor::FastPropertyName("_Smoothness0")},
        {Tinctor::FastPropertyName("_Splat1"), Tinctor::FastPropertyName("_Normal1"), Tinctor::FastPropertyName("_Specular1"),
         Tinctor::FastPropertyName("_Metallic1"), Tinctor::FastPropertyName("_Smoothness1")},
        {Tinctor::FastPropertyName("_Splat2"), Tinctor::FastPropertyName("_Normal2"), Tinctor::FastPropertyName("_Specular2"),
         Tinctor::FastPropertyName("_Metallic2"), Tinctor::FastPropertyName("_Smoothness2")},
        {Tinctor::FastPropertyName("_Splat3"), Tinctor::FastPropertyName("_Normal3"), Tinctor::FastPropertyName("_Specular3"),
         Tinctor::FastPropertyName("_Metallic3"), Tinctor::FastPropertyName("_Smoothness3")},
    };
    auto setTexture = [&](const Tinctor::FastPropertyName& name, Texture* texture) {
        if (material.HasProperty(name))
            material.SetTexture(name, texture);
    };
    // Clears the textures so that the material does not keep those of an earlier terrain.
    if (data == nullptr)
    {
        setTexture(mainTex, nullptr);
        setTexture(control, nullptr);
        for (const LayerNames& layer : layers)
        {
            setTexture(layer.splat, nullptr);
            setTexture(layer.normal, nullptr);
        }
        return;
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    setTexture(mainTex, splats.GetBasemap());
    const auto& alpha = splats.GetAlphaTextures();
    // The first pass exists even with no weight maps, hence the bounds check.
    setTexture(control, pass < static_cast<int>(alpha.size()) ? static_cast<Texture*>(alpha[static_cast<size_t>(pass)].Dereference()) : nullptr);
    // The normal-map keyword is set exactly when one of the pass's layers has a normal map.
    static const ShaderKeyword normalMapKeyword = GetOrCreateShaderKeyword("_TERRAIN_NORMAL_MAP");
    // Works on a copy of the set so that other keywords survive. The normal map keyword is
    // switched off first, or it would outlast the removal of the last normal map.
    ShaderKeywordSet keywords = material.GetShaderKeywordSet();
    keywords.Disable(normalMapKeyword);
    const Vector3f size = data->GetHeightmap().GetSize();
    for (int j = 0; j < 4; ++j)
    {
        // Slot 2 of pass 1, for example, is layer 6 and uses the names ending in 2.
        const size_t l = static_cast<size_t>(4 * pass + j);
        const LayerNames& names = layers[j];
        if (l < splats.GetSplatPrototypes().size())
        {
            const SplatPrototype& layer = splats.GetSplatPrototypes()[l];
            Texture2D* texture = layer.texture.Dereference();
            if (material.HasProperty(names.splat))
            {
                material.SetTexture(names.splat, texture);
                // The scale is the number of repeats across the terrain: 600 units with a tile
                // size of 15 give 40. The tile's y runs along the terrain's z, as the terrain's y
                // is its height.
                const Vector2f scale(size.x / layer.tileSize.x, size.z / layer.tileSize.y);
                // Works out to the offset in tiles: an offset of 3 with that size and tile is 3 /
                // 600 * 40 = 0.2.
                const Vector2f offset(layer.tileOffset.x / size.x * scale.x, layer.tileOffset.y / size.z * scale.y);
                material.SetTextureScaleAndOffset(names.splat, scale, offset);
            }
            setTexture(names.normal, layer.normalMap.Dereference());
            if (layer.normalMap.Dereference() != nullptr)
                keywords.Enable(normalMapKeyword);
            if (material.HasProperty(names.specular))
                material.SetColor(names.specular,
                                  ColorRGBAf(layer.specularMetallic.x, layer.specularMetallic.y, layer.specularMetallic.z, 0.0f));
            // The fourth component holds the metallic value, which is why the colour above gets a
            // fixed alpha of 0.
            if (material.HasProperty(names.metallic))
                material.SetFloat(names.metallic, layer.specularMetallic.w);
            // A texture whose format has alpha gets 1 in place of the layer's value: a smoothness
            // of 0.3 is sent as 1 with such a texture, and as 0.3 with an opaque one or none.
            if (material.HasProperty(names.smoothness))
                material.SetFloat(names.smoothness,
                                  texture != nullptr && HasAlphaTextureFormat(texture->GetDataFormat()) ? 1.0f : layer.smoothness);
        }
        else
        {
            // Slots past the last layer are cleared, so a removed layer or a copied template
            // leaves no texture behind. With five layers, pass 1 fills slot 0 and clears slots 1
            // to 3.
            setTexture(names.splat, nullptr);
            setTexture(names.normal, nullptr);
            if (material.HasProperty(names.specular))
                material.SetColor(names.specular, ColorRGBAf(0, 0, 0, 0));
            if (material.HasProperty(names.metallic))
                material.SetFloat(names.metallic, 0.0f);
        }
    }
    // The edited keywords take effect only here, after all four slots had their chance to enable
    // normal maps.
    material.SetShaderKeywords(keywords);
}
