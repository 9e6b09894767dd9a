/*
 * Keeps the registry that turns shader names into Shader objects and resolves the references one
 * shader makes to another. NameToObjectMap holds both directions, and its name map can be rebuilt
 * from the object-to-name map. ScriptMapper asks it for the exact name first and then for the
 * current name of a renamed built-in shader. FindShaderForReference takes that path for unbaked
 * lookups and adds the result to the dependency list; baked lookups search only that list.
 */
#include "Shaders/Tinctor/ScriptMapper.h"

#include "Serialization/TransferRedirects.h"
#include "Shaders/Tinctor/ShaderTags.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(ScriptMapper, "ScriptMapper", false, false)

namespace
{
// Built-in shaders whose names changed: these old names gained the "Legacy Shaders/" prefix.
const char* const kPrefixedLegacyNames[] = {
    "Diffuse", "Bumped Specular", "Bumped Diffuse", "VertexLit", "Parallax Specular", "Parallax Diffuse", "Specular",
    "Diffuse Detail", "Decal", "Reflective/Bumped Diffuse", "Reflective/VertexLit", "Reflective/Parallax Specular",
    "Reflective/Parallax Diffuse", "Reflective/Specular", "Reflective/Diffuse", "Reflective/Bumped VertexLit",
    "Reflective/Bumped Specular", "Reflective/Bumped Unlit", "Self-Illumin/Bumped Diffuse",
    "Self-Illumin/Parallax Specular", "Self-Illumin/Parallax Diffuse", "Self-Illumin/Specular", "Self-Illumin/Diffuse",
    "Self-Illumin/Bumped Specular", "Self-Illumin/VertexLit", "Transparent/Bumped Diffuse", "Transparent/VertexLit",
    "Transparent/Parallax Specular", "Transparent/Parallax Diffuse", "Transparent/Specular", "Transparent/Diffuse",
    "Transparent/Bumped Specular", "Transparent/Cutout/VertexLit", "Transparent/Cutout/Soft Edge Unlit",
    "Transparent/Cutout/Specular", "Transparent/Cutout/Diffuse", "Transparent/Cutout/Bumped Specular",
    "Transparent/Cutout/Bumped Diffuse", "Lightmapped/VertexLit", "Lightmapped/Diffuse", "Lightmapped/Specular",
    "Lightmapped/Bumped Diffuse", "Lightmapped/Bumped Specular", "Diffuse Fast"};

// Each pair is old name, new name. The leading spaces are part of the old names, because the match
// is exact: " Diffuse" is found here and "Diffuse" in the list above, and both give "Legacy
// Shaders/Diffuse".
const char* const kRenamedLegacyNames[][2] = {
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};

// The 78 pairs in one table: the prefixed names first, each with its "Legacy Shaders/" name.
struct LegacyNameTable
{
    LegacyNameTable()
    {
        for (const char* name : kPrefixedLegacyNames)
            entries.emplace_back(name, QorvaStr("Legacy Shaders/") + name);
        for (const auto& pair : kRenamedLegacyNames)
            entries.emplace_back(pair[0], QorvaStr(pair[1]));
    }
    // The keys point at string literals, which live as long as the program; the prefixed names are
    // put together at run time and so need owned strings.
    std::vector<std::pair<const char*, QorvaStr> > entries;
};

const LegacyNameTable& GetLegacyNameTable()
{
    // Built on first use and never changed, so the c_str() pointers handed out by
    // FindLegacyBuiltinShaderName stay valid.
    static const LegacyNameTable table;
    return table;
}

// The hide bits whose presence together makes a registered shader a last resort.
const int kHiddenShaderFlags = 0x3D;
}  // namespace

// Exact and case-sensitive. The result is null for a null or unlisted name; otherwise it points
// into the static table and must not be freed.
const char* FindLegacyBuiltinShaderName(const char* name)
{
    if (!name)
        return nullptr;
    for (const auto& entry : GetLegacyNameTable().entries)
        if (strcmp(entry.first, name) == 0)
            return entry.second.c_str();
    return nullptr;
}

// Removing the id first leaves an object with a single name: adding id 7 as "A" and then as "B"
// makes it unreachable through "A".
void NameToObjectMap::Add(const QorvaStr& name, int instanceID)
{
    RemoveObject(instanceID);
    PPtr<Shader> shader;
    shader.SetInstanceID(instanceID);
    m_ObjectToName[shader] = name;
    m_NameToObject.insert(std::make_pair(name, shader));
}

// Scans the whole name map, since that is keyed by name and not by id. The result tells whether a
// name entry went; the erase from m_ObjectToName does not affect it.
bool NameToObjectMap::RemoveObject(int instanceID)
{
    bool changed = false;
    for (auto it = m_NameToObject.begin(); it != m_NameToObject.end();)
    {
        if (it->second.GetInstanceID() == instanceID)
        {
            it = m_NameToObject.erase(it);
            changed = true;
        }
        else
            ++it;
    }
    PPtr<Shader> key;
    key.SetInstanceID(instanceID);
    m_ObjectToName.erase(key);
    return changed;
}

// Among objects sharing the name, the last one not hidden wins; a hidden one is taken only while
// nothing else was found. Hidden A, visible B, hidden C gives B; hidden A, hidden C gives A.
// Entries that do not resolve to an object are skipped.
Shader* NameToObjectMap::FindObject(const char* name) const
{
    Shader* result = nullptr;
    auto range = m_NameToObject.equal_range(QorvaStr(name));
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* candidate = it->second.Dereference();
        if (!candidate)
            continue;
        if (!result || !candidate->TestHideFlag(kHiddenShaderFlags))
            result = candidate;
    }
    return result;
}

void NameToObjectMap::RebuildNameMap()
{
    m_NameToObject.clear();
    for (const auto& entry : m_ObjectToName)
        m_NameToObject.insert(std::make_pair(entry.second, entry.first));
}

// The name is tried as it stands first, so a registered shader called "Diffuse" is preferred to
// "Legacy Shaders/Diffuse". A translated name is looked up once and not translated again.
Shader* ScriptMapper::FindShader(const char* name) const
{
    if (Shader* shader = m_Shaders.FindObject(name))
        return shader;
    if (const char* newName = FindLegacyBuiltinShaderName(name))
        return m_Shaders.FindObject(newName);
    return nullptr;
}

void ScriptMapper::AddShader(Shader& shader) { m_Shaders.Add(shader.GetParsedName(), shader.GetInstanceID()); }

// Needs just the id: the object itself is resolved by Dereference when FindObject looks the name
// up.
void ScriptMapper::AddBuiltinShader(const char* name, int instanceID) { m_Shaders.Add(QorvaStr(name), instanceID); }

ScriptMapper* GetScriptMapperPtr() { return static_cast<ScriptMapper*>(GetManagerFromContext(kScriptMapper)); }

Shader* FindShaderForReference(const char* name, ShaderDependencyList& dependencies, bool baked)
{
    const QorvaStr savedName = GetCurrentShaderName();
    Shader* result = nullptr;
    if (baked)
    {
        const char* legacyName = FindLegacyBuiltinShaderName(name);
        for (const PPtr<Shader>& entry : dependencies)
        {
            Shader* shader = entry.Dereference();
            if (!shader)
                continue;
            // Parsed before its name is read. The first entry matching either name wins, so an old
            // name and its renamed form rank equally here, unlike in FindShader.
            shader->ParseNested();
            if (shader->GetParsedName() == name || (legacyName && shader->GetParsedName() == legacyName))
            {
                result = shader;
                break;
            }
        }
    }
    else if (ScriptMapper* mapper = GetScriptMapperPtr())
        result = mapper->FindShader(name);
    GetCurrentShaderName() = savedName;
    if (result)
    {
        result->ParseNested();
        if (!baked)
        {
            const int id = result->GetInstanceID();
            // Compared by instance id, so a shader referenced twice is listed once. A baked result
            // came from this list and needs no adding.
            const bool listed = std::any_of(dependencies.begin(), dependencies.end(),
                                            [id](const PPtr<Shader>& d) { return d.GetInstanceID() == id; });
            if (!listed)
                dependencies.push_back(PPtr<Shader>(result));
        }
    }
    return result;
}

void RegisterScriptMapperClass()
{
    RegisterInitializeClassCallback(kClassIDScriptMapper, &ScriptMapper::RegisterClassA,
                                    [] { RegisterTransferRedirects<ScriptMapper>(); }, nullptr, nullptr);
}

// Only ScriptMapper supplies the second callback, which registers its transfer redirects; Shader
// passes null there.
void RegisterTinctorClasses()
{
    RegisterInitializeClassCallback(kClassIDShader, RegisterShaderClass, nullptr, nullptr, nullptr);
    RegisterScriptMapperClass();
}
