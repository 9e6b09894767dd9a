/*
 * Checks what CanvasGroup's setters store, which groups hear of a change, and whether serialized
 * bytes read back to the same values. Change notices are observed through the global list
 * gCanvasGroupChangedReceivers, so a test clears it just before the action it measures. The
 * hierarchy tests put groups on game objects, while the serialization tests use groups without
 * one. Those write a group to bytes, alter the stored float where a case needs it, and let a
 * reader fill a second group from them.
 */
#include "UI/CanvasGroup.h"
#include "UI/Tests/UITestSupport.h"

#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
class CanvasGroupTest : public ::testing::Test
{
protected:
    // The receiver list is global and outlives a test, so without this it could still hold
    // pointers to groups that an earlier test destroyed.
    void SetUp() override { gCanvasGroupChangedReceivers.clear(); }
    void TearDown() override
    {
        DestroyUIObjects(made);
        for (CanvasGroup* group : loose)
            DestroySingleObject(group);
    }

    // A group on no game object: its stored reference is null, so reading it binds nothing.
    CanvasGroup& MakeLooseGroup()
    {
        loose.push_back(NewObject<CanvasGroup>());
        return *loose.back();
    }

    // The parent is set after the group exists, and re-parenting is itself announced, so building
    // a hierarchy can fill the receiver list. Tests that count receivers therefore clear it after
    // their last MakeGroup call.
    CanvasGroup& MakeGroup(const char* name, Transform* parent = nullptr)
    {
        GameObject& go = MakeUIObject(made, name, "Transform", "CanvasGroup");
        if (parent != nullptr)
            go.QueryComponentTransform()->SetParent(parent);
        return *static_cast<CanvasGroup*>(go.QueryComponentImplementation(kClassIDCanvasGroup));
    }

    std::vector<GameObject*> made;
    std::vector<CanvasGroup*> loose;
};

TEST_F(CanvasGroupTest, NewGroupDefaults)
{
    CanvasGroup& group = MakeGroup("Group");
    EXPECT_EQ(1.0f, group.GetAlpha());
    EXPECT_TRUE(group.GetInteractable());
    EXPECT_TRUE(group.GetBlocksRaycasts());
    EXPECT_FALSE(group.GetIgnoreParentGroups());
    EXPECT_TRUE(group.GetEnabled());
    EXPECT_EQ(kClassIDCanvasGroup, group.GetClassID());
}

// The cases share one group and run in table order, so each starts from the state the one before
// left. That is why alpha stays 0 from the -0.2 row to the end and the "again" rows expect
// silence. Inserting or moving a row can change what later rows must expect.
TEST_F(CanvasGroupTest, SettersStoreClampAndAnnounceOnlyOnChange)
{
    CanvasGroup& group = MakeGroup("Group");
    struct Case
    {
        const char* name;
        void (*apply)(CanvasGroup&);
        // Alpha is checked in the bool rows too, so a setter that disturbed it would show up. The
        // first row stores 1 over 1 and still announces: the change is judged on the 1.5 passed
        // in, before clamping.
        float alpha;
        bool announces;
    } cases[] = {
        {"1.5 on 1 stores 1 and announces", [](CanvasGroup& g) { g.SetAlpha(1.5f); }, 1.0f, true},
        {"1 on 1 does nothing", [](CanvasGroup& g) { g.SetAlpha(1.0f); }, 1.0f, false},
        {"0.25", [](CanvasGroup& g) { g.SetAlpha(0.25f); }, 0.25f, true},
        {"-0.2 stores 0", [](CanvasGroup& g) { g.SetAlpha(-0.2f); }, 0.0f, true},
        {"NaN is ignored", [](CanvasGroup& g) { g.SetAlpha(std::numeric_limits<float>::quiet_NaN()); }, 0.0f, false},
        {"interactable off", [](CanvasGroup& g) { g.SetInteractable(false); }, 0.0f, true},
        {"interactable off again", [](CanvasGroup& g) { g.SetInteractable(false); }, 0.0f, false},
        {"raycasts off", [](CanvasGroup& g) { g.SetBlocksRaycasts(false); }, 0.0f, true},
        {"raycasts off again", [](CanvasGroup& g) { g.SetBlocksRaycasts(false); }, 0.0f, false},
        {"ignore parents on", [](CanvasGroup& g) { g.SetIgnoreParentGroups(true); }, 0.0f, true},
        {"ignore parents on again", [](CanvasGroup& g) { g.SetIgnoreParentGroups(true); }, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        gCanvasGroupChangedReceivers.clear();
        c.apply(group);
        EXPECT_EQ(c.alpha, group.GetAlpha()) << c.name;
        EXPECT_EQ(c.announces ? 1u : 0u, gCanvasGroupChangedReceivers.size()) << c.name;
    }
    EXPECT_FALSE(group.GetInteractable());
    EXPECT_FALSE(group.GetBlocksRaycasts());
    EXPECT_TRUE(group.GetIgnoreParentGroups());
}

TEST_F(CanvasGroupTest, AnnounceReachesTheSubtreeOfActiveObjectsOnly)
{
    CanvasGroup& top = MakeGroup("Top");
    CanvasGroup& child = MakeGroup("Child", top.GetGameObject().QueryComponentTransform());
    CanvasGroup& grandchild = MakeGroup("Grandchild", child.GetGameObject().QueryComponentTransform());
    CanvasGroup& sibling = MakeGroup("Sibling");

    gCanvasGroupChangedReceivers.clear();
    child.SetAlpha(0.5f);
    // Exact equality checks the order as well: the changed group first, then its descendant. Top,
    // an ancestor, and Sibling, a separate root, must not appear.
    EXPECT_EQ((std::vector<void*>{&child, &grandchild}), gCanvasGroupChangedReceivers);

    // An inactive object announces nothing; activating it announces through the enabled group.
    grandchild.GetGameObject().SetSelfActive(false);
    gCanvasGroupChangedReceivers.clear();
    grandchild.SetAlpha(0.5f);
    EXPECT_TRUE(gCanvasGroupChangedReceivers.empty());
    grandchild.GetGameObject().SetSelfActive(true);
    EXPECT_LE(1, std::count(gCanvasGroupChangedReceivers.begin(), gCanvasGroupChangedReceivers.end(), &grandchild));

    // Disabling and enabling announce; re-parenting announces to the moved subtree.
    gCanvasGroupChangedReceivers.clear();
    top.SetEnabled(false);
    // The group being disabled is itself among the receivers, and Grandchild counts because it was
    // reactivated above.
    EXPECT_EQ((std::vector<void*>{&top, &child, &grandchild}), gCanvasGroupChangedReceivers);
    gCanvasGroupChangedReceivers.clear();
    top.SetEnabled(true);
    EXPECT_EQ(3u, gCanvasGroupChangedReceivers.size());
    gCanvasGroupChangedReceivers.clear();
    sibling.GetGameObject().QueryComponentTransform()->SetParent(top.GetGameObject().QueryComponentTransform());
    EXPECT_NE(0, std::count(gCanvasGroupChangedReceivers.begin(), gCanvasGroupChangedReceivers.end(), &sibling));
}

// Serializes a group with the given writer type. The inner scope ends the writer and its stream
// provider before the bytes are copied out, and FinishWriting has to report success before that.
template<class Writer>
std::vector<uint8_t> Write(CanvasGroup& group)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryStreamWriter provider(bytes);
        Writer writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        group.VirtualRedirectTransfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The record is written once and read by three readers into fresh groups. The stored alpha,
// interactable and ignore-parents values differ from the defaults, so a reader that skipped one
// would be caught. 0.375 has an exact binary form, which allows plain equality.
TEST_F(CanvasGroupTest, StoredFormReadsBackInEveryReader)
{
    CanvasGroup& group = MakeLooseGroup();
    group.SetAlpha(0.375f);
    group.SetInteractable(false);
    group.SetIgnoreParentGroups(true);

    TypeTree tree;
    GenerateTypeTree(group, tree, 0);
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_STREQ("CanvasGroup", tree.Root().Type());
    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Type()) + " " + child.Name());
    EXPECT_EQ((std::vector<std::string>{"PPtr<GameObject> m_GameObject", "bool m_Enabled", "float m_Alpha", "bool m_Interactable",
                                        "bool m_BlocksRaycasts", "bool m_IgnoreParentGroups"}),
              fields);

    // The group's own bytes close the record: the float, three bools, one byte of alignment.
    const std::vector<uint8_t> bytes = Write<StreamedBinaryWrite<false>>(group);
    // Guards the arithmetic below: with fewer than 8 bytes, size() - 8 would wrap around.
    ASSERT_GE(bytes.size(), 8u);
    // 0.375 is 0x3EC00000, stored low byte first as 00 00 c0 3e. Then come interactable 0,
    // blocks-raycasts 1, ignore-parents 1 and the padding byte that takes 4 + 3 bytes up to 8.
    const uint8_t tail[8] = {0x00, 0x00, 0xc0, 0x3e, 0, 1, 1, 0};
    EXPECT_EQ(0, std::memcmp(tail, bytes.data() + bytes.size() - 8, 8));

    // Plain and byte-swapped streamed reads, and the name-checking reader.
    for (int reader = 0; reader < 3; ++reader)
    {
        SCOPED_TRACE(reader);
        CanvasGroup& read = MakeLooseGroup();
        std::vector<uint8_t> input = bytes;
        dynamic_array<uint8_t> data(kMemTempAlloc);
        if (reader == 1)
        {
            // Big-endian words: swap the float (the bools and the reference are swapped by the reader too).
            std::swap(input[input.size() - 8], input[input.size() - 5]);
            std::swap(input[input.size() - 7], input[input.size() - 6]);
        }
        for (uint8_t b : input)
            data.push_back(b);
        MemoryStreamReader provider(data);
        size_t consumed = 0;
        if (reader == 0)
        {
            StreamedBinaryRead<false> r;
            r.Init(0).BeginRead(&provider, 0, data.size());
            read.VirtualRedirectTransfer(r);
            consumed = r.GetCachedReader().EndRead();
        }
        else if (reader == 1)
        {
            // Only the group's fields are compared; the reference before them is read swapped too.
            StreamedBinaryRead<true> r;
            r.Init(0).BeginRead(&provider, 0, data.size());
            read.VirtualRedirectTransfer(r);
            consumed = r.GetCachedReader().EndRead();
        }
        else
        {
            SafeBinaryRead r;
            r.Init(tree.Root(), 0, data.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, data.size());
            read.VirtualRedirectTransfer(r);
            consumed = r.GetCachedReader().EndRead();
        }
        // The streamed readers end on the closing alignment; the name-checking one after the last field.
        EXPECT_EQ(reader == 2 ? data.size() - 1 : data.size(), consumed);
        EXPECT_EQ(0.375f, read.GetAlpha());
        EXPECT_FALSE(read.GetInteractable());
        EXPECT_TRUE(read.GetBlocksRaycasts());
        EXPECT_TRUE(read.GetIgnoreParentGroups());
    }
}

// The float is overwritten in the byte record because SetAlpha would clamp or ignore such values
// before they were written. After CheckConsistency 3 becomes 1, -1 becomes 0, 0.5 stays and NaN
// becomes 1, whereas the setter ignores NaN and keeps the old value.
TEST_F(CanvasGroupTest, LoadedAlphaIsClampedByConsistencyCheck)
{
    for (float loaded : {3.0f, -1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN()})
    {
        CanvasGroup& source = MakeLooseGroup();
        source.SetAlpha(0.5f);
        std::vector<uint8_t> bytes = Write<StreamedBinaryWrite<false>>(source);
        std::memcpy(bytes.data() + bytes.size() - 8, &loaded, 4);
        dynamic_array<uint8_t> data(kMemTempAlloc);
        for (uint8_t b : bytes)
            data.push_back(b);
        CanvasGroup& read = MakeLooseGroup();
        MemoryStreamReader provider(data);
        StreamedBinaryRead<false> r;
        r.Init(0).BeginRead(&provider, 0, data.size());
        read.VirtualRedirectTransfer(r);
        r.GetCachedReader().EndRead();
        read.CheckConsistency();
        // NaN is the one float value unequal to itself. It needs its own branch because std::clamp
        // would hand it back, and EXPECT_EQ fails on NaN even against NaN.
        const float expected = loaded != loaded ? 1.0f : std::clamp(loaded, 0.0f, 1.0f);
        EXPECT_EQ(expected, read.GetAlpha()) << loaded;
    }
}
}  // namespace
