/*
 * Checks how a Transform is described in a type tree and how it survives a binary round trip.
 * Small hierarchies of live objects are built, streamed to bytes and read into fresh transforms,
 * whose values and links are then compared with the originals. The same transfer flags go into the
 * writing and the reading pass, since they decide whether parent and child links are part of the
 * data.
 */
#include "Math/Quaternion.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferPPtr.h"

#include <gtest/gtest.h>

namespace
{
// Writes the transform as a root object; the bytes are returned only after FinishWriting has
// closed the cached writer.
dynamic_array<uint8_t> Stream(Transform& value, uint32_t flags)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(flags, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    writer.TransferRoot(value);
    writer.GetCachedWriter().FinishWriting();
    return bytes;
}

// The flags must equal those given to Stream, because a reader that expects other fields than the
// writer stored would misread the bytes that follow.
void ReadBack(const dynamic_array<uint8_t>& bytes, Transform& value, uint32_t flags)
{
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(flags).BeginRead(&provider, 0, bytes.size());
    reader.TransferRoot(value);
    reader.GetCachedReader().EndRead();
}

// The game objects of a test stay alive until the process ends.
struct Node
{
    GameObject* go;
    Transform* t;
};

// The component is attached to its game object before any parenting. kLocalPositionStays keeps the
// given position as the local one, so a child made with (0, 5, 0) has that offset from its parent.
Node MakeNode(Transform* parent, const Vector3f& position)
{
    Node n{NewObject<GameObject>(), NewObject<Transform>()};
    GameObject::AddComponentInternal(*n.go, n.t);
    n.t->SetLocalPosition(position);
    if (parent != nullptr)
        n.t->SetParent(parent, Transform::kLocalPositionStays);
    return n;
}
}  // namespace

TEST(TransformTransfer, FieldsInTheirOrderWithTheLinksHidden)
{
    Node root = MakeNode(nullptr, Vector3f(0, 0, 0));
    TypeTree tree;
    GenerateTypeTreeOf(*root.t, tree, 0);
    TypeTreeIterator base = tree.Root();
    EXPECT_STREQ("Transform", base.Type());
    std::vector<std::string> names;
    for (TypeTreeIterator child = base.FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {"m_GameObject", "m_LocalRotation", "m_LocalPosition", "m_LocalScale",
                                               "m_Children", "m_Father"};
    EXPECT_EQ(expected, names);
    // Both checks use the same mask of three bits. m_Children has all of them set, while m_Father
    // has 0x40 clear, so the expected value differs by exactly that bit.
    EXPECT_EQ(0x10041u, base.FindChildByPath("m_Children").GetNode()->m_MetaFlag & 0x10041u);
    EXPECT_EQ(0x10001u, base.FindChildByPath("m_Father").GetNode()->m_MetaFlag & 0x10041u);
    EXPECT_STREQ("Quaternionf", base.FindChildByPath("m_LocalRotation").Type());
}

// The run-time local values are written (not stale serialized copies), and reading restores the
// values and the parent and child links of live objects; a memory-copy pass carries no links.
TEST(TransformTransfer, RoundTripKeepsRuntimeValuesAndLinks)
{
    Node parent = MakeNode(nullptr, Vector3f(1, 2, 3));
    Node child = MakeNode(parent.t, Vector3f(0, 5, 0));
    child.t->SetLocalPosition(Vector3f(4, 5, 6));  // only in the packed hierarchy until written
    child.t->SetLocalScale(Vector3f(2, 2, 2));

    struct Case
    {
        const char* name;
        uint32_t flags;
        bool links;
    };
    const Case cases[] = {{"stream", 0, true}, {"memory copy", kTransferMemoryCopy, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both transforms are streamed before any copy exists, so reading the copies cannot
        // influence the bytes under test.
        const dynamic_array<uint8_t> childBytes = Stream(*child.t, c.flags);
        const dynamic_array<uint8_t> parentBytes = Stream(*parent.t, c.flags);
        Transform* childCopy = NewObject<Transform>();
        Transform* parentCopy = NewObject<Transform>();
        ReadBack(childBytes, *childCopy, c.flags);
        ReadBack(parentBytes, *parentCopy, c.flags);
        // The values must come back in both cases; only the links depend on the flags. Position
        // (4, 5, 6) rather than the initial (0, 5, 0) proves that the later SetLocalPosition
        // reached the stream.
        EXPECT_EQ(Vector3f(4, 5, 6), childCopy->GetLocalPosition());
        EXPECT_EQ(Vector3f(2, 2, 2), childCopy->GetLocalScale());
        EXPECT_EQ(Vector3f(1, 2, 3), parentCopy->GetLocalPosition());
        if (c.links)
        {
            // The stored references name the original objects, so the child copy points at the
            // original parent and not at parentCopy.
            EXPECT_EQ(parent.t, childCopy->GetParent());
            // Must hold before GetChild(0) is called, hence ASSERT instead of EXPECT.
            ASSERT_EQ(1, parentCopy->GetChildrenCount());
            EXPECT_EQ(child.t, &parentCopy->GetChild(0));
        }
        else
        {
            // The copies began without links, so these checks show that the memory-copy pass
            // neither stored nor invented any.
            EXPECT_EQ(nullptr, childCopy->GetParent());
            EXPECT_EQ(0, parentCopy->GetChildrenCount());
        }
        // The copies only point at the originals; unlink before destroying them.
        childCopy->GetParentPtrInternal() = nullptr;
        parentCopy->GetChildrenInternal().clear();
        DestroySingleObject(childCopy);
        DestroySingleObject(parentCopy);
    }
}
