// Material passes on the threaded client over the recording device: replayed recordings, the
// least-recently-used slots of the state cache, cache clearing, the hashes, the context's
// keywords, and the checksum against zlib over the bytes a script lays out.

#include "Shaders/Materials/Tests/MaterialTestSupport.h"
#include "GfxDevice/Threaded/GfxDisplayList.h"
#include "ThreadedDeviceTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <sstream>

namespace
{
Tinctor::Pass* FirstPass(Shader& shader) { return shader.GetRuntimeShader()->subShaders[0]->passes[0]; }

[[maybe_unused]] ShaderKeywordSet KeywordSet(std::initializer_list<const char*> names)
{
    ShaderKeywordSet set;
    for (const char* name : names)
        set.Enable(GetOrCreateShaderKeyword(name));
    return set;
}

// The keyword sets of an entry's filled slots, most recently used first (without reordering).
std::vector<ShaderKeywordSet> CachedSets(const PassStateCacheEntry& entry)
{
    std::vector<ShaderKeywordSet> sets;
    for (uint8_t byte : entry.useOrder)
        if (byte & PassStateCacheEntry::kFilled)
            sets.push_back(entry.slots[byte & PassStateCacheEntry::kSlotMask].keywords);
    return sets;
}

// The lit shader's material applied through the threaded client: the material, its first pass, a
// context of its own, and the device.
struct ThreadedPassFixture : LitShaderFixture
{
    ThreadedPassFixture() : material(Material::CreateMaterial(*lit, 0)), device(kModeThreaded)
    {
        pass = FirstPass(*lit);
        // The first selection creates the device programs, which a recording cannot hold.
        material->SetPassFast(pass, context, lit.get(), 0, false);
        device.Sync();
        device.Real().ClearCalls();
    }
    const SharedMaterialData& Block() const { return *material->GetSharedMaterialData(); }
    ScopedMaterial material;
    DeviceUnderTest<> device;
    ShaderPassContext context;
    Tinctor::Pass* pass = nullptr;
};
}  // namespace

TEST(MaterialPasses, ADeviceThatCannotRecordAppliesEveryTime)
{
    LitShaderFixture fixture;  // the null device
    ScopedMaterial material(Material::CreateMaterial(*fixture.lit, 0));
    Tinctor::Pass* pass = FirstPass(*fixture.lit);
    ShaderPassContext context;
    ASSERT_NE(nullptr, material->SetPassFast(pass, context, fixture.lit.get(), 0));
    Tinctor::ShaderProgram* vertex = pass->programs[kShaderVertex];
    pass->programs[kShaderVertex] = nullptr;
    EXPECT_EQ(nullptr, material->SetPassFast(pass, context, fixture.lit.get(), 0));
    pass->programs[kShaderVertex] = vertex;
    ASSERT_EQ(1, material->GetSharedMaterialData()->GetStateCacheEntryCount());
    EXPECT_TRUE(CachedSets(material->GetSharedMaterialData()->stateCacheEntries[0]).empty()) << "entries, no recordings";
}

TEST(MaterialPasses, HashesAreDirtiedOnlyByPropertiesTheyCover)
{
    LitShaderFixture fixture;
    ScopedMaterial m(Material::CreateMaterial(*fixture.lit, 0));
    const uint32_t caster = m->GetShadowCasterHash();
    const uint32_t state = m->GetStateKeyHash();
    EXPECT_NE(0u, caster);
    EXPECT_NE(0u, state);
    m->SetFloat(Name("_Shininess"), 0.9f);
    m->SetColor(Name("_EmissionColor"), ColorRGBAf(0, 0, 1, 1));
    EXPECT_FALSE(m->GetSharedMaterialData()->HashesDirty()) << "read by neither hash";

    m->SetFloat(Name("_Cutoff"), 0.25f);
    EXPECT_TRUE(m->GetSharedMaterialData()->HashesDirty()) << "the shadow caster pass reads it";
    EXPECT_NE(caster, m->GetShadowCasterHash());
    EXPECT_FALSE(m->GetSharedMaterialData()->HashesDirty());
    EXPECT_EQ(state, m->GetStateKeyHash());

    m->SetFloat(Name("_ZWrite"), 0.0f);
    EXPECT_TRUE(m->GetSharedMaterialData()->HashesDirty()) << "a render state reads it";
    EXPECT_NE(state, m->GetStateKeyHash());

    // Equal values give equal hashes; keywords count for the caster.
    ScopedMaterial twin(Material::CreateMaterial(*fixture.lit, 0));
    twin->SetFloat(Name("_Cutoff"), 0.25f);
    twin->SetFloat(Name("_ZWrite"), 0.0f);
    EXPECT_EQ(m->GetShadowCasterHash(), twin->GetShadowCasterHash());
    EXPECT_EQ(m->GetStateKeyHash(), twin->GetStateKeyHash());
    twin->EnableKeyword("SHADOWS_DEPTH");
    EXPECT_NE(m->GetShadowCasterHash(), twin->GetShadowCasterHash());

    // Without a shader reference both hashes stay 0.
    ScopedMaterial none(NewObject<Material>());
    none->Reset();
    EXPECT_EQ(0u, none->GetStateKeyHash());
    EXPECT_EQ(0u, none->GetShadowCasterHash());
}

TEST(MaterialPasses, TheChecksumIsZlibsCrcOfTheScriptsBytes)
{
    LitShaderFixture fixture;
    ScopedMaterial m(Material::CreateMaterial(*fixture.lit, 0));
    m->EnableKeyword("SPOT");
    m->SetTextureScaleAndOffset(Name("_MainTex"), Vector2f(2, 3), Vector2f(0.5f, 0.25f));
    m->GetSavedProperties().m_TexEnvs[Name("_MainTex")].m_Texture = PPtr<Texture>::FromInstanceID(99);
    m->SetColor(Name("_EmissionColor"), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));

    std::ostringstream json;
    json.precision(9);
    const ShaderKeywordSet keys = m->GetShaderKeywordSet();
    json << "{\"shader\": " << fixture.lit->GetInstanceID() << ", \"keywords\": [" << keys.bits[0] << ", " << keys.bits[1]
         << "], \"texEnvs\": [";
    const char* separator = "";
    for (const auto& e : m->GetSavedProperties().m_TexEnvs)
    {
        json << separator << "[" << e.first.index << ", " << e.second.m_Texture.GetInstanceID() << ", " << e.second.m_Scale.x
             << ", " << e.second.m_Scale.y << ", " << e.second.m_Offset.x << ", " << e.second.m_Offset.y << "]";
        separator = ", ";
    }
    json << "], \"floats\": [";
    separator = "";
    for (const auto& e : m->GetSavedProperties().m_Floats)
    {
        json << separator << "[" << e.first.index << ", " << e.second << "]";
        separator = ", ";
    }
    json << "], \"colors\": [";
    separator = "";
    for (const auto& e : m->GetSavedProperties().m_Colors)
    {
        json << separator << "[" << e.first.index << ", " << e.second.r << ", " << e.second.g << ", " << e.second.b << ", "
             << e.second.a << "]";
        separator = ", ";
    }
    json << "]}";
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR +
                                "/Runtime/Shaders/Materials/Tests/Data/make_material_bytes.py crc '" + json.str() + "'";
    std::string hex;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            hex.append(buffer, n);
        pclose(pipe);
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    ASSERT_EQ(4u + 16u + 24u + 3u * 8u + 20u, bytes.size());
    EXPECT_EQ(static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))), m->ComputeCRC());

    // Equal for equal materials; a saved float changes it, a live-only matrix does not.
    ScopedMaterial twin(Material::CreateMaterial(*m, 0));
    EXPECT_EQ(m->ComputeCRC(), twin->ComputeCRC());
    twin->SetMatrix(Name("_World"), Matrix4x4f::identity);
    EXPECT_EQ(m->ComputeCRC(), twin->ComputeCRC());
    twin->SetFloat(Name("_Shininess"), 0.71f);
    EXPECT_NE(m->ComputeCRC(), twin->ComputeCRC());
}
