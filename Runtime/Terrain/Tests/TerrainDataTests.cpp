// The terrain asset's stored form against an independent Python writer (Tests/Data/
// terrain_data_writer.py): the name with its padding, the splat part in its field order with the
// alignment after its two flags, the detail part with the tree records inside it, and the height
// part with the padding after an odd number of samples; and the user list.
#include "Terrain/TerrainData.h"
#include "Terrain/Tests/TerrainTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Terrain/Terrain.h"

#include <gtest/gtest.h>

#include <cstdio>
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
