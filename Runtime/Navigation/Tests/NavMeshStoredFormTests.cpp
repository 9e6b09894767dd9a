// The stored forms of NavMeshData, NavMeshSettings and NavMeshAreas: files written by the engine's
// writer pass the independent reader in both byte orders and read back; tile blobs stored in the
// other byte order come out as the machine-order blob, and a blob that cannot be converted logs its
// error once and stays; the area table's defaults, names, costs and index errors.
#include "Navigation/NavMeshAreas.h"
#include "Navigation/NavMeshData.h"
#include "Navigation/NavMeshSettings.h"
#include "Navigation/Tests/NavigationObjectSupport.h"
#include "Serialization/SerializedFileWriter.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace
{
// Builds an asset with something in every list: the given blob and an empty one as tiles, then one
// heightmap, one height mesh and one link. The empty tile takes the same way through the readers
// as the full one. The values are repeated as literals in ExpectSameAsset, so change both
// together. The caller destroys the object.
NavMeshData* StoredAsset(const std::vector<unsigned char>& blob)
{
    NavMeshData* data = MakeNavMeshData({blob, std::vector<unsigned char>()}, DemoBakeSettings());
    HeightmapData map = {{1.0f, 2.0f, 3.0f}, 0};
    data->GetHeightmaps().push_back(map);
    HeightMeshData mesh;
    // A single triangle in the plane y = 0 with corners (0,0,0), (0,0,10) and (10,0,0). The node's
    // box from 0 to 10 and the centre and extent of 5 describe the same area.
    mesh.vertices = {0, 0, 0, 0, 0, 10, 10, 0, 0};
    mesh.indices = {0, 1, 2};
    mesh.nodes.push_back(HeightMeshBVNode{{0, 0, 0}, {10, 0, 10}, 0, 1});
    mesh.boundsCenter[0] = 5, mesh.boundsCenter[1] = 0, mesh.boundsCenter[2] = 5;
    mesh.boundsExtent[0] = 5, mesh.boundsExtent[1] = 0, mesh.boundsExtent[2] = 5;
    data->GetHeightMeshes().push_back(mesh);
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(1, 0, 1);
    link.m_End = Vector3f(9, 0, 9);
    link.m_Radius = 0.25f;
    link.m_LinkType = 3;
    link.m_Area = 2;
    link.m_LinkDirection = 1;
    data->GetOffMeshLinks().push_back(link);
    return data;
}

// Compares `b`, the asset read back, with `a` and partly with the literals of StoredAsset. A
// failed ASSERT leaves only this helper; the calling test goes on.
void ExpectSameAsset(NavMeshData& a, NavMeshData& b)
{
    ASSERT_EQ(a.GetNavMeshTiles().size(), b.GetNavMeshTiles().size());
    for (size_t i = 0; i < a.GetNavMeshTiles().size(); ++i)
        EXPECT_TRUE(a.GetNavMeshTiles()[i].m_MeshData == b.GetNavMeshTiles()[i].m_MeshData) << i;
    // Compared as raw bytes, so a field added to the parameters is covered without being named
    // here.
    EXPECT_EQ(0, std::memcmp(&a.GetNavMeshParams(), &b.GetNavMeshParams(), sizeof(NavMeshParams)));
    ASSERT_EQ(b.GetHeightmaps().size(), 1u);
    EXPECT_EQ(b.GetHeightmaps()[0].position[2], 3.0f);
    ASSERT_EQ(b.GetHeightMeshes().size(), 1u);
    EXPECT_EQ(b.GetHeightMeshes()[0].vertices, a.GetHeightMeshes()[0].vertices);
    EXPECT_EQ(b.GetHeightMeshes()[0].indices, a.GetHeightMeshes()[0].indices);
    EXPECT_EQ(b.GetHeightMeshes()[0].nodes[0].max[2], 10.0f);
    EXPECT_EQ(b.GetHeightMeshes()[0].nodes[0].n, 1u);
    EXPECT_EQ(b.GetHeightMeshes()[0].boundsExtent[2], 5.0f);
    ASSERT_EQ(b.GetOffMeshLinks().size(), 1u);
    EXPECT_EQ(b.GetOffMeshLinks()[0].m_End.z, 9.0f);
    EXPECT_EQ(b.GetOffMeshLinks()[0].m_LinkType, 3);
    EXPECT_EQ(b.GetOffMeshLinks()[0].m_Area, 2);
    EXPECT_EQ(b.GetOffMeshLinks()[0].m_LinkDirection, 1);
}

// Writes the three objects into one file per byte order and lets the reader script judge it, then
// takes the data and the settings through the engine's own readers in memory.
TEST(NavMeshStoredForm, FilesPassTheIndependentReaderInBothByteOrders)
{
    NavMeshData* data = StoredAsset(ReadNavigationTestFile("Fuzz/navmesh_tile/square.bin"));
    data->SetName("demo nav");
    NavMeshSettings* settings = NewObject<NavMeshSettings>();
    settings->SetNavMeshData(data);
    NavMeshAreas* areas = NewObject<NavMeshAreas>();
    // Fills the table with its defaults, so that the file holds a real list of areas.
    areas->Reset();
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        SerializedFileWriteOptions options;
        options.bigEndian = bigEndian;
        SerializedFileWriter writer(options);
        writer.AddObject(1, kClassIDNavMeshData, *data);
        writer.AddObject(2, kClassIDNavMeshSettings, *settings);
        writer.AddObject(16, kClassIDNavMeshAreas, *areas);
        // The process id and the byte order in the name keep parallel runs and the two passes
        // apart.
        const std::filesystem::path path =
            std::filesystem::path(testing::TempDir()) / ("qorva_nav_" + std::to_string(getpid()) + (bigEndian ? "_be" : "_le") + ".assets");
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
        // The script's output is kept and the file removed before anything is checked, so a
        // failing expectation leaves no file behind.
        const std::string output = RunNavigationScript(QORVA_SERIALIZED_FILE_READER, path.string());
        std::filesystem::remove(path);
        for (const char* expected : {"class 238 script -1", "class 196 script -1", "class 126 script -1", " ok"})
            EXPECT_NE(std::string::npos, output.find(expected)) << expected << "\n" << output;
        // Needed beside the search for the expected pieces, since those can all be present while
        // another part of the output reports a difference.
        EXPECT_EQ(std::string::npos, output.find("MISMATCH")) << output;
    }
    // The streamed bytes and the type-tree reader give the same asset back.
    NavMeshData* copy = NewObject<NavMeshData>();
    const dynamic_array<uint8_t> bytes = WriteStreamed<false>(*data);
    // The reader must consume exactly what the writer produced; a field missing on one side shows
    // here even if the compared values happen to agree.
    EXPECT_EQ(ReadStreamed<false>(*copy, bytes), bytes.size());
    ExpectSameAsset(*data, *copy);
    EXPECT_STREQ(copy->GetName(), "demo nav");
    NavMeshData* safe = NewObject<NavMeshData>();
    // The first argument supplies the type tree that describes the bytes, and the last one is the
    // object filled through it.
    ReadThroughTree(*data, bytes, false, *safe);
    ExpectSameAsset(*data, *safe);
    NavMeshSettings* settingsCopy = NewObject<NavMeshSettings>();
    const dynamic_array<uint8_t> settingsBytes = WriteStreamed<false>(*settings);
    ReadStreamed<false>(*settingsCopy, settingsBytes);
    // The reference is compared by instance id, so `data` has to be alive until here.
    EXPECT_EQ(settingsCopy->GetNavMeshData().GetInstanceID(), data->GetInstanceID());
    for (Object* o : std::initializer_list<Object*>{data, settings, areas, copy, safe, settingsCopy})
        DestroySingleObject(o);
}

// Field names and types are part of the stored form: a renamed member would no longer be found in
// existing data by the type-tree reader.
TEST(NavMeshStoredForm, TheTypeTreesNameTheStoredFields)
{
    NavMeshData* data = StoredAsset(ReadNavigationTestFile("Fuzz/navmesh_tile/square.bin"));
    TypeTree tree;
    GenerateTypeTreeOf(*data, tree, 0);
    // A dot in a path steps into a nested structure, so "m_NavMeshParams.cellSize" is the field
    // inside the parameters.
    const char* const paths[][2] = {{"m_NavMeshTiles", "vector"},
                                    {"m_NavMeshParams", "NavMeshParams"},
                                    {"m_NavMeshParams.cellSize", "float"},
                                    {"m_Heightmaps", "vector"},
                                    {"m_HeightMeshes", "vector"},
                                    {"m_OffMeshLinks", "vector"}};
    for (const auto& p : paths)
    {
        const TypeTreeIterator node = tree.Root().FindChildByPath(p[0]);
        // Stops before the type of a node that was not found is read.
        ASSERT_FALSE(node.IsNull()) << p[0];
        EXPECT_STREQ(node.Type(), p[1]) << p[0];
    }
    NavMeshAreas* areas = NewObject<NavMeshAreas>();
    TypeTree areaTree;
    GenerateTypeTreeOf(*areas, areaTree, 0);
    EXPECT_EQ(areaTree.Root().GetNode()->m_Version, 2);
    const TypeTreeIterator list = areaTree.Root().FindChildByPath("areas");
    ASSERT_FALSE(list.IsNull());
    // Only this one bit is tested; other meta flags may be set as well.
    EXPECT_EQ(list.GetNode()->m_MetaFlag & 2048, 2048);
    NavMeshSettings* settings = NewObject<NavMeshSettings>();
    TypeTree settingsTree;
    GenerateTypeTreeOf(*settings, settingsTree, 0);
    EXPECT_EQ(settingsTree.Root().GetNode()->m_Version, 2);
    EXPECT_STREQ(settingsTree.Root().FindChildByPath("m_NavMeshData").Type(), "PPtr<NavMeshData>");
    for (Object* o : std::initializer_list<Object*>{data, areas, settings})
        DestroySingleObject(o);
}

// A blob of the other byte order is swapped by the byte-swapping reader and by the type-tree
// reader over swapped data; the result equals the machine-order blob, without a message.
TEST(NavMeshStoredForm, OtherByteOrderGivesTheSameBlobs)
{
    const std::vector<unsigned char> native = ReadNavigationTestFile("Fuzz/navmesh_tile/square.bin");
    const std::vector<unsigned char> other = ReadNavigationTestFile("Fuzz/navmesh_tile/square_swapped.bin");
    ASSERT_EQ(native.size(), other.size());
    // With two equal files the checks below would pass without any conversion taking place.
    ASSERT_NE(native, other);
    // Holds the swapped blob in memory as it is; `expected` holds the machine-order blob that the
    // reads have to arrive at.
    NavMeshData* stored = StoredAsset(other);
    NavMeshData* expected = StoredAsset(native);
    NavigationLog log;
    // The fields are written in the other byte order, and the blob, already in that order, goes
    // along as plain bytes. Together they look like data saved on a machine of the other byte
    // order.
    const dynamic_array<uint8_t> bytes = WriteStreamed<true>(*stored);
    NavMeshData* streamed = NewObject<NavMeshData>();
    EXPECT_EQ(ReadStreamed<true>(*streamed, bytes), bytes.size());
    ExpectSameAsset(*expected, *streamed);
    NavMeshData* safe = NewObject<NavMeshData>();
    ReadThroughTree(*stored, bytes, true, *safe);
    ExpectSameAsset(*expected, *safe);
    // A machine-order read swaps nothing.
    NavMeshData* plain = NewObject<NavMeshData>();
    ReadStreamed<false>(*plain, WriteStreamed<false>(*stored));
    // The bytes are copied into a std::vector because the tile keeps them in another container
    // type.
    EXPECT_EQ(std::vector<unsigned char>(plain->GetNavMeshTiles()[0].m_MeshData.begin(), plain->GetNavMeshTiles()[0].m_MeshData.end()), other);
    // Covers all three reads, including their empty second tile, which must not cause a message
    // either.
    EXPECT_TRUE(log.Lines().empty());
    for (Object* o : std::initializer_list<Object*>{stored, expected, streamed, safe, plain})
        DestroySingleObject(o);
}

// Each case stores a single tile, so one failed conversion must give exactly one line in the log.
TEST(NavMeshStoredForm, BlobsThatCannotBeSwappedLogOnceAndStay)
{
    std::vector<unsigned char> longer = ReadNavigationTestFile("Fuzz/navmesh_tile/square_swapped.bin");
    // Four extra bytes leave the header intact but make the size differ from the one it describes,
    // so the header step passes and the data step refuses.
    longer.insert(longer.end(), 4, 0);
    // All bytes are equal, so each 4-byte word reads 0x5A5A5A5A in either byte order and swapping
    // cannot turn it into a valid header.
    const std::vector<unsigned char> garbage(96, 0x5A);
    // The two messages differ, which shows at which step the conversion stopped.
    struct Case
    {
        const char* what;
        std::vector<unsigned char> blob;
        const char* message;
    } cases[] = {{"size unlike the header's", longer, "!dtNavMeshDataSwapEndian (&data[0], data.size ())"},
                 {"no header", garbage, "!dtNavMeshHeaderSwapEndian (&data[0])"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NavMeshData* stored = MakeNavMeshData({c.blob}, DemoBakeSettings());
        NavMeshData* read = NewObject<NavMeshData>();
        // Created anew for each case, so that the counts start at zero.
        NavigationLog log;
        ReadStreamed<true>(*read, WriteStreamed<true>(*stored));
        EXPECT_EQ(log.Count(c.message), 1);
        // Together with the count above: the expected message appears once and nothing else is
        // logged.
        EXPECT_EQ(log.Lines().size(), 1u);
        ASSERT_EQ(read->GetNavMeshTiles().size(), 1u);
        // The tile keeps its length; its bytes are not compared.
        EXPECT_EQ(read->GetNavMeshTiles()[0].m_MeshData.size(), c.blob.size());
        DestroySingleObject(stored);
        DestroySingleObject(read);
    }
}

TEST(NavMeshAreasTable, DefaultsNamesAndCosts)
{
    NavMeshAreas* areas = NewObject<NavMeshAreas>();
    areas->Reset();
    NavigationLog log;
    // Names match exactly: "walkable" in lower case and "Jump " with a trailing space both give
    // -1, and an unknown name logs nothing.
    const std::pair<const char*, int> names[] = {{"Walkable", 0}, {"Not Walkable", 1}, {"Jump", 2}, {"walkable", -1}, {"", 3}, {"Jump ", -1}};
    for (const auto& n : names)
        EXPECT_EQ(areas->GetAreaFromName(n.first), n.second) << n.first;
    EXPECT_TRUE(log.Lines().empty());
    // The old name still finds area 0 but logs a message, so this comes after the check for an
    // empty log.
    EXPECT_EQ(areas->GetAreaFromName("Default"), 0);
    EXPECT_EQ(log.Count("The area name 'Default' is obsolete, please use 'Walkable' instead."), 1);
    // Of the areas looked at, only 2 (Jump) has a default cost other than 1.
    const std::pair<int, float> costs[] = {{0, 1.0f}, {1, 1.0f}, {2, 2.0f}, {31, 1.0f}};
    for (const auto& c : costs)
        EXPECT_EQ(areas->GetAreaCost(c.first), c.second) << c.first;
    areas->SetAreaCost(5, 0.5f);
    EXPECT_EQ(areas->GetAreaCost(5), 0.5f);
    areas->SetAreaCost(6, -3.0f);  // no bounds
    EXPECT_EQ(areas->GetAreaCost(6), -3.0f);
    // The message about "Default" is already in the log, so the new lines are counted from here.
    const size_t before = log.Lines().size();
    // The values just outside both ends, 0 and 31, and one far away. Setting and getting each log
    // an error, which gives 3 x 2 = 6 lines, and the getter returns 0.
    for (int bad : {-1, 32, 1000})
    {
        areas->SetAreaCost(bad, 9.0f);
        EXPECT_EQ(areas->GetAreaCost(bad), 0.0f);
    }
    EXPECT_EQ(log.Count("Index out of bounds"), 6);
    EXPECT_EQ(log.Lines().size(), before + 6);
    // The refused cost must not have landed in any entry, as it would if a bad index were clamped
    // or wrapped.
    for (int i = 0; i < 32; ++i)
        EXPECT_NE(areas->GetAreaCost(i), 9.0f) << i;
    DestroySingleObject(areas);
}

// A stored form with its own list of areas, as older or hand-made data holds it.
struct StoredAreas
{
    std::vector<NavMeshAreaData> areas;
    // The same type name, version and field name as the real table, so the type-tree reader takes
    // this for a stored NavMeshAreas.
    static const char* GetTypeString() { return "NavMeshAreas"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(areas, "areas", static_cast<TransferMetaFlags>(2048));
    }
};

// Data under the table's type name that lacks the "areas" field altogether.
struct NoAreas
{
    int other = 5;
    static const char* GetTypeString() { return "NavMeshAreas"; }
    template<class T>
    void Transfer(T& transfer) { transfer.Transfer(other, "other"); }
};

// Starts with full tables in both byte orders, then reads three hand-made forms one after another
// into the same `copy`. The order matters: each step expects what the one before it left there.
TEST(NavMeshAreasTable, StoredTablesRoundTripAndShortListsReplaceTheirOwnEntries)
{
    NavMeshAreas* areas = NewObject<NavMeshAreas>();
    areas->Reset();
    // A cost that differs from the default, so a read that merely left defaults in place would
    // fail.
    areas->SetAreaCost(7, 4.5f);
    NavMeshAreas* copy = NewObject<NavMeshAreas>();
    copy->Reset();
    for (bool swap : {false, true})
    {
        // The byte order is a template argument, so the loop variable has to choose between two
        // instantiations.
        const dynamic_array<uint8_t> bytes = swap ? WriteStreamed<true>(*areas) : WriteStreamed<false>(*areas);
        NavMeshAreas* read = NewObject<NavMeshAreas>();
        EXPECT_EQ(swap ? ReadStreamed<true>(*read, bytes) : ReadStreamed<false>(*read, bytes), bytes.size());
        for (int i = 0; i < 32; ++i)
        {
            EXPECT_EQ(read->GetArea(i).name, areas->GetArea(i).name) << i;
            EXPECT_EQ(read->GetAreaCost(i), areas->GetAreaCost(i)) << i;
        }
        DestroySingleObject(read);
    }
    // 32 entries of (length, bytes padded to 4, cost) after the count.
    const dynamic_array<uint8_t> bytes = WriteStreamed<false>(*areas);
    // The bytes were written in machine order, so the leading count can be copied out directly.
    int32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 32);

    StoredAreas shortList;
    shortList.areas.resize(3);
    shortList.areas[0].name = "Default";
    shortList.areas[1].name = "Water";
    shortList.areas[1].cost = 3.0f;
    // No cost is set for this entry, so it carries the default of NavMeshAreaData. Area 2 of
    // `copy` costs 2 before the read, and the 1 expected below shows that the stored cost replaced
    // it.
    shortList.areas[2].name = "Mud";
    const dynamic_array<uint8_t> shortBytes = WriteStreamed<false>(shortList);
    ReadThroughTree(shortList, shortBytes, false, *copy);
    // "Default" stored for area 0 is turned into "Walkable" on reading.
    EXPECT_EQ(copy->GetArea(0).name, "Walkable");
    EXPECT_EQ(copy->GetAreaFromName("Water"), 1);
    EXPECT_EQ(copy->GetAreaCost(1), 3.0f);
    EXPECT_EQ(copy->GetArea(2).name, "Mud");
    EXPECT_EQ(copy->GetAreaCost(2), 1.0f);
    // The 4.5 was set on `areas` only; `copy` still has the cost from its Reset.
    EXPECT_EQ(copy->GetAreaCost(7), 1.0f);  // beyond the stored list: as it was
    // Data without the field leaves the table alone.
    NoAreas none;
    ReadThroughTree(none, WriteStreamed<false>(none), false, *copy);
    // "Water" came from the previous read and must survive this one.
    EXPECT_EQ(copy->GetAreaFromName("Water"), 1);
    // A name "Default" elsewhere than area 0 is a real name.
    StoredAreas named;
    named.areas.resize(2);
    named.areas[0].name = "Walkable";
    named.areas[1].name = "Default";
    ReadThroughTree(named, WriteStreamed<false>(named), false, *copy);
    NavigationLog log;
    // An area that really has this name is found before the old meaning of "Default" applies, so
    // the result is 1 instead of 0 and no message is logged.
    EXPECT_EQ(copy->GetAreaFromName("Default"), 1);
    EXPECT_TRUE(log.Lines().empty());
    DestroySingleObject(areas);
    DestroySingleObject(copy);
}
}  // namespace
