// The cache files of caching materials against an independent Python reader and writer (header,
// length N + 20, an LZ4 block decoder of the published format): folder names, what each loading
// behaviour touches, damaged files, what is rewritten, and an empty index.
#include "Procedural/Tests/ProceduralTestSupport.h"

#include "Files/FileSystem/File.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "GameManagers/AssetCache.h"

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace proceduraltest;

namespace
{
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<QorvaStr> Index(const QorvaStr& folder)
{
    std::vector<QorvaStr> names;
    ReadCacheInfoFile(folder, nullptr, &names);
    return names;
}

class SubstanceCacheTest : public ProceduralSystemTest
{
protected:
    ProceduralMaterial* Cached(const char* name, uint8_t firstHashByte, int behavior = kProceduralLoadGenerateCached)
    {
        ProceduralMaterial* material = Make(name, kProceduralReadable, kProceduralLoadNothing,
                                            {{"diffuse", kDiffuseID, 1, 1, 0}, {"height", kHeightID, 1, 0, 0}});
        material->SetLoadingBehavior(behavior);
        material->GetGenerationData().m_Hash = Hash128();
        material->GetGenerationData().m_Hash.hashData.bytes[0] = firstHashByte;
        material->GetGenerationData().m_Hash.hashData.bytes[1] = 77;
        return material;
    }
    std::vector<uint8_t> Pixels(ProceduralMaterial& material, const char* output)
    {
        ProceduralTexture* texture = material.GetGeneratedTexture(output);
        std::vector<ColorRGBA32> colors(size_t(texture->GetDataWidth()) * texture->GetDataHeight());
        EXPECT_TRUE(texture->GetPixels32(colors.data(), colors.size()));
        std::vector<uint8_t> bytes(colors.size() * 4);
        std::memcpy(bytes.data(), colors.data(), bytes.size());
        return bytes;
    }
};
}  // namespace

TEST_F(SubstanceCacheTest, FolderNamesAreTheHashBytesInDecimal)
{
    ProceduralGenerationData data;
    data.m_Hash.hashData.bytes[0] = 1;
    data.m_Hash.hashData.bytes[1] = 0;
    data.m_Hash.hashData.bytes[2] = 255;
    const QorvaStr folder = data.GetCacheFolderName();
    EXPECT_EQ(GetLastPathNameComponent(std::string_view(folder.c_str())), "10255" + QorvaStr(13, '0'));
    EXPECT_TRUE(IsDirectoryCreated(folder.c_str()));
    data.m_Hash = Hash128();
    EXPECT_EQ(GetLastPathNameComponent(std::string_view(data.GetCacheFolderName().c_str())), QorvaStr(16, '0'));
}

TEST_F(SubstanceCacheTest, GeneratedOutputsAreWrittenAndReadBackInsteadOfComputed)
{
    ProceduralMaterial* material = Cached("cached", 3);
    material->RebuildTexturesImmediately();
    System().WaitForAll();
    EXPECT_NE(material->GetFlags() & kProceduralCacheWritten, 0u);
    const QorvaStr folder = material->GetGenerationData().GetCacheFolderName();
    const QorvaStr diffuseFile = folder + "/" + std::to_string(kDiffuseID).c_str() + ".cache";
    const QorvaStr heightFile = folder + "/" + std::to_string(kHeightID).c_str() + ".cache";
    std::vector<QorvaStr> index = Index(folder);
    ASSERT_EQ(index.size(), 2u);
    std::sort(index.begin(), index.end());
    EXPECT_EQ(index, (std::vector<QorvaStr>{diffuseFile, heightFile}));
    EXPECT_TRUE(material->IsCachedDataAvailable());
    // The Python reader checks each file and decodes its block into the texture's pixels.
    const std::string raw = std::string(folder.c_str()) + "/decoded.raw";
    const std::string header = RunScript("cache_file.py", "read '" + std::string(diffuseFile.c_str()) + "' '" + raw + "'");
    EXPECT_EQ(header, "32 32 0 0 1 " + std::to_string(GetFileLength(diffuseFile.c_str()) - 20) + " 4096\n");
    EXPECT_EQ(ReadBytes(raw), Pixels(*material, "diffuse"));
    const std::string heightHeader = RunScript("cache_file.py", "read '" + std::string(heightFile.c_str()) + "' '" + raw + "'");
    EXPECT_EQ(heightHeader.substr(0, 11), "32 32 0 0 0");  // mip count 0 kept: the full chain of 5460 bytes
    EXPECT_NE(heightHeader.find(" 5460\n"), std::string::npos) << heightHeader;
    std::remove(raw.c_str());

    // A second material of the same hash loads from the files: nothing is computed, nothing saved.
    ProceduralMaterial* second = Cached("second", 3);
    device.ClearCalls();
    second->RebuildTexturesImmediately();
    System().WaitForAll();
    EXPECT_EQ(Pixels(*second, "diffuse"), Pixels(*material, "diffuse"));
    EXPECT_EQ(second->GetFlags() & kProceduralCacheWritten, 0u);
    EXPECT_EQ(device.CallsOf(kGfxOp_UploadTexture2D).size(), 2u);
    // A file the Python writer made is read like the engine's own.
    std::vector<uint8_t> stripes(32 * 32 * 4);
    for (size_t i = 0; i < stripes.size(); ++i)
        stripes[i] = uint8_t(i % 251);
    WriteBytes(raw, stripes);
    RunScript("cache_file.py", "write '" + raw + "' '" + std::string(diffuseFile.c_str()) + "' 32 32 0 0 1");
    std::remove(raw.c_str());
    ProceduralMaterial* third = Cached("third", 3);
    third->RebuildTexturesImmediately();
    System().WaitForAll();
    EXPECT_EQ(Pixels(*third, "diffuse"), stripes);
}

TEST_F(SubstanceCacheTest, DamagedFilesAreDeletedAndRegenerated)
{
    const struct
    {
        const char* name;
        size_t offset;  // a byte changed, or the file grown by one byte when 0
        bool available;
    } cases[] = {{"one byte too long", 0, false}, {"a changed magic byte", 2, false}, {"a chain size that does not fit", 16, true}};
    uint8_t hash = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProceduralMaterial* material = Cached("m", ++hash);
        material->RebuildTexturesImmediately();
        System().WaitForAll();
        const QorvaStr folder = material->GetGenerationData().GetCacheFolderName();
        const QorvaStr file = folder + "/" + std::to_string(kDiffuseID).c_str() + ".cache";
        std::vector<uint8_t> bytes = ReadBytes(file.c_str());
        if (c.offset == 0)
            bytes.push_back(0);
        else
            bytes[c.offset] ^= 0x40;
        WriteBytes(file.c_str(), bytes);
        // The size field is not part of the header check, so availability stays.
        EXPECT_EQ(material->IsCachedDataAvailable(), c.available);
        ProceduralMaterial* again = Cached("again", hash);
        again->RebuildTexturesImmediately();
        System().WaitForAll();
        // The file was deleted and left the index; the output was computed and saved again.
        EXPECT_NE(again->GetFlags() & kProceduralCacheWritten, 0u);
        EXPECT_EQ(Pixels(*again, "diffuse"), Pixels(*material, "diffuse"));
        EXPECT_EQ(Index(folder).size(), 2u);
        EXPECT_TRUE(again->IsCachedDataAvailable());
    }
}

TEST_F(SubstanceCacheTest, WhatEachBehaviourAndStateTouches)
{
    // Behaviour 1 never touches the cache; a no-cache material neither reads nor writes.
    ProceduralMaterial* plain = Cached("plain", 40, kProceduralLoadGenerate);
    plain->RebuildTexturesImmediately();
    ProceduralMaterial* noCache = Cached("nocache", 41);
    noCache->SetProceduralFloat("scale", 5);  // under behaviour 4: no cache from now on
    EXPECT_NE(noCache->GetFlags() & kProceduralNoCache, 0u);
    noCache->RebuildTexturesImmediately();
    System().WaitForAll();
    for (ProceduralMaterial* m : {plain, noCache})
    {
        EXPECT_EQ(m->GetFlags() & kProceduralCacheWritten, 0u);
        EXPECT_TRUE(Index(m->GetGenerationData().GetCacheFolderName()).empty());
        EXPECT_FALSE(m->IsCachedDataAvailable());
    }
    // An existing file is not rewritten while its texture holds a generated upload; otherwise it is.
    ProceduralMaterial* material = Cached("kept", 42);
    material->RebuildTexturesImmediately();
    System().WaitForAll();
    ProceduralGenerationData& data = material->GetGenerationData();
    const QorvaStr folder = data.GetCacheFolderName();
    ProceduralTextureOutputRecord record = data.outputRecords[0];
    std::vector<uint8_t> pixels(32 * 32 * 4, 9);
    SubstanceOutputData output{pixels.data(), 32, 32, 0, 0, 1, 0};
    const std::vector<uint8_t> before = ReadBytes((folder + "/" + std::to_string(kDiffuseID).c_str() + ".cache").c_str());
    for (int state : {3, 4, 0})
    {
        record.uploadState = state;
        QorvaStr path;
        EXPECT_TRUE(data.WriteCacheFile(folder, path, record, output)) << state;
        EXPECT_EQ(ReadBytes(path.c_str()) == before, state != 0) << state;
    }
    // An index that lists nothing makes the data unavailable although the files lie there.
    WriteCacheEntryInfo(folder, {}, 1);
    EXPECT_FALSE(material->IsCachedDataAvailable());
}
