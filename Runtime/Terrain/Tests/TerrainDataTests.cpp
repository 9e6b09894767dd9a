// The terrain asset's stored form against an independent Python writer (Tests/Data/
// terrain_data_writer.py): the name with its padding, the splat part in its field order with the
// alignment after its two flags, the detail part with the tree records inside it, and the height
// part with the padding after an odd number of samples, read by every reader (streamed and
// type-tree-checked, both byte orders, version-1 detail records) and visited by the reference
// remapping in the layout's order; and the user list.
#include "Terrain/TerrainData.h"
#include "Terrain/Tests/TerrainTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/RemapPPtrTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "Terrain/Terrain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace terraintest;

namespace
{
dynamic_array<uint8_t> LoadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(read.begin(), read.end());
    return bytes;
}

TEST(TerrainData, StoredFormEqualsTheIndependentWriter)
{
    const std::string base = std::string(testing::TempDir()) + "/qorva_terrain_data_" + std::to_string(getpid());
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_TERRAIN_TEST_DATA + "/terrain_data_writer.py " + base +
                                ".record " + base + ".detail " + base + ".heights";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const dynamic_array<uint8_t> record = LoadBytes(base + ".record");
    const dynamic_array<uint8_t> detail = LoadBytes(base + ".detail");
    const dynamic_array<uint8_t> heights = LoadBytes(base + ".heights");
    for (const char* suffix : {".record", ".detail", ".heights"})
        std::remove((base + suffix).c_str());
    ASSERT_GT(record.size(), detail.size() + heights.size());

    TerrainData* data = NewObject<TerrainData>();
    data->SetName("Hills");
    SplatDatabase& splats = data->GetSplatDatabase();
    SplatPrototype first, second;
    first.texture = PPtr<Texture2D>::FromInstanceID(31);
    first.tileSize = Vector2f(8, 8);
    second.texture = PPtr<Texture2D>::FromInstanceID(32);
    second.normalMap = PPtr<Texture2D>::FromInstanceID(33);
    second.tileSize = Vector2f(4, 6);
    second.tileOffset = Vector2f(1, 2);
    second.specularMetallic = Vector4f(0.5f, 0.25f, 0.125f, 0.75f);
    second.smoothness = 0.5f;
    splats.GetSplatPrototypes().assign({first, second});
    splats.GetAlphaTextures().assign({PPtr<Texture2D>::FromInstanceID(41)});
    // The resolutions and flags come from the record's own reading below; the inner parts from
    // their own records, read by their own readers.
    Read(data->GetDetailDatabase(), detail);
    Read(data->GetHeightmap(), heights);
    EXPECT_EQ(data->GetTreeDatabase().GetInstances().size(), 2u) << "the trees live in the asset's tree part";

    TerrainData* loaded = NewObject<TerrainData>();
    Read(*loaded, record);
    EXPECT_STREQ(loaded->GetName(), "Hills");
    EXPECT_EQ(loaded->GetSplatDatabase().GetAlphamapResolution(), 256);
    EXPECT_EQ(loaded->GetSplatDatabase().GetBaseMapResolution(), 128);
    ASSERT_EQ(loaded->GetSplatDatabase().GetSplatPrototypes().size(), 2u);
    EXPECT_EQ(loaded->GetSplatDatabase().GetSplatPrototypes()[1].normalMap.GetInstanceID(), 33);
    EXPECT_EQ(loaded->GetTreeDatabase().GetTreePrototypes().size(), 1u);
    EXPECT_EQ(loaded->GetHeightmap().GetWidth(), 33);
    EXPECT_EQ(loaded->GetHeightmap().GetThickness(), 2.5f);
    const dynamic_array<uint8_t> again = Write(*loaded);
    ASSERT_EQ(again.size(), record.size());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), record.begin()));

    // Built natively (the splat flags at their defaults but the second, which the record clears).
    const dynamic_array<uint8_t> built = Write(*data);
    ASSERT_EQ(built.size(), record.size());
    size_t differing = 0, at = 0;
    for (size_t i = 0; i < built.size(); ++i)
        if (built[i] != record[i])
            ++differing, at = i;
    // Only the alphamap and base-map resolutions (512, 512 by default) and the smoothness flag differ.
    EXPECT_LE(differing, 5u) << "last difference at " << at;
    DestroySingleObject(loaded);
    DestroySingleObject(data);
}

// The writer's record in both byte orders, and again with the second detail layer naming the
// prefab (instead of 55, no object) with the mesh flag 0 stored (instead of 1).
struct WriterRecords
{
    dynamic_array<uint8_t> little, big, prefabLittle, prefabBig;
};
WriterRecords WriteRecords(int prefab)
{
    const std::string base = std::string(testing::TempDir()) + "/qorva_terrain_data_readers_" + std::to_string(getpid());
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_TERRAIN_TEST_DATA + "/terrain_data_writer.py --variants " + base +
                                " " + std::to_string(prefab);
    EXPECT_EQ(std::system(command.c_str()), 0);
    WriterRecords records{LoadBytes(base + ".le"), LoadBytes(base + ".be"), LoadBytes(base + "-prefab.le"), LoadBytes(base + "-prefab.be")};
    for (const char* suffix : {".le", ".be", "-prefab.le", "-prefab.be"})
        std::remove((base + suffix).c_str());
    return records;
}

// Reads an asset with the streamed reader (no tree) or the type-tree-checked reader.
void ReadAsset(TerrainData& data, const dynamic_array<uint8_t>& bytes, bool bigEndian, const TypeTree* tree)
{
    MemoryStreamReader provider(bytes);
    if (tree != nullptr)
    {
        SafeBinaryRead safe;
        safe.Init(tree->Root(), 0, bytes.size(), bigEndian ? uint32_t(kTransferSwapBytes) : 0u, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
        data.VirtualRedirectTransfer(safe);
        EXPECT_EQ(safe.GetCachedReader().EndRead(), bytes.size());
    }
    else if (bigEndian)
    {
        StreamedBinaryRead<true> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        data.VirtualRedirectTransfer(reader);
        EXPECT_EQ(reader.GetCachedReader().EndRead(), bytes.size());
    }
    else
    {
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        data.VirtualRedirectTransfer(reader);
        EXPECT_EQ(reader.GetCachedReader().EndRead(), bytes.size());
    }
}

// The nodes of the tree whose type is the given one.
std::vector<size_t> NodesOfType(const TypeTree& tree, const char* type)
{
    std::vector<size_t> found;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        if (std::strcmp(TypeTreeIterator(&tree, i).Type(), type) == 0)
            found.push_back(i);
    return found;
}

// Records every reference the remapping visits and moves it by 1000.
struct RecordingRemap : GenerateIDFunctor
{
    std::vector<int> ids;
    std::vector<uint32_t> flags;
    int GenerateInstanceID(int oldInstanceID, TransferMetaFlags metaFlags) override
    {
        if (oldInstanceID == 0)
            return 0;
        ids.push_back(oldInstanceID);
        flags.push_back(uint32_t(metaFlags));
        return oldInstanceID + 1000;
    }
};

TEST(TerrainData, EveryReaderReadsTheIndependentBytesAndOldDetailRecordsAreConverted)
{
    GameObject* prefab = NewObject<GameObject>();
    const WriterRecords records = WriteRecords(prefab->GetInstanceID());
    const dynamic_array<uint8_t>&little = records.little, &big = records.big;
    ASSERT_EQ(little.size(), big.size());
    ASSERT_GT(little.size(), 1000u);

    // The type tree: the record types and their versions.
    TerrainData* fresh = NewObject<TerrainData>();
    TypeTree tree;
    GenerateTypeTree(*fresh, tree, 0);
    DestroySingleObject(fresh);
    EXPECT_STREQ(tree.Root().Type(), "TerrainData");
    EXPECT_EQ(tree.Root().GetNode()->m_Version, 1);
    const struct
    {
        const char* type;
        int16_t version;
        size_t count;
    } recordTypes[] = {{"SplatDatabase", 1, 1}, {"SplatPrototype", 1, 1}, {"DetailDatabase", 2, 1}, {"DetailPatch", 1, 1},
                   {"DetailPrototype", 2, 1}, {"Heightmap", 1, 1}};
    for (const auto& r : recordTypes)
    {
        const std::vector<size_t> nodes = NodesOfType(tree, r.type);
        ASSERT_EQ(nodes.size(), r.count) << r.type;
        EXPECT_EQ(tree.GetNode(nodes[0]).m_Version, r.version) << r.type;
    }
    EXPECT_FALSE(tree.Root().FindChildByPath("m_DetailDatabase.WavingGrassTint").IsNull());

    // Every reader, both byte orders: the same asset, whose native bytes are the writer's.
    for (bool typeTree : {false, true})
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(typeTree ? "type-tree reader" : "streamed reader") + (bigEndian ? ", big-endian" : ", little-endian"));
            TerrainData* loaded = NewObject<TerrainData>();
            ReadAsset(*loaded, bigEndian ? big : little, bigEndian, typeTree ? &tree : nullptr);
            const dynamic_array<uint8_t> again = Write(*loaded);
            ASSERT_EQ(again.size(), little.size());
            EXPECT_TRUE(std::equal(again.begin(), again.end(), little.begin()));
            EXPECT_FALSE(loaded->GetTreeDatabase().GetUpgradeFlag());
            DestroySingleObject(loaded);
        }

    // Version-1 detail records (type-tree reader only): the mesh flag follows whether the layer's
    // prefab exists, whatever was stored; the tree part is marked for the scaled-prototype upgrade.
    TypeTree old = tree;
    for (const char* type : {"DetailDatabase", "DetailPrototype"})
        for (size_t node : NodesOfType(old, type))
            old.GetNode(node).m_Version = 1;
    const struct
    {
        const char* what;
        int prefab, stored;
        const TypeTree* tree;
        int expected;
        bool upgrade;
    } cases[] = {
        {"version 1, prefab missing, flag 1 stored", 55, 1, &old, 0, true},
        {"version 1, prefab there, flag 0 stored", prefab->GetInstanceID(), 0, &old, 1, true},
        {"version 2, prefab there, flag 0 stored", prefab->GetInstanceID(), 0, &tree, 0, false},
        {"version 2, prefab missing, flag 1 stored", 55, 1, &tree, 1, false},
    };
    for (const auto& c : cases)
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? ", big-endian" : ", little-endian"));
            TerrainData* loaded = NewObject<TerrainData>();
            const bool named = c.prefab != 55;
            ReadAsset(*loaded, named ? (bigEndian ? records.prefabBig : records.prefabLittle) : (bigEndian ? big : little), bigEndian, c.tree);
            const auto& layers = loaded->GetDetailDatabase().GetDetailPrototypes();
            ASSERT_EQ(layers.size(), 3u);
            EXPECT_EQ(layers[1].usePrototypeMesh, c.expected);
            EXPECT_EQ(layers[0].usePrototypeMesh, 0) << "no prefab";
            EXPECT_EQ(layers[1].prototype, c.prefab);
            EXPECT_EQ(loaded->GetTreeDatabase().GetUpgradeFlag(), c.upgrade);
            DestroySingleObject(loaded);
        }
    DestroySingleObject(prefab);

    // The reference remapping: the layers' textures and normal maps, the weight maps, the detail
    // layers' prefabs and textures, the tree prototypes, the preloaded atlas textures, each under
    // meta flag 1, and written back.
    TerrainData* loaded = NewObject<TerrainData>();
    ReadAsset(*loaded, little, false, nullptr);
    RecordingRemap functor;
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    loaded->VirtualRedirectTransfer(remap);
    EXPECT_EQ(functor.ids, (std::vector<int>{31, 32, 33, 41, 77, 55, 78, 99, 77, 78}));
    for (uint32_t flag : functor.flags)
        EXPECT_EQ(flag & 1u, 1u);
    EXPECT_EQ(loaded->GetSplatDatabase().GetSplatPrototypes()[1].normalMap.GetInstanceID(), 1033);
    EXPECT_EQ(loaded->GetDetailDatabase().GetDetailPrototypes()[1].prototype, 1055);
    EXPECT_EQ(loaded->GetTreeDatabase().GetTreePrototypes()[0].prefab.GetInstanceID(), 1099);
    DestroySingleObject(loaded);
}

TEST(TerrainData, UsersStaySortedAndUnique)
{
    TerrainData* data = NewObject<TerrainData>();
    GameObject* a = NewObject<GameObject>();
    GameObject* b = NewObject<GameObject>();
    data->AddUser(b);
    data->AddUser(a);
    data->AddUser(b);
    ASSERT_EQ(data->GetUsers().size(), 2u);
    EXPECT_LT(data->GetUsers()[0], data->GetUsers()[1]);
    EXPECT_TRUE(data->HasUser(a));
    data->RemoveUser(a);
    data->RemoveUser(a);
    EXPECT_FALSE(data->HasUser(a));
    EXPECT_TRUE(data->HasUser(b));
    EXPECT_FALSE(data->HasUser(nullptr));
    DestroySingleObject(a);
    DestroySingleObject(b);
    DestroySingleObject(data);
}
// Heights sampled through the component: inside the terrain the interpolated height; a terrain of
// size 0 across answers the height at the clamped place (never a NaN): the far corner for points
// beyond its origin, the origin's sample for the origin itself.
TEST(Terrain, SampleHeightClampsAndSurvivesAZeroSize)
{
    TerrainData* data = NewObject<TerrainData>();
    Heightmap& heights = data->GetHeightmap();
    heights.SetResolution(33);
    std::vector<float> values(33 * 33);
    for (int z = 0; z < 33; ++z)
        for (int x = 0; x < 33; ++x)
            values[size_t(z) * 33 + x] = 0.25f + 0.5f * float(x + z) / 64.0f;
    heights.SetHeights(0, 0, 33, 33, values.data(), false);
    GameObject* object = NewObject<GameObject>();
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*object, transform);
    transform->SetLocalPosition(Vector3f(10, 0, 20));
    Terrain* terrain = NewObject<Terrain>();
    terrain->Reset();
    GameObject::AddComponentInternal(*object, terrain);
    terrain->SetTerrainData(data->GetInstanceID());

    struct Case
    {
        const char* name;
        Vector3f size, point;
        float expected;
    };
    heights.SetSize(Vector3f(64, 8, 64));
    const Case cases[] = {
        {"inside", Vector3f(64, 8, 64), Vector3f(10 + 32, 0, 20 + 32), heights.GetInterpolatedHeight(0.5f, 0.5f)},
        {"beyond the far corner", Vector3f(64, 8, 64), Vector3f(500, 0, 500), heights.GetHeight(32, 32)},
        {"size 0, beyond the origin", Vector3f(0, 8, 0), Vector3f(11, 0, 21), 0.0f},
        {"size 0, at the origin", Vector3f(0, 8, 0), Vector3f(10, 0, 20), 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        heights.SetSize(c.size);
        const float expected = c.size.x == 0.0f ? (c.point.x > 10 ? heights.GetHeight(32, 32) : heights.GetHeight(0, 0)) : c.expected;
        const float got = terrain->SampleHeight(c.point);
        EXPECT_TRUE(std::isfinite(got));
        EXPECT_FLOAT_EQ(got, expected);
    }
    DestroySingleObject(object);
    DestroySingleObject(data);
}
}  // namespace

// At engine unload every terrain data still alive after the first pass goes, also one marked to
// survive scene unloads.
TEST(TerrainData, RemainingTerrainDataIsDeletedAtUnload)
{
    TerrainData* kept = NewObject<TerrainData>();
    kept->SetHideFlags(4);  // "don't unload"
    TerrainData* plain = NewObject<TerrainData>();
    const int ids[2] = {kept->GetInstanceID(), plain->GetInstanceID()};
    DeleteRemainingTerrainData();
    for (int id : ids)
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << id;
}

// Every live user game object hears "OnTerrainChanged" with the flags (a tree instance change as 2);
// a user whose game object is gone is skipped.
TEST(TerrainData, UsersHearTheTerrainChangedMessage)
{
    TerrainData* data = NewObject<TerrainData>();
    GameObject* user = NewObject<GameObject>();
    GameObject::AddComponentInternal(*user, NewObject<Transform>());
    TerrainChangeLog& log = AddTerrainChangeRecorder(*user);
    GameObject* gone = NewObject<GameObject>();
    data->AddUser(gone);
    data->AddUser(user);
    DestroySingleObject(gone);
    data->NotifyUsers(kTerrainDelayedHeightmapUpdate);
    data->NotifyUsersTreeChanged(7);
    data->NotifyUsers(static_cast<TerrainChangedFlags>(kTerrainHeightmap | kTerrainTreeInstances));
    EXPECT_EQ(log.flags, (std::vector<int>{int(kTerrainDelayedHeightmapUpdate), 2, 3}));
    DestroySingleObject(data);
    DestroyObjectHighLevel(user);
}
