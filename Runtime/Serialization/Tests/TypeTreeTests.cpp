/*
 * Tests the type tree from its string table up to its stored forms. Names are looked up in a
 * shared block of common strings or interned in the tree's own buffer, nodes form a flat
 * depth-first list that iterators navigate by level, and the proxy transfer builds such a tree by
 * running a type's Transfer. The later tests write trees in a range of format versions, read them
 * back, and feed the reader damaged input that it has to refuse. Many expectations rely on "int"
 * sitting at offset 222 of the common block.
 */
#include "Serialization/ProxyTransfer.h"
#include "Serialization/TypeTree.h"
#include "TestSupport.h"
#include "TestTypes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The offsets are part of the stored format, so a moved name would make existing trees read
// wrongly. "AABB" with its terminator takes 5 bytes, which puts "AnimationClip" at 5. The empty
// string must give -1 even though the block is full of terminators.
TEST(CommonStrings, NamesSitAtTheirFormatOffsets)
{
    struct Case { const char* name; int32_t offset; };
    const Case cases[] = {{"AABB", 0}, {"AnimationClip", 5}, {"int", 222}, {"unsigned int", 934},
                          {"m_ScriptingClassIdentifier", 1015}, {"vector", 981}, {"Array", 49},
                          {"NotACommonName", -1}, {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.offset, FindCommonStringOffset(c.name)) << c.name;
    const char* block = GetCommonStringBlock();
    EXPECT_STREQ("m_ScriptingClassIdentifier", block + 1015);
    EXPECT_EQ('\0', block[kCommonStringBlockSize - 1]);
    // 99 names, each terminated, filling the block exactly.
    int names = 0;
    // Each step skips one name and its terminator, so pos lands on the start of the next name.
    // Looking that name up again must return the same position, which also rules out duplicates in
    // the block.
    for (uint32_t pos = 0; pos < kCommonStringBlockSize; pos += static_cast<uint32_t>(std::strlen(block + pos)) + 1)
    {
        EXPECT_EQ(static_cast<int32_t>(pos), FindCommonStringOffset(block + pos));
        ++names;
    }
    EXPECT_EQ(99, names);
}

// Two pointers into the block are equal only if they are the same address, which is enough because
// each name occurs there once. As soon as one pointer lies outside, the text has to be compared.
TEST(CommonStrings, NamesInTheBlockCompareByAddressOthersByText)
{
    const char* block = GetCommonStringBlock();
    EXPECT_TRUE(TypeTreeNamesEqual(block + 222, block + 222));
    EXPECT_TRUE(TypeTreeNamesEqual(block + 222, "int"));
    EXPECT_FALSE(TypeTreeNamesEqual(block + 222, block + 934));
    // The std::string puts the second copy at another address, so merged literals cannot make this
    // pass by pointer equality.
    EXPECT_TRUE(TypeTreeNamesEqual("m_Custom", std::string("m_Custom").c_str()));
}

TEST(TypeTree, InterningUsesCommonStringsAndStoresOtherNamesOnce)
{
    TypeTree tree;
    // A common name becomes its block offset with kCommonStringBit set; that bit tells it apart
    // from an offset into the tree's own buffer.
    EXPECT_EQ(222u | kCommonStringBit, tree.Intern("int"));
    const uint32_t first = tree.Intern("m_Speed");
    EXPECT_EQ(first, tree.Intern("m_Speed"));
    const uint32_t second = tree.Intern("m_Other");
    EXPECT_NE(first, second);
    // Two names of 7 characters plus terminators make 16 bytes. "int" and the repeated "m_Speed"
    // must have added nothing.
    EXPECT_EQ(std::strlen("m_Speed") + 1 + std::strlen("m_Other") + 1, tree.GetStringBuffer().size());
    EXPECT_STREQ("m_Other", tree.GetString(second));
}

// A new tree already has a root node, and its unset names must read as empty strings rather than
// null, so callers can compare them without a check.
TEST(TypeTree, NodesNeverNamedReadAsEmptyNames)
{
    TypeTree a;
    TypeTree b;
    EXPECT_STREQ("", a.Root().Name());
    EXPECT_STREQ("", a.Root().Type());
    EXPECT_TRUE(TypeTreeNamesEqual(a.Root().Name(), b.Root().Name()));
    EXPECT_FALSE(TypeTreeNamesEqual(a.Root().Type(), "int"));
}

// Builds: root { a { a1, a2 { x } }, b }, then appends a shallower sibling of nothing.
TypeTree SmallTree()
{
    // Children are added in depth-first order, giving the indices Root 0, a 1, a1 2, a2 3, x 4 and
    // b 5. Other tests address nodes by these numbers, so a changed order here breaks them.
    TypeTree tree;
    tree.SetTypeName(0, "Root");
    tree.SetFieldName(0, "Base");
    TypeTreeIterator a = tree.AddChild(tree.Root());
    tree.SetFieldName(a.GetIndex(), "a");
    TypeTreeIterator a1 = tree.AddChild(a);
    tree.SetFieldName(a1.GetIndex(), "a1");
    TypeTreeIterator a2 = tree.AddChild(a);
    tree.SetFieldName(a2.GetIndex(), "a2");
    TypeTreeIterator x = tree.AddChild(a2);
    tree.SetFieldName(x.GetIndex(), "x");
    TypeTreeIterator b = tree.AddChild(tree.Root());
    tree.SetFieldName(b.GetIndex(), "b");
    return tree;
}

TEST(TypeTreeIterator, NavigatesSiblingsChildrenAndParents)
{
    // A tree with only its root yields null iterators for child and sibling.
    TypeTree lone;
    EXPECT_TRUE(lone.Root().FirstChild().IsNull());
    EXPECT_TRUE(lone.Root().Next().IsNull());

    TypeTree tree = SmallTree();
    TypeTreeIterator a = tree.Root().FirstChild();
    EXPECT_STREQ("a", a.Name());
    EXPECT_STREQ("b", a.Next().Name());
    // Last gives the final sibling on the same level, here the same node as Next because "a" has
    // just one sibling after it.
    EXPECT_STREQ("b", a.Last().Name());
    TypeTreeIterator a2 = a.FirstChild().Next();
    EXPECT_STREQ("a2", a2.Name());
    // The last child of "a" has no next sibling although "b", shallower, follows.
    EXPECT_TRUE(a2.Next().IsNull());
    EXPECT_STREQ("a", a2.Parent().Name());
    EXPECT_TRUE(tree.Root().Parent().IsNull());
    EXPECT_STREQ("x", tree.Root().FindChildByPath("a.a2.x").Name());
    // A path that fails at any step gives a null iterator, whether the missing part is a sibling
    // name or a child of a leaf.
    EXPECT_TRUE(tree.Root().FindChildByPath("a.a3").IsNull());
    EXPECT_TRUE(tree.Root().FindChildByPath("a.a2.x.y").IsNull());
    // -1 stands for no recorded offset. The iterator reads through to the tree, so a2, obtained
    // before the change, sees 12 afterwards, and its parent keeps -1.
    EXPECT_EQ(-1, a.ByteOffset());
    tree.SetByteOffset(a2.GetIndex(), 12);
    EXPECT_EQ(12, a2.ByteOffset());
    EXPECT_EQ(-1, a.ByteOffset());
}

// Equality decides whether stored data can be read with the current layout, so it looks at what
// affects the bytes: size, version and alignment. The array flag, the index and the hidden flag
// leave the bytes alone.
TEST(TypeTreeIterator, EqualityIgnoresArrayFlagAndIndexButNotAlignment)
{
    struct Case { const char* what; void (*change)(TypeTreeNode&); bool equal; };
    const Case cases[] = {
        {"array flag", [](TypeTreeNode& n) { n.m_IsArray = 1; }, true},
        {"index", [](TypeTreeNode& n) { n.m_Index = 77; }, true},
        {"hidden flag", [](TypeTreeNode& n) { n.m_MetaFlag |= kMetaHidden; }, true},
        {"align after", [](TypeTreeNode& n) { n.m_MetaFlag |= kMetaAlignAfter; }, false},
        {"byte size", [](TypeTreeNode& n) { n.m_ByteSize = 8; }, false},
        {"version", [](TypeTreeNode& n) { n.m_Version = 2; }, false},
    };
    for (const Case& c : cases)
    {
        TypeTree a = SmallTree();
        TypeTree b = SmallTree();
        // Node 3 is a2, two levels below the root, so a difference is found only if the comparison
        // descends into children.
        c.change(b.GetNode(3));
        EXPECT_EQ(c.equal, TypeTreeIterator::Equal(a.Root(), b.Root())) << c.what;
    }
    // An extra trailing child must count as a difference even though all the nodes before it
    // match.
    TypeTree a = SmallTree();
    TypeTree longer = SmallTree();
    longer.AddChild(longer.Root());
    EXPECT_FALSE(TypeTreeIterator::Equal(a.Root(), longer.Root()));
}

// Two adjacent 4-byte fields: the simplest type with a fixed size, used for the proxy test and as
// the reference for hand-made stored trees.
struct TwoInts
{
    DECLARE_SERIALIZE(TwoInts)
    int32_t m_A = 0;
    int32_t m_B = 0;
};
template<class TransferFunction>
void TwoInts::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_A);
    TRANSFER(m_B);
}

// Combines a field of variable length, an unindexed field and a field passed through a local
// variable, each of which changes what the proxy records.
struct WithString
{
    DECLARE_SERIALIZE(WithString)
    int32_t m_A = 0;
    QorvaStr m_Name;
    int32_t m_Hidden = 0;
    int32_t m_After = 0;
};
template<class TransferFunction>
void WithString::Transfer(TransferFunction& transfer)
{
    transfer.Align();  // before any child: records nothing
    TRANSFER(m_A);
    TRANSFER(m_Name);
    // Paired with kTransferSkipUnindexed: under that flag the field stays in the tree but takes no
    // index.
    transfer.Transfer(m_Hidden, "m_Hidden", kMetaUnindexed);
    // Transferring a local instead of the member gives the proxy an address outside the object,
    // from which no byte offset can be worked out.
    int32_t temporary = m_After;
    transfer.Transfer(temporary, "m_After");
}

// The root's size is the sum of its children, 4 + 4 = 8, and the indices count nodes in the order
// they are added.
TEST(ProxyTransfer, TwoIntsGiveARootOfEightBytesWithRunningIndices)
{
    TwoInts value;
    TypeTree tree;
    GenerateTypeTreeOf(value, tree, 0);
    ASSERT_EQ(3u, tree.GetNodeCount());
    EXPECT_STREQ("TwoInts", tree.Root().Type());
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_EQ(8, tree.GetNode(0).m_ByteSize);
    EXPECT_EQ(0, tree.GetNode(0).m_Index);
    EXPECT_EQ(1, tree.GetNode(1).m_Index);
    EXPECT_EQ(2, tree.GetNode(2).m_Index);
    EXPECT_STREQ("int", tree.Root().FirstChild().Type());
    // Compares addresses, not text: the type name must come from the common block and not from a
    // copy in the tree's buffer.
    EXPECT_EQ(GetCommonStringBlock() + 222, tree.Root().FirstChild().Type());
    // Offsets count from the start of the object, so the second int is at 4.
    EXPECT_EQ(0, tree.Root().FirstChild().ByteOffset());
    EXPECT_EQ(4, tree.Root().FirstChild().Next().ByteOffset());
}

TEST(ProxyTransfer, StringFieldsAlignAndUnindexedFieldsAreSkipped)
{
    struct Case { uint32_t flags; int32_t hiddenIndex; int32_t afterIndex; };
    // root 0, m_A 1, m_Name 2, Array 3, size 4, data 5, then m_Hidden and m_After.
    const Case cases[] = {{0, 6, 7}, {kTransferSkipUnindexed, -1, 6}};
    for (const Case& c : cases)
    {
        WithString value;
        TypeTree tree;
        GenerateTypeTreeOf(value, tree, c.flags);
        const TypeTreeIterator root = tree.Root();
        // A string has no fixed length, so its size of -1 carries up to the root.
        EXPECT_EQ(-1, root.GetNode()->m_ByteSize);
        // The alignment belongs to the Array node inside the string, and each ancestor only notes
        // that something below it aligns. A reader needs that note to know that the byte size
        // alone does not describe the layout.
        EXPECT_TRUE(root.GetNode()->m_MetaFlag & kMetaChildAligns);
        // The Align call made before the first child must not end up as a mark on m_A.
        EXPECT_FALSE(root.FirstChild().GetNode()->m_MetaFlag & kMetaAlignAfter);
        const TypeTreeIterator name = root.FindChildByPath("m_Name");
        EXPECT_STREQ("string", name.Type());
        EXPECT_TRUE(name.GetNode()->m_MetaFlag & kMetaChildAligns);
        const TypeTreeIterator array = name.FirstChild();
        EXPECT_STREQ("Array", array.Name());
        EXPECT_EQ(1, array.GetNode()->m_IsArray);
        EXPECT_TRUE(array.GetNode()->m_MetaFlag & kMetaHidden);
        EXPECT_TRUE(array.GetNode()->m_MetaFlag & kMetaAlignAfter);
        EXPECT_STREQ("size", array.FirstChild().Name());
        EXPECT_EQ(4, array.FirstChild().GetNode()->m_ByteSize);
        EXPECT_STREQ("char", array.FirstChild().Next().Type());
        EXPECT_EQ(c.hiddenIndex, root.FindChildByPath("m_Hidden").GetNode()->m_Index);
        EXPECT_EQ(c.afterIndex, root.FindChildByPath("m_After").GetNode()->m_Index);
        // A temporary outside the object records no byte offset.
        EXPECT_EQ(-1, root.FindChildByPath("m_After").ByteOffset());
    }
}

TEST(ProxyTransfer, TypelessDataAndManagedOffsets)
{
    StreamSample sample;
    TypeTree tree;
    // The proxy is given the bounds of the native object, and SetScriptingObject adds a second
    // range for managed memory. Both have to be known before a field is transferred, since each
    // field's offset is found by testing its address against them.
    ProxyTransfer proxy(tree, 0, &sample, sizeof(sample));
    int32_t managed[4] = {0, 0, 0, 0};
    proxy.SetScriptingObject(managed, sizeof(managed));
    proxy.BeginTransfer("Base", "Managed", NULL, kNoTransferFlags);
    proxy.Transfer(managed[2], "m_Managed");
    unsigned size = 0;
    proxy.TransferTypeless(&size, "m_Blob", kMetaHidden);
    proxy.EndTransfer();
    const TypeTreeIterator field = tree.Root().FirstChild();
    // managed[2] lies 2 * 4 = 8 bytes into the managed range, and the top bit marks the offset as
    // managed, giving 0x80000008.
    EXPECT_EQ(static_cast<int32_t>(0x80000008u), field.ByteOffset());
    const TypeTreeIterator blob = field.Next();
    EXPECT_STREQ("TypelessData", blob.Type());
    EXPECT_EQ(1, blob.GetNode()->m_IsArray);
    EXPECT_TRUE(blob.GetNode()->m_MetaFlag & kMetaAlignAfter);
    EXPECT_TRUE(tree.Root().GetNode()->m_MetaFlag & kMetaChildAligns);
    EXPECT_STREQ("UInt8", blob.FindChildByPath("data").Type());
    // The flags passed to TransferTypeless reach the data child but not the size child.
    EXPECT_TRUE(blob.FindChildByPath("data").GetNode()->m_MetaFlag & kMetaHidden);
    EXPECT_FALSE(blob.FindChildByPath("size").GetNode()->m_MetaFlag & kMetaHidden);
}

// The parameters are the stored format version and whether the byte order is swapped.
class StoredTreeRoundTrip : public ::testing::TestWithParam<std::tuple<int, bool> > {};

TEST_P(StoredTreeRoundTrip, BuiltTreeEqualsTheStoredOneAfterWriteAndRead)
{
    const int version = std::get<0>(GetParam());
    const bool swap = std::get<1>(GetParam());
    StreamSample sample;
    TypeTree built;
    GenerateTypeTreeOf(sample, built, 0);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    built.WriteStored(stored, version, swap);
    // The extra byte checks that the reader stops at the end of its own data. ReadStored advances
    // the cursor it is given, so the cursor must end exactly on this byte.
    stored.push_back(0xEE);  // whatever follows in the metadata
    TypeTree read;
    const uint8_t* cursor = stored.data();
    ASSERT_TRUE(read.ReadStored(cursor, stored.data() + stored.size(), version, swap));
    EXPECT_EQ(stored.data() + stored.size() - 1, cursor);
    // Version 3 stores no meta flags, so its alignment marks are lost.
    EXPECT_EQ(version != 3, TypeTreeIterator::Equal(built.Root(), read.Root()));
    ASSERT_EQ(built.GetNodeCount(), read.GetNodeCount());
    // Equal ignores the array flag, the index and the hidden flag, so the nodes are compared again
    // field by field. Names are compared as text because the two trees may hold them at different
    // offsets.
    for (size_t i = 0; i < built.GetNodeCount(); ++i)
    {
        const TypeTreeNode& a = built.GetNode(i);
        const TypeTreeNode& b = read.GetNode(i);
        EXPECT_EQ(a.m_Level, b.m_Level);
        EXPECT_EQ(a.m_IsArray, b.m_IsArray);
        if (version != 3)
        {
            EXPECT_EQ(a.m_MetaFlag, b.m_MetaFlag);
            EXPECT_EQ(a.m_Index, b.m_Index);
        }
        EXPECT_EQ(a.m_ByteSize, b.m_ByteSize);
        EXPECT_STREQ(TypeTreeIterator(&built, i).Name(), TypeTreeIterator(&read, i).Name());
        EXPECT_STREQ(TypeTreeIterator(&built, i).Type(), TypeTreeIterator(&read, i).Type());
    }
}

// Eleven versions in both byte orders give 22 runs.
INSTANTIATE_TEST_SUITE_P(VersionsAndByteOrders, StoredTreeRoundTrip,
                         ::testing::Combine(::testing::Values(2, 3, 5, 8, 9, 10, 11, 12, 13, 15, 17),
                                            ::testing::Bool()));

// Nested form helpers for hand-made stored trees (version 9, little-endian).
void PutString(dynamic_array<uint8_t>& out, const char* s) { out.insert(out.end(), s, s + std::strlen(s) + 1); }
// Copies the bytes in the machine's own order, so the result is little-endian on a little-endian
// host and is read with swap set to false.
void PutInt(dynamic_array<uint8_t>& out, int32_t v)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + 4);
}
// Appends one node in the nested form. A node carries its child count and no level, so the caller
// must append exactly that many children right after it, each followed by its own.
void PutNestedNode(dynamic_array<uint8_t>& out, const char* type, const char* name, int32_t size, int32_t children,
                   int32_t isArray = 0)
{
    PutString(out, type);
    PutString(out, name);
    PutInt(out, size);
    PutInt(out, 0);        // index
    PutInt(out, isArray);  // array flag
    PutInt(out, 1);        // version
    PutInt(out, 0);        // meta flags
    PutInt(out, children);
}

// Trees may name the type "SInt32" where the current code says "int". The reader maps the first to
// the second, without which these two trees would not compare equal.
TEST(StoredTypeTree, NestedSInt32IsStoredAsInt)
{
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    PutNestedNode(stored, "TwoInts", "Base", 8, 2);
    PutNestedNode(stored, "SInt32", "m_A", 4, 0);
    PutNestedNode(stored, "int", "m_B", 4, 0);
    TypeTree read;
    const uint8_t* cursor = stored.data();
    ASSERT_TRUE(read.ReadStored(cursor, stored.data() + stored.size(), 9, false));
    TwoInts value;
    TypeTree built;
    GenerateTypeTreeOf(value, built, 0);
    EXPECT_TRUE(TypeTreeIterator::Equal(built.Root(), read.Root()));
    EXPECT_EQ(GetCommonStringBlock() + 222, read.Root().FirstChild().Type());
}

// Each case must make ReadStored return false. The logs field tells two kinds of refusal apart:
// input that simply ends too early is refused silently, while contradictory content also logs the
// fatal header message.
TEST(StoredTypeTree, BadStoredTreesAreRefused)
{
    struct Case { const char* what; dynamic_array<uint8_t> bytes; int version; bool logs; };
    std::vector<Case> cases;
    {
        // Nested: 51 levels.
        Case c{"depth 50", dynamic_array<uint8_t>(kMemTempAlloc), 9, true};
        // Every node announces one child, so the chain reaches level 51. The expected message
        // shows that the depth limit stopped it, because running out of bytes logs nothing.
        for (int i = 0; i < 51; ++i)
            PutNestedNode(c.bytes, "T", "f", -1, 1);
        cases.push_back(std::move(c));
    }
    {
        Case c{"5001 children", dynamic_array<uint8_t>(kMemTempAlloc), 9, true};
        // No children follow, yet a message is expected, so the count itself must be rejected
        // before the reader looks for the first child. The negative count below works the same
        // way.
        PutNestedNode(c.bytes, "T", "f", -1, 5001);
        cases.push_back(std::move(c));
    }
    {
        Case c{"negative child count", dynamic_array<uint8_t>(kMemTempAlloc), 9, true};
        PutNestedNode(c.bytes, "T", "f", -1, -1);
        cases.push_back(std::move(c));
    }
    {
        Case c{"unterminated name", dynamic_array<uint8_t>(kMemTempAlloc), 9, false};
        // A lone character without a terminator: the search for the end of the name has to stop at
        // the end of the input.
        c.bytes.push_back('T');
        cases.push_back(std::move(c));
    }
    {
        Case c{"array without element", dynamic_array<uint8_t>(kMemTempAlloc), 9, true};
        PutNestedNode(c.bytes, "vector", "v", -1, 1);
        // Flagged as an array but holding only its size; an array node needs a second child that
        // describes the element.
        PutNestedNode(c.bytes, "Array", "Array", -1, 1, 1);
        PutNestedNode(c.bytes, "int", "size", 4, 0);
        cases.push_back(std::move(c));
    }
    // Source of the flat cases below. Each one writes this valid tree in version 17 and then
    // damages one spot, so only that spot can cause the refusal.
    TwoInts value;
    TypeTree built;
    GenerateTypeTreeOf(value, built, 0);
    {
        Case c{"flat one byte short", dynamic_array<uint8_t>(kMemTempAlloc), 17, false};
        built.WriteStored(c.bytes, 17, false);
        c.bytes.pop_back();
        cases.push_back(std::move(c));
    }
    {
        Case c{"flat name offset outside the buffer", dynamic_array<uint8_t>(kMemTempAlloc), 17, true};
        built.WriteStored(c.bytes, 17, false);
        // In the flat form 8 bytes come before the nodes and each node takes 24, so the second
        // node starts at 32 and its name offset at 40. Without the common bit, 5000 is an offset
        // into the tree's own buffer, far beyond its few short names.
        const uint32_t bad = 5000;
        std::memcpy(c.bytes.data() + 8 + 24 + 8, &bad, 4);  // second node's name offset
        cases.push_back(std::move(c));
    }
    {
        Case c{"flat common offset inside a name", dynamic_array<uint8_t>(kMemTempAlloc), 17, true};
        built.WriteStored(c.bytes, 17, false);
        // Offset 222 is the start of "int", so 223 would read as "nt". An offset inside the block
        // is not enough; it must be the start of a name. The type offset sits 4 bytes into the
        // node.
        const uint32_t bad = 223u | kCommonStringBit;
        std::memcpy(c.bytes.data() + 8 + 24 + 4, &bad, 4);
        cases.push_back(std::move(c));
    }
    {
        Case c{"flat depth jump", dynamic_array<uint8_t>(kMemTempAlloc), 17, true};
        built.WriteStored(c.bytes, 17, false);
        // Sets the second node's level to 2 directly after the root, which would leave it without
        // a parent on level 1.
        c.bytes[8 + 24 + 2] = 2;
        cases.push_back(std::move(c));
    }
    {
        Case c{"flat huge node count", dynamic_array<uint8_t>(kMemTempAlloc), 17, false};
        built.WriteStored(c.bytes, 17, false);
        // The node count is the first field. So many nodes of 24 bytes cannot fit in the input,
        // and the reader has to notice this from the remaining length before it makes room for
        // them.
        const uint32_t bad = 0xFFFFFFFF;
        std::memcpy(c.bytes.data(), &bad, 4);
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases)
    {
        // A fresh capture per case, created before the read, keeps messages of one case out of the
        // count of the next.
        LogCapture log;
        TypeTree read;
        const uint8_t* cursor = c.bytes.data();
        EXPECT_FALSE(read.ReadStored(cursor, c.bytes.data() + c.bytes.size(), c.version, false)) << c.what;
        // Expects exactly one message, so a failure deep in a nested tree must not be reported
        // again by each level on the way out.
        EXPECT_EQ(c.logs ? 1u : 0u, log.CountContaining("Fatal error while reading file. Header is invalid!")) << c.what;
    }
}
}
