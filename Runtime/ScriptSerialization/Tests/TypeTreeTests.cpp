/*
 * Builds the type tree of a C# test class and checks the node names, types, sizes and flags that
 * describe its serialized script fields. GeneratedTree runs the fields through a ProxyTransfer in
 * its constructor, and the tests then look nodes up by path.
 */
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"

#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"
#include "Serialization/ProxyTransfer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct GeneratedTree
{
    TypeTree tree{kMemTempAlloc};

    explicit GeneratedTree(const char* className)
    {
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        // The fields need a root node to hang from, so the root is opened before the field
        // commands run and closed after them.
        proxy.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
        RunScriptFieldCommands(proxy, NewTestObject(className), TestClass(className), nullptr);
        proxy.EndTransfer();
    }

    // A path is relative to the root, with a dot between levels, as in bytes.Array.data. A missing
    // node is reported as a failure, but the lookup returns it all the same.
    TypeTreeIterator Node(const char* path) const
    {
        TypeTreeIterator node = tree.Root().FindChildByPath(path);
        EXPECT_FALSE(node.IsNull()) << path;
        return node;
    }
    std::string Type(const char* path) const { return Node(path).IsNull() ? "" : Node(path).Type(); }
    int Size(const char* path) const { return Node(path).GetNode()->m_ByteSize; }
    uint32_t Flags(const char* path) const { return Node(path).GetNode()->m_MetaFlag; }
    std::string Children(const char* path) const
    {
        std::string names;
        TypeTreeIterator parent = path ? Node(path) : tree.Root();
        for (TypeTreeIterator child = parent.FirstChild(); !child.IsNull(); child = child.Next())
            names += std::string(names.empty() ? "" : " ") + child.Name();
        return names;
    }
};

const uint32_t kAlignAfter = 0x4000, kChildAligns = 0x8000;
} // namespace

TEST(ScriptFieldTypeTree, ScalarsCarryTheScriptFieldFlagsAndAlignment)
{
    GeneratedTree t("TypeTreeProbe");
    EXPECT_EQ(t.Children(nullptr), "flag letter mode bytes shorts text target tint color leaf leaves");
    EXPECT_EQ(t.Type("flag"), "UInt8");
    EXPECT_EQ(t.Size("flag"), 1);
    EXPECT_EQ(t.Flags("flag"), 0x900u | kAlignAfter);
    EXPECT_TRUE(t.tree.Root().GetNode()->m_MetaFlag & kChildAligns);
    EXPECT_EQ(t.Type("letter"), "UInt16");
    EXPECT_EQ(t.Flags("letter"), 0x2000800u | kAlignAfter);
    EXPECT_EQ(t.Type("mode"), "int");
    EXPECT_EQ(t.Size("mode"), 4);
    // An int already fills 4 bytes, so it carries no alignment flag, unlike the one-byte flag and
    // the two-byte letter.
    EXPECT_EQ(t.Flags("mode"), 0x800u);
}

TEST(ScriptFieldTypeTree, ArraysStringsReferencesAndColours)
{
    GeneratedTree t("TypeTreeProbe");
    EXPECT_EQ(t.Type("bytes"), "vector");
    EXPECT_EQ(t.Children("bytes.Array"), "size data");
    EXPECT_EQ(t.Type("bytes.Array.data"), "UInt8");
    EXPECT_EQ(t.Size("bytes.Array.data"), 1);
    // For bytes both the field and its Array node align, for shorts the field node alone.
    EXPECT_TRUE(t.Flags("bytes") & kAlignAfter);
    EXPECT_TRUE(t.Flags("bytes.Array") & kAlignAfter);
    EXPECT_TRUE(t.Flags("shorts") & kAlignAfter);
    EXPECT_FALSE(t.Flags("shorts.Array") & kAlignAfter);

    EXPECT_EQ(t.Type("text"), "string");
    EXPECT_EQ(t.Size("text"), -1);
    EXPECT_EQ(t.Size("text.Array"), -1);
    EXPECT_EQ(t.Type("text.Array.data"), "char");

    EXPECT_EQ(t.Type("target"), "PPtr<$Transform>");
    EXPECT_EQ(t.Children("target"), "m_FileID m_PathID");
    // A 4-byte file ID and an 8-byte path ID.
    EXPECT_EQ(t.Size("target"), 12);

    // Both colour fields share one type name; the children tell them apart, a single packed rgba
    // or four channels.
    EXPECT_EQ(t.Type("tint"), "ColorRGBA");
    EXPECT_EQ(t.Node("tint").GetNode()->m_Version, 2);
    EXPECT_EQ(t.Children("tint"), "rgba");
    EXPECT_EQ(t.Type("color"), "ColorRGBA");
    EXPECT_EQ(t.Children("color"), "r g b a");
}

TEST(ScriptFieldTypeTree, NestedClassesAndListsOfThem)
{
    GeneratedTree t("TypeTreeProbe");
    EXPECT_EQ(t.Type("leaf"), "ZooLeaf");
    EXPECT_EQ(t.Children("leaf"), "weight");
    // The list's own node bears the element class's name, while its data node is called Generic
    // Mono.
    EXPECT_EQ(t.Type("leaves"), "ZooLeaf");
    EXPECT_EQ(t.Type("leaves.Array.data"), "Generic Mono");
    EXPECT_EQ(t.Children("leaves.Array.data"), "weight");
    // Every node under a script field carries the field's flags.
    EXPECT_TRUE(t.Flags("leaves.Array.data.weight") & 0x800u);
}
