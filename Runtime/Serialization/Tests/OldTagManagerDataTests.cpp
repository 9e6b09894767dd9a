// Tag manager data of the first version, whose layer names are 32 fields of their own, read by the
// tolerant reader through the stored type tree as a loaded file is.
#include "Objects/Misc/TagManager.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace oldtagdata
{
// The first version's layout: the tag list, then one string field per layer (those missing from
// `layers` are not stored at all), then the sorting layers.
struct VersionOneTagData
{
    static const char* GetTypeString() { return "TagManager"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }

    std::vector<QorvaStr> tags;
    std::map<int, QorvaStr> layers;
    std::vector<SortingLayerEntry> sortingLayers;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(tags, "tags");
        for (auto& [layer, name] : layers)
        {
            char field[32];
            std::snprintf(field, sizeof(field), layer < 8 ? "Builtin Layer %d" : "User Layer %d", layer);
            transfer.Transfer(name, field);
        }
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
};

void ReadInto(VersionOneTagData& stored, TagManager& manager)
{
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTreeOf(stored, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter writerProvider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&writerProvider);
    writer.TransferRoot(stored);
    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());

    MemoryStreamReader readerProvider(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), kTransferFileData, kMemTempAlloc).BeginRead(&readerProvider, 0, bytes.size());
    manager.Reset();
    manager.VirtualRedirectTransfer(reader);
    EXPECT_EQ(reader.GetCachedReader().EndRead(), bytes.size());
}
} // namespace oldtagdata

TEST(OldTagManagerData, VersionOneLayerFieldsNameTheUserLayers)
{
    using namespace oldtagdata;
    RegisterBuiltinSafeBinaryReadConverters();
    VersionOneTagData stored;
    stored.tags = {"Enemy", "", "Pickup"};
    for (int layer = 0; layer < 32; ++layer)
        if (layer != 20)
            stored.layers[layer] = "";
    stored.layers[0] = "Renamed";  // built-in layers keep their own names
    stored.layers[4] = "Sea";
    stored.layers[8] = "Terrain";
    stored.layers[12] = "Enemies";
    stored.layers[31] = "Last";
    SortingLayerEntry front;
    front.name = "Front";
    front.uniqueID = 7;
    stored.sortingLayers = {front};

    TagManager* manager = static_cast<TagManager*>(Object::Produce(kClassIDTagManager, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(manager, nullptr);
    oldtagdata::ReadInto(stored, *manager);

    EXPECT_EQ(manager->LayerToString(0), "Default");
    EXPECT_EQ(manager->LayerToString(4), "Water");
    EXPECT_EQ(manager->StringToLayer("Renamed"), -1);
    EXPECT_EQ(manager->LayerToString(8), "Terrain");
    EXPECT_EQ(manager->StringToLayer("Terrain"), 8);
    EXPECT_EQ(manager->LayerToString(12), "Enemies");
    EXPECT_EQ(manager->StringToLayer("Enemies"), 12);
    EXPECT_EQ(manager->LayerToString(31), "Last");
    EXPECT_EQ(manager->StringToLayer("Last"), 31);
    // The lowest unnamed user layer read answers for the empty name; layer 20 had no field.
    EXPECT_EQ(manager->StringToLayer(""), 9);
    EXPECT_EQ(manager->LayerToString(20), "");
    // Tags and sorting layers are read as in the current version.
    EXPECT_EQ(manager->StringToTag("Enemy"), 20000u);
    EXPECT_EQ(manager->StringToTag("Pickup"), 20001u);
    ASSERT_EQ(manager->GetSortingLayerCount(), 2);
    EXPECT_EQ(manager->SortingLayerNameToID("Front"), 7);
    EXPECT_EQ(manager->SortingLayerIDToValue(7), 1);
    DestroySingleObject(manager);
}

// Current data keeps its one list of layer names.
TEST(OldTagManagerData, VersionTwoDataIsReadFromItsLayerList)
{
    RegisterBuiltinSafeBinaryReadConverters();
    TagManager* source = static_cast<TagManager*>(Object::Produce(kClassIDTagManager, 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    source->RegisterLayer(9, "Props");
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTreeOf(*source, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter writerProvider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&writerProvider);
    source->VirtualRedirectTransfer(writer);
    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());

    TagManager* target = static_cast<TagManager*>(Object::Produce(kClassIDTagManager, 0, kMemBaseObject, kCreateObjectDefault));
    MemoryStreamReader readerProvider(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), kTransferFileData, kMemTempAlloc).BeginRead(&readerProvider, 0, bytes.size());
    target->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().EndRead();
    EXPECT_EQ(target->StringToLayer("Props"), 9);
    EXPECT_EQ(target->LayerToString(9), "Props");
    DestroySingleObject(source);
    DestroySingleObject(target);
}
