#pragma once
// The serialized layout of one class: every field with its name, type, size, version, array
// flag and meta flags, as nodes in pre-order (a node, its whole subtree, then its next sibling).

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Serialization/CommonString.h"
#include "Serialization/TransferBase.h"

#include <cstdint>

// One node; also the record of the flat stored form (24 bytes).
struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Level;
    uint8_t m_IsArray;
    uint32_t m_TypeStrOffset;
    uint32_t m_NameStrOffset;
    int32_t m_ByteSize;
    int32_t m_Index;
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "stored node record");

class TypeTree;

// A position in a tree: (tree, node index). A null iterator has no tree.
class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(NULL), m_Index(0) {}
    TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == NULL; }
    const TypeTree* GetTree() const { return m_Tree; }
    size_t GetIndex() const { return m_Index; }
    const TypeTreeNode* GetNode() const;

    TypeTreeIterator FirstChild() const;
    // The next node at the same depth before any shallower node; null when this is the last child.
    TypeTreeIterator Next() const;
    TypeTreeIterator Last() const;
    TypeTreeIterator Parent() const;
    const char* Type() const;
    const char* Name() const;
    int32_t ByteOffset() const;
    // A chain of field names joined by "." below this node; null when any part is missing.
    TypeTreeIterator FindChildByPath(const char* path) const;

    bool operator==(const TypeTreeIterator& o) const { return m_Tree == o.m_Tree && m_Index == o.m_Index; }
    bool operator!=(const TypeTreeIterator& o) const { return !(*this == o); }

    // Same byte size, version, field name, type name and kMetaAlignAfter bit, and pairwise equal
    // children. Depth, array flag, index and the other meta flags are not compared.
    static bool Equal(const TypeTreeIterator& a, const TypeTreeIterator& b);

private:
    const TypeTree* m_Tree;
    size_t m_Index;
};

class TypeTree
{
public:
    explicit TypeTree(MemLabelIdentifier label = kMemTypeTree);
    TypeTree(const TypeTree& other);
    TypeTree& operator=(const TypeTree& other);

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    const TypeTreeNode& GetNode(size_t index) const { return m_Nodes[index]; }
    TypeTreeNode& GetNode(size_t index) { return m_Nodes[index]; }
    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& GetByteOffsets() const { return m_ByteOffsets; }

    // Back to a lone root node.
    void Reset();
    // Appends a child of `parent` at the end of the node array.
    TypeTreeIterator AddChild(const TypeTreeIterator& parent);
    void SetTypeName(size_t index, const char* text) { m_Nodes[index].m_TypeStrOffset = Intern(text); }
    void SetFieldName(size_t index, const char* text) { m_Nodes[index].m_NameStrOffset = Intern(text); }
    void SetByteOffset(size_t index, int32_t offset);

    // The offset of a name: a common name (bit 31 set) or a name of this tree's buffer, added
    // when new.
    uint32_t Intern(const char* text);
    const char* GetString(uint32_t offset) const;

    // Reads a stored tree at `cursor` (advanced past it), not beyond `end`. Versions 10 and 12+
    // use the flat form, the others the nested form. Offsets, depths and array shapes are
    // validated; false on any failure.
    bool ReadStored(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swapBytes);
    // Appends the stored form for a file version.
    void WriteStored(dynamic_array<uint8_t>& out, int fileVersion, bool swapBytes) const;

private:
    bool ReadFlat(const uint8_t*& cursor, const uint8_t* end, bool swapBytes);
    bool ReadNested(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swapBytes, int depth);
    void WriteNested(dynamic_array<uint8_t>& out, size_t index, int fileVersion, bool swapBytes) const;
    bool Validate() const;

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};
