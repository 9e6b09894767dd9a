// Shader assets and ScriptMapper: stored forms through the transfer back ends (script-written
// golden bytes, a blob compressed with liblz4), the program blob bounds, lookups by name with the
// old built-in names and hidden entries, reference lookups, the pending-failure queues and the
// global level of detail.

#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Shaders/Tinctor/Tests/ShaderTestSupport.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
std::vector<uint8_t> ReadData(const std::string& relative)
{
    std::ifstream in(std::string(QORVA_SOURCE_DIR) + "/Runtime/Shaders/Tinctor/Tests/Data/" + relative, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template<class Writer, class T>
std::vector<uint8_t> WriteObject(T& object, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    Writer writer;
    writer.Init(flags, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    object.VirtualRedirectTransfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template<class Reader, class T>
size_t ReadObject(T& object, const std::vector<uint8_t>& data, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.begin(), data.end());
    MemoryStreamReader provider(bytes);
    Reader reader;
    reader.Init(flags).BeginRead(&provider, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().EndRead();
}

bool gSwapWords = false;
void PutWord(std::vector<uint8_t>& out, uint32_t v, bool swap = false)
{
    swap = swap || gSwapWords;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(swap ? v >> (24 - 8 * i) : v >> (8 * i)));
}
void PutBytes(std::vector<uint8_t>& out, const void* data, size_t n, bool withLength = true)
{
    if (withLength)
        PutWord(out, static_cast<uint32_t>(n));
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
    while (out.size() % 4)
        out.push_back(0);
}

// The stored bytes of a shader (memory pass), with a blob compressed by liblz4.
std::vector<uint8_t> ShaderBytes(const std::string& script, const std::vector<uint8_t>& blob, uint32_t decompressedSize,
                                 bool swapSize = false)
{
    std::vector<uint8_t> out;
    PutBytes(out, "Asset", 5);
    PutBytes(out, script.data(), script.size());
    PutBytes(out, "", 0);
    PutWord(out, decompressedSize, swapSize);
    std::vector<char> compressed(LZ4_compressBound(static_cast<int>(blob.size())) + 1);
    const int n = blob.empty() ? 0
                               : LZ4_compress_default(reinterpret_cast<const char*>(blob.data()), compressed.data(),
                                                      static_cast<int>(blob.size()), static_cast<int>(compressed.size()));
    PutBytes(out, compressed.data(), static_cast<size_t>(n));
    PutWord(out, 0);  // no dependencies
    out.push_back(1); // baked
    while (out.size() % 4)
        out.push_back(0);
    return out;
}
}  // namespace

TEST(ScriptMapperAsset, BytesEqualTheScriptGoldenAndReadBack)
{
    ScopedObject<ScriptMapper> mapper;
    mapper->AddBuiltinShader("UI/Default", 1002);
    mapper->AddBuiltinShader("Legacy Shaders/Diffuse", 1000);
    const std::vector<uint8_t> golden = ReadData("Assets/scriptmapper.bin");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(golden, WriteObject<StreamedBinaryWrite<false> >(*mapper));
    // With the 0x2000000 flag and no preloading the registry is not written.
    EXPECT_EQ(std::vector<uint8_t>{0}, WriteObject<StreamedBinaryWrite<false> >(*mapper, 0x2000000));

    ScopedObject<ScriptMapper> read;
    read->AddBuiltinShader("Stale", 77);
    EXPECT_EQ(golden.size(), ReadObject<StreamedBinaryRead<false> >(*read, golden));
    const auto& entries = read->GetShaders().GetObjectToName();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("Legacy Shaders/Diffuse", entries.begin()->second);
    EXPECT_EQ(1002, std::prev(entries.end())->first.GetInstanceID());

    // Two entries for one instance id keep the first; the preload flag reads back.
    const std::vector<uint8_t> duplicate = ReadData("Assets/scriptmapper_dup.bin");
    ScopedObject<ScriptMapper> dup;
    EXPECT_EQ(duplicate.size(), ReadObject<StreamedBinaryRead<false> >(*dup, duplicate));
    ASSERT_EQ(1u, dup->GetShaders().GetObjectToName().size());
    EXPECT_EQ("First", dup->GetShaders().GetObjectToName().begin()->second);
    EXPECT_TRUE(dup->GetPreloadShaders());

    // The type tree: "m_Shaders" holding "m_ObjectToName" (a map of PPtr<Shader> to string), then the flag.
    TypeTree tree;
    GenerateTypeTree(*mapper, tree, 0);
    EXPECT_STREQ("ScriptMapper", tree.Root().Type());
    EXPECT_STREQ("NameToObjectMap", tree.Root().FindChildByPath("m_Shaders").Type());
    EXPECT_STREQ("map", tree.Root().FindChildByPath("m_Shaders.m_ObjectToName").Type());
    EXPECT_STREQ("bool", tree.Root().FindChildByPath("m_PreloadShaders").Type());
}

TEST(ShaderAsset, StoredBlobDecompressesAndEntriesStayInsideIt)
{
    const std::vector<uint8_t> blob = ReadData("Blob/program_blob.bin");
    ASSERT_EQ(540u, blob.size());
    ScopedObject<Shader> shader;
    const std::vector<uint8_t> bytes = ShaderBytes("Shader \"S\" {}", blob, static_cast<uint32_t>(blob.size()));
    EXPECT_EQ(bytes.size(), ReadObject<StreamedBinaryRead<false> >(*shader, bytes));
    EXPECT_TRUE(shader->IsBaked());
    ASSERT_EQ(blob.size(), shader->GetProgramBlob().size());
    EXPECT_EQ(0, memcmp(blob.data(), shader->GetProgramBlob().data(), blob.size()));
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(shader->GetSubProgramData(1, &data, &length));
    EXPECT_EQ(shader->GetProgramBlob().data() + 4 + 16 + 472, data);
    EXPECT_EQ(blob.size() - 4 - 16 - 472, length);
    EXPECT_FALSE(shader->GetSubProgramData(2, &data, &length));
    EXPECT_EQ(nullptr, data);
    EXPECT_FALSE(shader->GetSubProgramData(-1, &data, &length));

    // The byte-swapping reader reverses the size word.
    ScopedObject<Shader> swapped;
    gSwapWords = true;
    std::vector<uint8_t> swappedBytes = ShaderBytes("Shader \"S\" {}", blob, static_cast<uint32_t>(blob.size()));
    gSwapWords = false;
    ReadObject<StreamedBinaryRead<true> >(*swapped, swappedBytes);
    EXPECT_EQ(blob.size(), swapped->GetProgramBlob().size());

    // A size that disagrees with the data, one beyond what LZ4 can make, an empty blob: no blob.
    for (uint32_t size : {static_cast<uint32_t>(blob.size() - 1), static_cast<uint32_t>(blob.size() + 1), 0x7FFFFFF0u, 0u})
    {
        ScopedObject<Shader> bad;
        ReadObject<StreamedBinaryRead<false> >(*bad, ShaderBytes("Shader \"S\" {}", blob, size));
        EXPECT_TRUE(bad->GetProgramBlob().empty()) << size << " " << bad->GetProgramBlob().size();
    }

    // An entry table pointing past the end hands out nothing.
    std::vector<uint8_t> broken = blob;
    broken[11] = 0x7F;  // first entry's length (the word at 8)
    ScopedObject<Shader> outside;
    ReadObject<StreamedBinaryRead<false> >(*outside, ShaderBytes("Shader \"S\" {}", broken, static_cast<uint32_t>(broken.size())));
    EXPECT_FALSE(outside->GetSubProgramData(0, &data, &length));
    EXPECT_TRUE(outside->GetSubProgramData(1, &data, &length));

    // Loading parses the text and frees the blob.
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(shader->GetProgramBlob().empty());
    EXPECT_STREQ("S", shader->GetName());
}

TEST(ShaderAsset, NativeWriterStoresNoBlobAndBakedTrueAndTheTypeTreeNamesEveryField)
{
    ScopedObject<Shader> shader;
    shader->SetName("Written");
    SetTestScript(*shader, "Shader \"W\" {}");
    const std::vector<uint8_t> bytes = WriteObject<StreamedBinaryWrite<false> >(*shader);
    ScopedObject<Shader> back;
    EXPECT_EQ(bytes.size(), ReadObject<StreamedBinaryRead<false> >(*back, bytes));
    EXPECT_TRUE(back->IsBaked());
    EXPECT_TRUE(back->GetProgramBlob().empty());
    EXPECT_EQ("Shader \"W\" {}", back->GetScript());

    TypeTree tree;
    GenerateTypeTree(*shader, tree, 0);
    EXPECT_STREQ("Shader", tree.Root().Type());
    EXPECT_STREQ("unsigned int", tree.Root().FindChildByPath("decompressedSize").Type());
    EXPECT_STREQ("vector", tree.Root().FindChildByPath("m_SubProgramBlob").Type());
    EXPECT_STREQ("UInt8", tree.Root().FindChildByPath("m_SubProgramBlob.Array.data").Type());
    EXPECT_STREQ("PPtr<Shader>", tree.Root().FindChildByPath("m_Dependencies.Array.data").Type());
    EXPECT_STREQ("bool", tree.Root().FindChildByPath("m_ShaderIsBaked").Type());

    // The safe reader with that tree reads what the native writer wrote.
    ScopedObject<Shader> safe;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryStreamReader provider(data);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, data.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, data.size());
    safe->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().EndRead();
    EXPECT_EQ("Shader \"W\" {}", safe->GetScript());
    EXPECT_TRUE(safe->IsBaked());
}

TEST(ShaderLookup, FindShaderWithOldNamesAndHiddenEntries)
{
    ScopedScriptMapper mapper;
    ScopedObject<Shader> diffuse;
    SetTestScript(*diffuse, kUsableShaderText("Legacy Shaders/Diffuse"));
    mapper->AddShader(*diffuse);
    EXPECT_EQ(diffuse.get(), mapper->FindShader("Diffuse"));
    EXPECT_EQ(diffuse.get(), mapper->FindShader(" Diffuse"));
    EXPECT_EQ(nullptr, mapper->FindShader("diffuse"));
    EXPECT_STREQ("Legacy Shaders/Transparent/Cutout/Soft Edge Unlit",
                 FindLegacyBuiltinShaderName("Transparent/Cutout/Soft Edge Unlit"));
    EXPECT_STREQ("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass",
                 FindLegacyBuiltinShaderName("Hidden/TerrainEngine/Splatmap/Lightmap-AddPass"));

    // Two under one name: a hidden first one loses to a visible second; both hidden, the first wins.
    ScopedObject<Shader> first, second;
    first->SetHideFlags(0x3D);
    mapper->AddBuiltinShader("Twin", first->GetInstanceID());
    mapper->AddBuiltinShader("Twin", second->GetInstanceID());
    EXPECT_EQ(second.get(), mapper->FindShader("Twin"));
    second->SetHideFlags(0x3F);
    EXPECT_EQ(first.get(), mapper->FindShader("Twin"));
    // Re-adding moves a shader to its new name; the old name keeps the other one.
    mapper->AddBuiltinShader("Moved", first->GetInstanceID());
    EXPECT_EQ(second.get(), mapper->FindShader("Twin"));
    EXPECT_EQ(first.get(), mapper->FindShader("Moved"));
}

TEST(ShaderLookup, ReferenceLookupsRecordDependenciesAndKeepTheCurrentName)
{
    ScopedScriptMapper mapper;
    ScopedObject<Shader> target;
    SetTestScript(*target, kUsableShaderText("Target/Shader"));
    mapper->AddShader(*target);

    GetCurrentShaderName() = "Outer";
    ShaderDependencyList dependencies;
    EXPECT_EQ(target.get(), FindShaderForReference("Target/Shader", dependencies, false));
    EXPECT_EQ(target.get(), FindShaderForReference("Target/Shader", dependencies, false));
    ASSERT_EQ(1u, dependencies.size());
    EXPECT_EQ("Outer", GetCurrentShaderName());

    // Baked: only the dependency list counts, with old names mapped.
    ShaderDependencyList none;
    EXPECT_EQ(nullptr, FindShaderForReference("Target/Shader", none, true));
    EXPECT_EQ(target.get(), FindShaderForReference("Target/Shader", dependencies, true));
    ScopedObject<Shader> legacy;
    SetTestScript(*legacy, kUsableShaderText("Legacy Shaders/VertexLit"));
    ShaderDependencyList bakedList{PPtr<Shader>(legacy.get())};
    GetCurrentShaderName() = "Outer";
    EXPECT_EQ(legacy.get(), FindShaderForReference(" VertexLit", bakedList, true));
    EXPECT_EQ("Outer", GetCurrentShaderName());
}

TEST(ShaderAsset, PendingFailuresSwitchShadersOnceAndGlobalLODReselects)
{
    ScopedDefaultShader error;
    ScopedObject<Shader> a, b;
    SetTestScript(*a, kUsableShaderText("A"));
    SetTestScript(*b, kUsableShaderText("B"));
    ASSERT_TRUE(a->HasOwnTinctorShader());
    ASSERT_TRUE(b->HasOwnTinctorShader());
    QueueShaderForErrorShader(a->GetInstanceID());
    QueueShaderForErrorShader(a->GetInstanceID());
    QueueShaderForErrorShader(987654);  // no such object
    // A sub-shader check that leaves nothing switches the shader in the same processing.
    for (Tinctor::Pass* pass : b->GetRuntimeShader()->subShaders[0]->passes)
        pass->isBroken = true;
    QueueShaderForSubShaderCheck(b->GetInstanceID());
    ProcessPendingShaderFailures();
    EXPECT_FALSE(a->HasOwnTinctorShader());
    EXPECT_FALSE(b->HasOwnTinctorShader());
    EXPECT_EQ(GetDefaultRuntimeShader(), a->GetRuntimeShader());

    // LOD: 300 keeps the 300 sub-shader active, 100 selects the 100 one, the same value changes nothing.
    ScopedObject<Shader> lod;
    SetTestScript(*lod, "Shader \"L\" { SubShader { LOD 300 " + std::string(kUsablePass) + " } SubShader { LOD 100 " +
                   kUsablePass + " } }");
    EXPECT_EQ(0, lod->GetActiveSubShaderIndex());
    Shader::SetGlobalMaximumLOD(100);
    EXPECT_EQ(1, lod->GetActiveSubShaderIndex());
    lod->GetRuntimeShader()->activeSubShader = 0;
    Shader::SetGlobalMaximumLOD(100);
    EXPECT_EQ(0, lod->GetActiveSubShaderIndex());
    Shader::SetGlobalMaximumLOD(2147483647);
    EXPECT_EQ(0, lod->GetActiveSubShaderIndex());
}

TEST(ShaderAsset, UnusableTextsFallBackToTheDefaultWithTheirConsoleLines)
{
    ScopedDefaultShader error;
    ConsoleCapture console;
    ScopedObject<Shader> broken;
    EXPECT_FALSE(SetTestScript(*broken, "Shader \"Broken/One\" { SubShader { Pass { ZWrite Maybe } } }"));
    EXPECT_EQ(GetDefaultRuntimeShader(), broken->GetRuntimeShader());
    EXPECT_STREQ("Broken/One", broken->GetName());
    ScopedObject<Shader> empty;
    EXPECT_FALSE(SetTestScript(*empty, "Shader \"Empty/One\" { Fallback Off }"));
    EXPECT_FALSE(empty->IsBatchingDisabled(0.0f));
    const std::string out = console.Finish();
    EXPECT_NE(std::string::npos, out.find("WARNING: Shader Unsupported: 'Broken/One' - Setting to default shader.\n")) << out;
    EXPECT_NE(std::string::npos, out.find("WARNING: Shader Unsupported: 'Empty/One' - Setting to default shader.\n")) << out;
}

// The fuzz corpus's seeds (written by Tests/Data/Fuzz/make_shader_seeds.py, independently of the
// engine) are whole stored shaders: each reads to its end with the reader its first byte names,
// with the text and the blob (an LZ4 block of literals) intact, so the fuzzer starts deep.
TEST(ShaderAsset, FuzzSeedsReadWholeWithTheirReaders)
{
    const std::vector<uint8_t> blob = ReadData("Blob/program_blob.bin");
    for (const char* name : {"native_blob.bin", "swapped_blob.bin", "tree_blob.bin"})
    {
        std::vector<uint8_t> seed = ReadData(std::string("Fuzz/shader/") + name);
        ASSERT_GT(seed.size(), 1u) << name;
        const uint8_t road = seed[0];
        seed.erase(seed.begin());
        ScopedObject<Shader> shader;
        size_t read = 0;
        if (road == 0)
            read = ReadObject<StreamedBinaryRead<false> >(*shader, seed);
        else if (road == 1)
            read = ReadObject<StreamedBinaryRead<true> >(*shader, seed);
        else
        {
            TypeTree tree;
            GenerateTypeTree(*shader, tree, 0);
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            bytes.assign(seed.begin(), seed.end());
            MemoryStreamReader provider(bytes);
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
            shader->VirtualRedirectTransfer(reader);
            read = reader.GetCachedReader().EndRead();
        }
        // (the type-tree reader stops after the last field, before its alignment padding)
        EXPECT_EQ(seed.size(), (read + 3) & ~size_t(3)) << name;
        EXPECT_EQ(0, std::string(shader->GetScript().c_str()).find("Shader \"Seed/Blob\"")) << name;
        ASSERT_EQ(blob.size(), shader->GetProgramBlob().size()) << name;
        EXPECT_EQ(0, memcmp(blob.data(), shader->GetProgramBlob().data(), blob.size())) << name;
        EXPECT_TRUE(shader->IsBaked()) << name;
    }
}

// A shader that fell back to the default lets go of it when the default is cleaned up first (the
// engine's clean-up does so before it destroys the remaining objects), so that it does not delete
// it a second time when it goes.
TEST(ShaderAsset, ShadersOnTheDefaultLetGoOfItWhenItIsCleanedUp)
{
    ScopedObject<Shader> broken;
    {
        ScopedDefaultShader error;
        ConsoleCapture console;
        EXPECT_FALSE(SetTestScript(*broken, "Shader \"Broken/Two\" { SubShader { Pass { ZWrite Maybe } } }"));
        ASSERT_EQ(GetDefaultRuntimeShader(), broken->GetRuntimeShader());
        console.Finish();
    }
    EXPECT_EQ(nullptr, GetDefaultRuntimeShader());
    EXPECT_EQ(nullptr, broken->GetRuntimeShader());
}
