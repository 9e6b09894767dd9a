// Material passes on the threaded client over the recording device: replayed recordings, the
// least-recently-used slots of the state cache, cache clearing, the hashes, the context's
// keywords, and the checksum against zlib over the bytes a script lays out.

#include "Shaders/Materials/Tests/MaterialTestSupport.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/Threaded/GfxDisplayList.h"
#include "ThreadedDeviceTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <mutex>
#include <sstream>

namespace
{
Tinctor::Pass* FirstPass(Shader& shader) { return shader.GetRuntimeShader()->subShaders[0]->passes[0]; }

ShaderKeywordSet KeywordSet(std::initializer_list<const char*> names)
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

// The recording device that also keeps the first 40 bytes of the vertex stage's packed values:
// the lit shader's first pass has two vectors there ("_EmissionColor", "_GlobalTint"), each a
// 4-byte record header and 16 bytes. Its programs are real objects, made and freed as the null
// device makes them (the recording device alone answers null), so that the variants get their
// parameters and the packed values reach SetShadersThreadable.
class ValueRecordingDevice : public RecordingGfxDevice
{
public:
    GpuProgram* CreateGpuProgram(int programType, const uint8_t* source, uint32_t sourceSize,
                                 CreateGpuProgramOutput& output) override
    {
        RecordingGfxDevice::CreateGpuProgram(programType, source, sourceSize, output);
        return QORVA_NEW(GpuProgram, kMemGfxDevice)();
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        RecordingGfxDevice::DestroyGpuProgram(program);
        if (program)
            QORVA_DELETE(program, kMemGfxDevice);
    }
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                              const uint8_t* const* data) override
    {
        if (data && data[kShaderVertex])
        {
            std::lock_guard<std::mutex> lock(valuesMutex);
            vertexValues.assign(data[kShaderVertex], data[kShaderVertex] + 40);
        }
        RecordingGfxDevice::SetShadersThreadable(programs, parameters, data);
    }
    bool VertexValuesHold(const Vector4f& v)
    {
        std::lock_guard<std::mutex> lock(valuesMutex);
        for (size_t at = 0; at + 16 <= vertexValues.size(); at += 4)
            if (std::memcmp(vertexValues.data() + at, &v, 16) == 0)
                return true;
        return false;
    }
    std::mutex valuesMutex;
    std::vector<uint8_t> vertexValues;
};

// The null device as the main device and, on this thread, the threaded client over the recording
// device, both made before the shaders and materials, whose device states are then the client's.
struct ThreadedValueDevice : ScopedNullDevice, DeviceUnderTest<ValueRecordingDevice>
{
    ThreadedValueDevice() : DeviceUnderTest<ValueRecordingDevice>(kModeThreaded) {}
};

// The lit shader's material applied through the threaded client: the material, its first pass, a
// context of its own, and the device.
struct ThreadedPassFixture : LitShaderFixtureOn<ThreadedValueDevice>
{
    ThreadedPassFixture() : material(Material::CreateMaterial(*lit, 0))
    {
        pass = FirstPass(*lit);
        // The first selection creates the device programs, which a recording cannot hold.
        material->SetPassFast(pass, context, lit.get(), 0, false);
        device.Sync();
        device.Real().ClearCalls();
    }
    const SharedMaterialData& Block() const { return *material->GetSharedMaterialData(); }
    ScopedMaterial material;
    ShaderPassContext context;
    Tinctor::Pass* pass = nullptr;
};
}  // namespace

TEST(MaterialPasses, ARepeatedApplicationReplaysItsRecordingAndReturnsTheSameAssignments)
{
    ThreadedPassFixture f;
    const ChannelAssigns* first = f.material->SetPassFast(f.pass, f.context, f.lit.get(), 0);
    ASSERT_NE(nullptr, first);
    f.device.Sync();
    const std::vector<std::string> applied = f.device.Log();
    ASSERT_FALSE(applied.empty());
    ASSERT_EQ(1, f.Block().GetStateCacheEntryCount());
    const PassStateCacheEntry& entry = f.Block().stateCacheEntries[0];
    ASSERT_EQ(1u, CachedSets(entry).size());
    GfxRecordedCommands* recording = entry.slots[entry.useOrder[0] & PassStateCacheEntry::kSlotMask].recording;
    ASSERT_NE(nullptr, recording);

    // With the vertex program taken away a fresh application would return no assignments; the
    // cached one replays the recording and answers from its record.
    Tinctor::ShaderProgram* vertex = f.pass->programs[kShaderVertex];
    f.pass->programs[kShaderVertex] = nullptr;
    f.device.Real().ClearCalls();
    PassProgramRecord record;
    const ChannelAssigns* second = f.material->GetSharedMaterialData()->SetPass(f.context, f.lit.get(), f.pass, 0, true,
                                                                                 nullptr, &record);
    f.pass->programs[kShaderVertex] = vertex;
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, &record.variants[kShaderVertex]->channelAssigns);
    f.device.Sync();
    EXPECT_EQ(applied, f.device.Log()) << "the replay issues the same device calls";
    EXPECT_EQ(recording, entry.slots[entry.useOrder[0] & PassStateCacheEntry::kSlotMask].recording);

    // A value of the global sheet is looked up again at every replay; the material's are kept.
    f.context.properties.SetVector(Name("_GlobalTint"), Vector4f(1, 2, 3, 4));
    f.device.Real().ClearCalls();
    EXPECT_EQ(first, f.material->SetPassFast(f.pass, f.context, f.lit.get(), 0));
    f.device.Sync();
    EXPECT_TRUE(f.device.Real().VertexValuesHold(Vector4f(1, 2, 3, 4))) << "the new global value reached the device";
    EXPECT_TRUE(f.device.Real().VertexValuesHold(Vector4f(1, 1, 1, 1))) << "the material's emission, as recorded";
    f.context.properties.SetVector(Name("_GlobalTint"), Vector4f(0, 0, 0, 0));
    f.device.Real().ClearCalls();
    f.material->SetPassFast(f.pass, f.context, f.lit.get(), 0);
    f.device.Sync();
    EXPECT_EQ(applied, f.device.Log()) << "the same calls";
    EXPECT_TRUE(f.device.Real().VertexValuesHold(Vector4f(0, 0, 0, 0)));
    EXPECT_FALSE(f.device.Real().VertexValuesHold(Vector4f(1, 2, 3, 4)));
    EXPECT_EQ(1u, CachedSets(entry).size()) << "all replays of one recording";

    // Without the cache (or with graphics jobs) every application selects and sets anew.
    f.pass->programs[kShaderVertex] = nullptr;
    EXPECT_EQ(nullptr, f.material->SetPassFast(f.pass, f.context, f.lit.get(), 0, false));
    f.context.jobifiedRendering = 1;
    EXPECT_EQ(nullptr, f.material->SetPassFast(f.pass, f.context, f.lit.get(), 0, true));
    f.pass->programs[kShaderVertex] = vertex;
}


namespace
{
// A pass whose vertex stage samples the material's "_MainTex" (declared "white") on slot 0 and
// "_GlobalTex", which only the global sheet gives, on slot 1.
const char* kSamplingShaderText = R"(Shader "Test/Sampling" {
Properties { _MainTex ("Albedo", 2D) = "white" {} }
SubShader { Pass { Program "vp" { SubProgram { "vertex" SetTexture 0 [_MainTex] 2D 0 SetTexture 1 [_GlobalTex] 2D 1 } } Program "fp" { SubProgram { "fragment" } } } }
Fallback Off
})";

struct SamplingPassFixture
{
    SamplingPassFixture() : material(MakeMaterial())
    {
        pass = FirstPass(*shader);
        material->SetPassFast(pass, context, shader.get(), 0, false);
        device.Sync();
        device.Real().ClearCalls();
    }
    Material* MakeMaterial()
    {
        SetTestScript(*shader, kSamplingShaderText);
        mapper->AddShader(*shader);
        return Material::CreateMaterial(*shader, 0);
    }
    const SharedMaterialData& Block() const { return *material->GetSharedMaterialData(); }
    // The texture entry (slot, sampler, id) among the vertex stage's packed values last set.
    bool Bound(int32_t slot, int32_t sampler, int32_t id)
    {
        const int32_t entry[3] = {slot, sampler, id};
        std::lock_guard<std::mutex> lock(device.Real().valuesMutex);
        const std::vector<uint8_t>& values = device.Real().vertexValues;
        for (size_t at = 0; at + 12 <= values.size(); at += 4)
            if (std::memcmp(values.data() + at, entry, 12) == 0)
                return true;
        return false;
    }
    ThreadedValueDevice device;
    ScopedDefaultShader errorShader;
    ScopedScriptMapper mapper;
    ScopedObject<Shader> shader;
    ScopedMaterial material;
    ShaderPassContext context;
    Tinctor::Pass* pass = nullptr;
};
}  // namespace

// A texture of the global sheet is looked up again at every replay of a recorded pass (a camera's
// depth-normals texture is another temporary every frame); the material's own is kept as recorded.
TEST(MaterialPasses, AReplayBindsTheGlobalSheetsCurrentTexture)
{
    SamplingPassFixture f;
    f.context.properties.SetTextureProperty(Name("_GlobalTex"), 31, kTexDim2D);
    f.material->SetPassFast(f.pass, f.context, f.shader.get(), 0);
    f.device.Sync();
    ASSERT_TRUE(f.Bound(1, 1, 31)) << "the recording";
    ASSERT_EQ(1, f.Block().GetStateCacheEntryCount());
    std::vector<uint8_t> recorded;
    {
        std::lock_guard<std::mutex> lock(f.device.Real().valuesMutex);
        recorded = f.device.Real().vertexValues;
    }
    f.context.properties.SetTextureProperty(Name("_GlobalTex"), 32, kTexDim2D);
    f.material->SetPassFast(f.pass, f.context, f.shader.get(), 0);
    f.device.Sync();
    EXPECT_TRUE(f.Bound(1, 1, 32)) << "the replay binds the global sheet's texture of now";
    EXPECT_FALSE(f.Bound(1, 1, 31));
    ASSERT_GE(recorded.size(), 20u);
    std::lock_guard<std::mutex> lock(f.device.Real().valuesMutex);
    EXPECT_EQ(0, std::memcmp(recorded.data(), f.device.Real().vertexValues.data(), 20)) << "the material's entry as recorded";
}

TEST(MaterialPasses, FourKeywordSetsPerPassLeastRecentlyUsedEvicted)
{
    ThreadedPassFixture f;
    const ShaderKeywordSet sets[6] = {KeywordSet({"K_ONE"}),  KeywordSet({"K_TWO"}),  KeywordSet({"K_THREE"}),
                                      KeywordSet({"K_FOUR"}), KeywordSet({"K_FIVE"}), KeywordSet({"K_SIX"})};
    auto apply = [&](int i) {
        f.context.keywords = sets[i];
        f.material->SetPassFast(f.pass, f.context, f.lit.get(), 0);
    };
    for (int i = 0; i < 5; ++i)
        apply(i);
    const PassStateCacheEntry& entry = f.Block().stateCacheEntries[0];
    EXPECT_EQ((std::vector<ShaderKeywordSet>{sets[4], sets[3], sets[2], sets[1]}), CachedSets(entry)) << "the first went";
    apply(1);  // a hit: now the most recently used
    EXPECT_EQ((std::vector<ShaderKeywordSet>{sets[1], sets[4], sets[3], sets[2]}), CachedSets(entry));
    apply(5);
    EXPECT_EQ((std::vector<ShaderKeywordSet>{sets[5], sets[1], sets[4], sets[3]}), CachedSets(entry)) << "the third went";
    // The second pass of the shader has an entry of its own.
    f.material->SetPassFast(f.lit->GetRuntimeShader()->subShaders[0]->passes[1], f.context, f.lit.get(), 1);
    EXPECT_EQ(2, f.Block().GetStateCacheEntryCount());
}


TEST(MaterialPasses, AnyPropertyChangeEmptiesTheCacheAndReleasesItsRecordings)
{
    ThreadedPassFixture f;
    f.material->SetPassFast(f.pass, f.context, f.lit.get(), 0);
    const PassStateCacheEntry& entry = f.Block().stateCacheEntries[0];
    GfxRecordedCommands* recording = entry.slots[entry.useOrder[0] & PassStateCacheEntry::kSlotMask].recording;
    ASSERT_NE(nullptr, recording);
    recording->AddRef();
    f.device.Sync();
    EXPECT_EQ(2, recording->GetRefCount());
    f.material->SetFloat(Name("_Shininess"), 0.1f);
    EXPECT_EQ(0, f.Block().GetStateCacheEntryCount());
    EXPECT_EQ(1, recording->GetRefCount());
    recording->Release();

    struct Change
    {
        const char* what;
        void (*change)(Material&);
    };
    const Change changes[] = {
        {"colour", [](Material& m) { m.SetColor(Name("_EmissionColor"), ColorRGBAf(1, 0, 0, 1)); }},
        {"texture scale", [](Material& m) { m.SetTextureScaleAndOffset(Name("_MainTex"), Vector2f(2, 2), Vector2f(0, 0)); }},
        {"matrix", [](Material& m) { m.SetMatrix(Name("_M"), Matrix4x4f::identity); }},
        {"undeclared float", [](Material& m) { m.SetFloat(Name("_Nope"), 1.0f); }},
        {"writable sheet", [](Material& m) { m.GetWritableProperties(); }},
        {"all materials", [](Material&) { Material::ResetAllMaterialsCachedPasses(); }},
    };
    for (const Change& c : changes)
    {
        f.material->SetPassFast(f.pass, f.context, f.lit.get(), 0);
        ASSERT_EQ(1, f.Block().GetStateCacheEntryCount()) << c.what;
        c.change(*f.material);
        EXPECT_EQ(0, f.Block().GetStateCacheEntryCount()) << c.what;
    }
}


namespace
{
int gResetsDone = 0;
void CountingReset()
{
    ++gResetsDone;
    Material::ResetAllMaterialsCachedPasses();
}
// Counts the resets while it lives; the plain reset is put back after.
struct CountedResets
{
    CountedResets()
    {
        gResetsDone = 0;
        SetMaterialsCachedPassesReset(CountingReset);
    }
    ~CountedResets() { SetMaterialsCachedPassesReset(Material::ResetAllMaterialsCachedPasses); }
};
}  // namespace

// A deleted shader's reset drops every material's cached passes at once; inside a batch (the
// engine's clean-up) the resets of all its deleted shaders are one reset when the batch closes.
TEST(MaterialPasses, ADeletedShaderDropsTheCachedPassesAtOnceOrOnceAtTheEndOfABatch)
{
    ThreadedPassFixture f;
    Shader* other = NewObject<Shader>();
    Shader* third = NewObject<Shader>();
    Shader* fourth = NewObject<Shader>();
    ASSERT_TRUE(SetTestScript(*other, kUsableShaderText("Test/Other")));
    ASSERT_TRUE(SetTestScript(*third, kUsableShaderText("Test/Third")));
    ASSERT_TRUE(SetTestScript(*fourth, kUsableShaderText("Test/Fourth")));
    ScopedMaterial otherMaterial(Material::CreateMaterial(*other, 0));
    Tinctor::Pass* otherPass = FirstPass(*other);
    ShaderPassContext otherContext;
    otherMaterial->SetPassFast(otherPass, otherContext, other, 0, false);
    f.device.Sync();
    auto cacheBoth = [&]() {
        f.material->SetPassFast(f.pass, f.context, f.lit.get(), 0);
        otherMaterial->SetPassFast(otherPass, otherContext, other, 0);
        ASSERT_EQ(1, f.Block().GetStateCacheEntryCount());
        ASSERT_EQ(1, otherMaterial->GetSharedMaterialData()->GetStateCacheEntryCount());
    };
    CountedResets counted;

    // Outside a batch: at once.
    cacheBoth();
    DestroySingleObject(fourth);
    EXPECT_EQ(1, gResetsDone);
    EXPECT_EQ(0, f.Block().GetStateCacheEntryCount());
    EXPECT_EQ(0, otherMaterial->GetSharedMaterialData()->GetStateCacheEntryCount());

    // Inside nested batches: kept until the outermost closes, then one reset for both shaders,
    // the material whose own shader went included.
    cacheBoth();
    {
        MaterialsCachedPassesResetBatch outer;
        {
            MaterialsCachedPassesResetBatch inner;
            DestroySingleObject(third);
            DestroySingleObject(other);
        }
        EXPECT_EQ(1, gResetsDone) << "nothing reset before the outermost batch closes";
        EXPECT_EQ(1, f.Block().GetStateCacheEntryCount());
        EXPECT_EQ(1, otherMaterial->GetSharedMaterialData()->GetStateCacheEntryCount());
    }
    EXPECT_EQ(2, gResetsDone);
    EXPECT_EQ(0, f.Block().GetStateCacheEntryCount());
    EXPECT_EQ(0, otherMaterial->GetSharedMaterialData()->GetStateCacheEntryCount());

    // A batch with no deleted shader resets nothing; a shader given new text inside a batch still
    // resets at once.
    f.material->SetPassFast(f.pass, f.context, f.lit.get(), 0);
    {
        MaterialsCachedPassesResetBatch batch;
        EXPECT_EQ(1, f.Block().GetStateCacheEntryCount());
    }
    EXPECT_EQ(2, gResetsDone);
    EXPECT_EQ(1, f.Block().GetStateCacheEntryCount());
    {
        MaterialsCachedPassesResetBatch batch;
        ScopedObject<Shader> changed;
        SetTestScript(*changed, kUsableShaderText("Test/Changed"));
        EXPECT_EQ(3, gResetsDone);
        EXPECT_EQ(0, f.Block().GetStateCacheEntryCount());
    }
    EXPECT_EQ(4, gResetsDone) << "the changed shader, deleted inside the batch, is reset for when it closes";
}

TEST(MaterialPasses, TheContextKeepsItsKeywordsAndTheRecordingHasTheMaterials)
{
    ThreadedPassFixture f;
    f.material->EnableKeyword("SPOT");
    f.context.keywords = KeywordSet({"FOG_LINEAR"});
    const ShaderKeywordSet before = f.context.keywords;
    f.material->SetPassFast(f.pass, f.context, f.lit.get(), 0);
    EXPECT_EQ(before, f.context.keywords);
    const PassStateCacheEntry& entry = f.Block().stateCacheEntries[0];
    EXPECT_EQ((std::vector<ShaderKeywordSet>{KeywordSet({"FOG_LINEAR", "SPOT"})}), CachedSets(entry));
    // SetPassSlow finds the pass by index and does the same.
    EXPECT_NE(nullptr, f.material->SetPassSlow(0, f.context, 0));
    EXPECT_EQ(before, f.context.keywords);
    EXPECT_EQ(nullptr, f.material->SetPassSlow(5, f.context, 0)) << "no such pass";
}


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
    // New text for the shader replaces its passes: the entries naming the old ones go.
    fixture.lit->SetScript(QorvaStr(kLitShaderText));
    EXPECT_EQ(0, material->GetSharedMaterialData()->GetStateCacheEntryCount());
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
