// The stored forms of the network manager (its prefab map) and the network view: their type trees,
// the streamed bytes against an independent Python writer in both byte orders, the reader that
// goes by the type tree, and a written file that the independent file reader walks.

#include "Networking/Tests/NetworkingTestSupport.h"

#include "Networking/NetworkView.h"

#include "Foundation/Log/Log.h"
#include "GameManagers/GameObjectUtility.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializedFileWriter.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Returns what the Python writer prints: the stored bytes as hex text. The arguments are the byte
// order, the kind of object, then its field values in stored order.
std::string Writer(const std::string& arguments) { return RunTestPython("network_stored.py " + arguments); }

std::string StoredHex(const dynamic_array<uint8_t>& bytes) { return HexBytes(bytes.data(), bytes.size()); }

// Turns two hex digits into one byte, so "0f10" gives 0x0f and 0x10. A single digit left at the
// end is dropped, and empty text gives an empty array.
dynamic_array<uint8_t> StoredFromHex(const std::string& hex)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

dynamic_array<uint8_t> WriteBytes(Object& object) { return storedobject::WriteStreamed(object); }

// The byte order is a template argument, so each test picks between two instantiations at run
// time. The returned count comes from EndRead, and callers compare it with the full size: a field
// read too short or too long shows up even when the values look right.
template<bool kSwap>
size_t ReadBytes(Object& object, const dynamic_array<uint8_t>& bytes)
{
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().EndRead();
}

// Takes only the direct children, in tree order, so comparing the result with a list checks names,
// count and order at once.
std::vector<std::string> ChildNames(const TypeTreeIterator& node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    return names;
}

QorvaGUID Guid(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    QorvaGUID guid;
    guid.data[0] = a;
    guid.data[1] = b;
    guid.data[2] = c;
    guid.data[3] = d;
    return guid;
}
}  // namespace

TEST(NetworkStoredForm, ThePrefabMapTravelsAsThePythonWriterWritesItInBothByteOrders)
{
    NetworkManager* manager = NewObject<NetworkManager>();
    manager->Reset();
    manager->SetDebugLevel(2);
    // 15.5 has an exact binary form, so it can pass through the command line as text and be
    // compared without a tolerance.
    manager->SetSendRate(15.5f);
    GameObject& first = CreateGameObject("First", "Transform", nullptr);
    GameObject& second = CreateGameObject("Second", "Transform", nullptr);
    // Added out of order; the first word decides before the second (compared unsigned).
    manager->GetAssetToPrefab()[Guid(0x80000000u, 1, 2, 3)] = PPtr<GameObject>::FromInstanceID(second.GetInstanceID());
    // This key must come first although it is added last. Comparing the first word as signed would
    // make 0x80000000 negative and put it ahead of 7, and deciding by the second word would put 1
    // ahead of 0xffffffff, so either mistake turns the order round.
    manager->GetAssetToPrefab()[Guid(7, 0xffffffffu, 0, 0)] = PPtr<GameObject>::FromInstanceID(first.GetInstanceID());
    // The text names the 0x80000000 entry first while the map holds 7 first, so the byte
    // comparison covers the order of the pairs as well as their contents.
    const std::string entries = "0x80000000,1,2,3=" + std::to_string(second.GetInstanceID()) + " 7,0xffffffff,0,0=" +
                                std::to_string(first.GetInstanceID());
    const std::string little = Writer("little manager 2 15.5 " + entries), big = Writer("big manager 2 15.5 " + entries);
    // Stops here when the script printed nothing, rather than comparing against empty text and
    // reading from zero bytes.
    ASSERT_FALSE(little.empty());
    EXPECT_EQ(StoredHex(WriteBytes(*manager)), little);

    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "big endian" : "little endian");
        // A new manager for each byte order, so values left from the first round cannot satisfy
        // the second.
        NetworkManager* read = NewObject<NetworkManager>();
        read->Reset();
        const dynamic_array<uint8_t> bytes = StoredFromHex(swap ? big : little);
        EXPECT_EQ(swap ? ReadBytes<true>(*read, bytes) : ReadBytes<false>(*read, bytes), bytes.size());
        EXPECT_EQ(read->GetDebugLevel(), 2);
        EXPECT_EQ(read->GetSendRate(), 15.5f);
        // An assertion, because the lines below dereference the first and second entries and would
        // run past the end of a smaller map.
        ASSERT_EQ(read->GetAssetToPrefab().size(), 2u);
        const auto it = read->GetAssetToPrefab().begin();
        EXPECT_EQ(it->first.data[0], 7u);
        EXPECT_EQ(it->second.GetInstanceID(), first.GetInstanceID());
        EXPECT_EQ(std::next(it)->first.data[0], 0x80000000u);
        EXPECT_EQ(std::next(it)->second.GetInstanceID(), second.GetInstanceID());
        DestroySingleObject(read);
    }

    // The tree: the three fields, the map as pairs of a GUID of four words and a prefab reference.
    TypeTree tree;
    GenerateTypeTreeOf(*manager, tree, 0);
    EXPECT_EQ(ChildNames(tree.Root()), (std::vector<std::string>{"m_DebugLevel", "m_Sendrate", "m_AssetToPrefab"}));
    const TypeTreeIterator map = tree.Root().FindChildByPath("m_AssetToPrefab");
    EXPECT_STREQ(map.Type(), "map");
    // Goes from the map to its array node, passes over that node's first child, and lands on the
    // node that describes one element.
    const TypeTreeIterator pair = map.FirstChild().FirstChild().Next();
    EXPECT_STREQ(pair.Name(), "data");
    EXPECT_STREQ(pair.Type(), "pair");
    EXPECT_STREQ(pair.FirstChild().Type(), "GUID");
    EXPECT_EQ(ChildNames(pair.FirstChild()).size(), 4u);
    EXPECT_STREQ(pair.FirstChild().Next().Name(), "second");
    EXPECT_STREQ(pair.FirstChild().Next().Type(), "PPtr<GameObject>");
    DestroySingleObject(manager);
    DestroyObjectHighLevel(&first, true);
    DestroyObjectHighLevel(&second, true);
}

// The same stored view is read by the streamed reader in both byte orders, by the reader that
// follows the type tree, and by a Python reader from a file. The tree built near the top is used
// again for the second of these.
TEST(NetworkStoredForm, TheViewsFieldsComeInTheirOrderThroughEveryReader)
{
    GameObject& object = CreateGameObject("Viewed", "Transform", "NetworkView", nullptr);
    // The cast is unchecked and the pointer is dereferenced at once, which relies on "NetworkView"
    // being in the creation list above.
    NetworkView& view = *static_cast<NetworkView*>(object.QueryComponentImplementation(kClassIDNetworkView));
    view.SetStateSynchronization(2);
    view.SetStoredViewID(NetworkViewID::MakeSceneID(77));
    EXPECT_EQ(view.GetObserved(), object.QueryComponentTransform()) << "a new view observes its transform";

    TypeTree tree;
    GenerateTypeTreeOf(view, tree, 0);
    // The two fields shared with other components come before the view's own three.
    EXPECT_EQ(ChildNames(tree.Root()), (std::vector<std::string>{"m_GameObject", "m_Enabled", "m_StateSynchronization", "m_Observed", "m_ViewID"}));
    const TypeTreeIterator id = tree.Root().FindChildByPath("m_ViewID");
    EXPECT_STREQ(id.Type(), "NetworkViewID");
    // The mask tests this one bit and leaves the node free to carry other flags.
    EXPECT_EQ(id.GetNode()->m_MetaFlag & 16u, 16u);
    EXPECT_EQ(ChildNames(id), (std::vector<std::string>{"m_ID", "m_Type"}));
    EXPECT_STREQ(id.FirstChild().Type(), "unsigned int");
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Observed").Type(), "PPtr<Component>");

    // The values follow the tree's order: game object 1 reference, enabled 1, synchronization 2,
    // the observed transform, then the view ID as number 77 and kind 1.
    const std::string args = std::to_string(object.GetInstanceID()) + " 1 2 " + std::to_string(object.QueryComponentTransform()->GetInstanceID()) + " 77 1";
    const std::string little = Writer("little view " + args), big = Writer("big view " + args);
    EXPECT_EQ(StoredHex(WriteBytes(view)), little);
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "big endian" : "little endian");
        GameObject& other = CreateGameObject("Other", "Transform", "NetworkView", nullptr);
        NetworkView& read = *static_cast<NetworkView*>(other.QueryComponentImplementation(kClassIDNetworkView));
        const dynamic_array<uint8_t> bytes = StoredFromHex(swap ? big : little);
        EXPECT_EQ(swap ? ReadBytes<true>(read, bytes) : ReadBytes<false>(read, bytes), bytes.size());
        EXPECT_EQ(read.GetStateSynchronization(), 2);
        EXPECT_EQ(read.GetViewID().GetID(), 77u);
        EXPECT_EQ(read.GetViewID().GetType(), uint32_t(NetworkViewID::kSceneKind));
        // A new view observes its own transform, so this holds only if the stored reference to the
        // first object's transform replaced the one that "Other" began with.
        EXPECT_EQ(read.GetObserved(), object.QueryComponentTransform());
        DestroyObjectHighLevel(&other, true);
    }

    // The reader that goes by the stored tree.
    {
        GameObject& other = CreateGameObject("Safe", "Transform", "NetworkView", nullptr);
        NetworkView& read = *static_cast<NetworkView*>(other.QueryComponentImplementation(kClassIDNetworkView));
        const dynamic_array<uint8_t> bytes = WriteBytes(view);
        MemoryStreamReader provider(bytes);
        SafeBinaryRead reader;
        // The tree root tells this reader how the bytes are laid out. Both come from the same
        // view, so they must be taken while its fields are unchanged.
        reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
        read.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().EndRead();
        EXPECT_EQ(read.GetStateSynchronization(), 2);
        // Compares the whole ID, number and kind together, where the loop above checks the two
        // parts separately.
        EXPECT_EQ(read.GetViewID(), NetworkViewID::MakeSceneID(77));
        DestroyObjectHighLevel(&other, true);
    }

    // A file with the view: the independent reader walks every byte with the stored tree.
    SerializedFileWriter writer((SerializedFileWriteOptions()));
    writer.AddObject(1, kClassIDNetworkView, view);
    // The process ID in the name keeps test runs going on at the same time from writing over each
    // other's file.
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / ("qorva_view_" + std::to_string(getpid()) + ".assets");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));
    const std::string output = RunTestPython("../../../../Tools/DemoGame/Tests/read_serialized_file.py '" + path.string() + "'");
    // The reader's output is all the checks need, so the file is removed first and a failed check
    // leaves nothing behind.
    std::filesystem::remove(path);
    // The three checks depend on each other: without the class line and " ok", output that is
    // empty or an error text would pass the search for "MISMATCH".
    EXPECT_NE(output.find("class 148 script -1"), std::string::npos) << output;
    EXPECT_NE(output.find(" ok"), std::string::npos) << output;
    EXPECT_EQ(output.find("MISMATCH"), std::string::npos) << output;
    DestroyObjectHighLevel(&object, true);
}
