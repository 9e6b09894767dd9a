/*
 * Keeps a type tree as one array of nodes in depth-first order, where a node's level alone tells
 * its place, so iterators find children, siblings and parents by scanning levels. Names are
 * offsets, either into the shared common strings or into the tree's own buffer, with
 * kCommonStringBit telling the two apart. A tree is built with Reset, AddChild and Intern, or
 * loaded by ReadStored, which picks the flat or the nested layout from the file version and then
 * runs Validate. WriteStored makes the same choice, so both directions must change together.
 */
#include "Serialization/TypeTree.h"

#include "Serialization/SerializationLog.h"
#include "Serialization/SwapEndian.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* kHeaderInvalid = "Fatal error while reading file. Header is invalid!";
const int kMaxNestedDepth = 50;
const uint32_t kMaxNestedChildren = 5000;

// On too little input it returns false and leaves the cursor where it was. The cursor must not be
// past the end, because the difference is cast to an unsigned size. Copying with memcpy allows
// values at unaligned addresses.
template<class T>
bool ReadValue(const uint8_t*& cursor, const uint8_t* end, bool swapBytes, T& value)
{
    if (static_cast<size_t>(end - cursor) < sizeof(T))
        return false;
    std::memcpy(&value, cursor, sizeof(T));
    cursor += sizeof(T);
    if (swapBytes)
        SwapEndianBytes(value);
    return true;
}

// Hands back a pointer into the input instead of a copy, so the text lives only as long as that
// buffer. Input without a terminator before the end fails and leaves the cursor unmoved.
bool ReadCString(const uint8_t*& cursor, const uint8_t* end, const char*& text)
{
    const void* zero = std::memchr(cursor, 0, static_cast<size_t>(end - cursor));
    if (zero == NULL)
        return false;
    text = reinterpret_cast<const char*>(cursor);
    cursor = static_cast<const uint8_t*>(zero) + 1;
    return true;
}

// Room for `count` more bytes, grown by doubling: resize alone reallocates to the exact size, which
// made writing a large type tree value by value quadratic.
void GrowFor(dynamic_array<uint8_t>& out, size_t count)
{
    // With size 62, capacity 64 and 4 more bytes, this reserves max(128, 66) = 128. The second
    // operand covers a request larger than doubling would give, and an empty array with capacity
    // 0.
    if (out.size() + count > out.capacity())
        out.reserve(std::max(out.capacity() * 2, out.size() + count));
}

template<class T>
void WriteValue(dynamic_array<uint8_t>& out, T value, bool swapBytes)
{
    if (swapBytes)
        SwapEndianBytes(value);
    const size_t at = out.size();
    GrowFor(out, sizeof(T));
    out.resize_uninitialized(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

void WriteCString(dynamic_array<uint8_t>& out, const char* text)
{
    // The terminator is counted and written too, since ReadCString finds the end of the text by
    // it.
    const size_t length = std::strlen(text) + 1;
    const size_t at = out.size();
    GrowFor(out, length);
    out.resize_uninitialized(at + length);
    std::memcpy(out.data() + at, text, length);
}

TypeTreeNode MakeNode(int level)
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Level = static_cast<uint8_t>(level);
    node.m_IsArray = 0;
    node.m_TypeStrOffset = 0;
    node.m_NameStrOffset = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}
}

// ---------------------------------------------------------------------------------------------
// TypeTreeIterator

const TypeTreeNode* TypeTreeIterator::GetNode() const { return &m_Tree->GetNode(m_Index); }

// In depth-first order a first child can only be the very next node, and it is one only if it lies
// exactly one level deeper. For levels 0, 1, 2, 1, the first child of node 0 is node 1, and node 2
// has none.
TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    const size_t next = m_Index + 1;
    if (next < m_Tree->GetNodeCount() && m_Tree->GetNode(next).m_Level == GetNode()->m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

// Skips the deeper nodes of this node's own subtree. For levels 0, 1, 2, 1, the sibling after node
// 1 is node 3. A shallower node means the parent's subtree has ended, so the result is null.
TypeTreeIterator TypeTreeIterator::Next() const
{
    const uint8_t level = GetNode()->m_Level;
    for (size_t i = m_Index + 1; i < m_Tree->GetNodeCount(); ++i)
    {
        const uint8_t other = m_Tree->GetNode(i).m_Level;
        if (other <= level)
            return other == level ? TypeTreeIterator(m_Tree, i) : TypeTreeIterator();
    }
    return TypeTreeIterator();
}

// Gives the last sibling at this level, or this node itself when no sibling follows.
TypeTreeIterator TypeTreeIterator::Last() const
{
    TypeTreeIterator last = *this;
    for (TypeTreeIterator it = Next(); !it.IsNull(); it = it.Next())
        last = it;
    return last;
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    const uint8_t level = GetNode()->m_Level;
    if (level == 0)
        return TypeTreeIterator();
    // The nearest earlier node one level up is the parent. The test runs before the decrement, so
    // the unsigned index visits m_Index - 1 down to 0 and stops without wrapping.
    for (size_t i = m_Index; i-- > 0;)
        if (m_Tree->GetNode(i).m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i);
    return TypeTreeIterator();
}

const char* TypeTreeIterator::Type() const { return m_Tree->GetString(GetNode()->m_TypeStrOffset); }
const char* TypeTreeIterator::Name() const { return m_Tree->GetString(GetNode()->m_NameStrOffset); }

// The offset array may be shorter than the node array or empty, as after loading a stored tree; -1
// stands for an offset that was never set.
int32_t TypeTreeIterator::ByteOffset() const
{
    const dynamic_array<int32_t>& offsets = m_Tree->GetByteOffsets();
    return m_Index < offsets.size() ? offsets[m_Index] : -1;
}

// Descends one level for each dot-separated part: "a.b" looks for a child "a" and then for "b"
// among its children. A missing part, or a null starting iterator, gives a null iterator.
TypeTreeIterator TypeTreeIterator::FindChildByPath(const char* path) const
{
    TypeTreeIterator current = *this;
    const char* part = path;
    while (!current.IsNull())
    {
        const char* dot = std::strchr(part, '.');
        const size_t length = dot != NULL ? static_cast<size_t>(dot - part) : std::strlen(part);
        TypeTreeIterator child = current.FirstChild();
        while (!child.IsNull())
        {
            const char* name = child.Name();
            // The check for a terminator after the matched part demands a whole name, so "m_Pos"
            // does not match "m_Position".
            if (std::strncmp(name, part, length) == 0 && name[length] == '\0')
                break;
            child = child.Next();
        }
        if (child.IsNull() || dot == NULL)
            return child;
        current = child;
        part = dot + 1;
    }
    return TypeTreeIterator();
}

// Compares two subtrees recursively, children pairwise in order. Both iterators must be non-null
// because their nodes are read at once. The index, the level and the array mark are left out of
// the comparison.
bool TypeTreeIterator::Equal(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    const TypeTreeNode* x = a.GetNode();
    const TypeTreeNode* y = b.GetNode();
    // XOR leaves the bits in which the flags differ, and the mask keeps just the align-after bit,
    // so a difference in any other meta flag still counts as equal.
    if (x->m_ByteSize != y->m_ByteSize || x->m_Version != y->m_Version ||
        ((x->m_MetaFlag ^ y->m_MetaFlag) & kMetaAlignAfter) != 0 || !TypeTreeNamesEqual(a.Name(), b.Name()) ||
        !TypeTreeNamesEqual(a.Type(), b.Type()))
        return false;
    TypeTreeIterator i = a.FirstChild();
    TypeTreeIterator j = b.FirstChild();
    for (; !i.IsNull() && !j.IsNull(); i = i.Next(), j = j.Next())
        if (!Equal(i, j))
            return false;
    // Both child lists must end together; otherwise one node has extra children.
    return i.IsNull() && j.IsNull();
}

// ---------------------------------------------------------------------------------------------
// TypeTree

TypeTree::TypeTree(MemLabelIdentifier label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    Reset();
}

// The copy allocates under kMemTypeTree, whatever label the source was built with.
TypeTree::TypeTree(const TypeTree& other) : m_Nodes(kMemTypeTree), m_StringBuffer(kMemTypeTree), m_ByteOffsets(kMemTypeTree)
{
    *this = other;
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this != &other)
    {
        m_Nodes.assign(other.m_Nodes.begin(), other.m_Nodes.end());
        m_StringBuffer.assign(other.m_StringBuffer.begin(), other.m_StringBuffer.end());
        m_ByteOffsets.assign(other.m_ByteOffsets.begin(), other.m_ByteOffsets.end());
    }
    return *this;
}

// A reset tree has exactly one node, the root at level 0, so the builder has a parent for its
// first AddChild.
void TypeTree::Reset()
{
    m_Nodes.clear();
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
    m_Nodes.push_back(MakeNode(0));
}

// Appends at the end of the array, so the tree must be built depth-first: the parent has to be the
// last node or one of its ancestors, or the new node would fall under another parent. Iterators
// hold an index, so they stay usable when the array reallocates.
TypeTreeIterator TypeTree::AddChild(const TypeTreeIterator& parent)
{
    m_Nodes.push_back(MakeNode(parent.GetNode()->m_Level + 1));
    return TypeTreeIterator(this, m_Nodes.size() - 1);
}

void TypeTree::SetByteOffset(size_t index, int32_t offset)
{
    // Gaps are filled with -1. Setting index 3 in an empty array gives -1, -1, -1 and then the
    // offset.
    if (m_ByteOffsets.size() < index + 1)
        m_ByteOffsets.resize_initialized(index + 1, -1);
    m_ByteOffsets[index] = offset;
}

// Equal texts share one offset. Common strings are tried first and take no room in the buffer; the
// rest are found by a linear walk or appended.
uint32_t TypeTree::Intern(const char* text)
{
    const int32_t common = FindCommonStringOffset(text);
    if (common >= 0)
        return static_cast<uint32_t>(common) | kCommonStringBit;
    const size_t length = std::strlen(text);
    // Steps from string to string over the terminators. If the buffer holds "ab" and "cde", they
    // sit at offsets 0 and 3, and a new text goes to offset 7.
    for (size_t pos = 0; pos < m_StringBuffer.size();)
    {
        const char* name = m_StringBuffer.data() + pos;
        const size_t nameLength = std::strlen(name);
        if (nameLength == length && std::memcmp(name, text, length) == 0)
            return static_cast<uint32_t>(pos);
        pos += nameLength + 1;
    }
    const uint32_t offset = static_cast<uint32_t>(m_StringBuffer.size());
    m_StringBuffer.insert(m_StringBuffer.end(), text, text + length + 1);
    return offset;
}

const char* TypeTree::GetString(uint32_t offset) const
{
    if (offset & kCommonStringBit)
        return GetCommonStringBlock() + (offset & ~kCommonStringBit);
    // A node never named (a class that transfers nothing leaves its root so) reads as "".
    if (offset >= m_StringBuffer.size())
        return "";
    return m_StringBuffer.data() + offset;
}

// Every offset names a terminated string, depths form one tree, sizes are -1 or more, and every
// array node has its count and element children.
bool TypeTree::Validate() const
{
    if (m_Nodes.empty() || m_Nodes[0].m_Level != 0)
        return false;
    // If the last byte is zero, a string starting anywhere inside the buffer ends within it, so
    // checking the offset against the size is enough for each node.
    const bool bufferTerminated = !m_StringBuffer.empty() && m_StringBuffer.back() == '\0';
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const TypeTreeNode& node = m_Nodes[i];
        // Going down the array, the level may rise by one at most but may drop by any amount,
        // though never to 0, which would start a second root. Levels 0, 1, 3 fail because the last
        // node has no parent.
        if (i > 0 && (node.m_Level == 0 || node.m_Level > m_Nodes[i - 1].m_Level + 1))
            return false;
        for (uint32_t offset : {node.m_TypeStrOffset, node.m_NameStrOffset})
        {
            if (offset & kCommonStringBit)
            {
                if (!IsCommonStringName(offset & ~kCommonStringBit))
                    return false;
            }
            else if (!bufferTerminated || offset >= m_StringBuffer.size())
                return false;
        }
        if (node.m_ByteSize < -1)
            return false;
        if (node.m_IsArray)
        {
            // The first child must be the 4-byte count, and a sibling must follow it to describe
            // the elements.
            TypeTreeIterator count = TypeTreeIterator(this, i).FirstChild();
            if (count.IsNull() || count.GetNode()->m_ByteSize != 4 || count.Next().IsNull())
                return false;
        }
    }
    return true;
}

// Clears even the root before reading, so after a false result the tree may be empty or partly
// filled, and the cursor may have moved.
bool TypeTree::ReadStored(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swapBytes)
{
    m_Nodes.clear();
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
    bool ok;
    // Version 11 uses the nested layout although version 10 uses the flat one, so this cannot
    // become a single threshold. WriteStored repeats the test.
    if (fileVersion == 10 || fileVersion >= 12)
        ok = ReadFlat(cursor, end, swapBytes);
    else
        ok = ReadNested(cursor, end, fileVersion, swapBytes, 0);
    if (ok && !Validate())
    {
        SerializationLog(kHeaderInvalid, __LINE__);
        ok = false;
    }
    return ok;
}

bool TypeTree::ReadFlat(const uint8_t*& cursor, const uint8_t* end, bool swapBytes)
{
    uint32_t nodeCount = 0;
    uint32_t stringSize = 0;
    if (!ReadValue(cursor, end, swapBytes, nodeCount) || !ReadValue(cursor, end, swapBytes, stringSize))
        return false;
    // Computed in 64 bits so that the product of two 32-bit quantities cannot wrap, and checked
    // before the resize so that a false count fails without a huge allocation.
    const uint64_t needed = static_cast<uint64_t>(nodeCount) * sizeof(TypeTreeNode) + stringSize;
    if (needed > static_cast<uint64_t>(end - cursor))
        return false;
    m_Nodes.resize(nodeCount);
    if (nodeCount != 0)  // an empty array has no storage to copy into
        std::memcpy(m_Nodes.data(), cursor, static_cast<size_t>(nodeCount) * sizeof(TypeTreeNode));
    cursor += static_cast<size_t>(nodeCount) * sizeof(TypeTreeNode);
    if (swapBytes)
    {
        // The nodes were copied as raw memory, so each multi-byte field is swapped in place. The
        // level and the array mark are single bytes and need nothing.
        for (TypeTreeNode& node : m_Nodes)
        {
            SwapEndianBytes(node.m_Version);
            SwapEndianBytes(node.m_TypeStrOffset);
            SwapEndianBytes(node.m_NameStrOffset);
            SwapEndianBytes(node.m_ByteSize);
            SwapEndianBytes(node.m_Index);
            SwapEndianBytes(node.m_MetaFlag);
        }
    }
    m_StringBuffer.resize(stringSize);
    if (stringSize != 0)
        std::memcpy(m_StringBuffer.data(), cursor, stringSize);
    cursor += stringSize;
    return true;
}

// Reads one node and then its children by recursion. The parent is pushed before its children,
// which gives the depth-first order that the iterators depend on. Depths 0 to 49 are accepted.
bool TypeTree::ReadNested(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swapBytes, int depth)
{
    if (depth >= kMaxNestedDepth)
    {
        SerializationLog(kHeaderInvalid, __LINE__);
        return false;
    }
    const char* type;
    const char* name;
    if (!ReadCString(cursor, end, type) || !ReadCString(cursor, end, name))
        return false;
    TypeTreeNode node = MakeNode(depth);
    // These two spellings are replaced before interning, so that name lookups and comparisons meet
    // "int" and "unsigned int" only.
    if (std::strcmp(type, "SInt32") == 0)
        type = "int";
    else if (std::strcmp(type, "UInt32") == 0)
        type = "unsigned int";
    int32_t byteSize = 0, index = -1, isArray = 0, version = 1, childCount = 0;
    uint32_t metaFlags = 0;
    if (!ReadValue(cursor, end, swapBytes, byteSize))
        return false;
    // Version 2 has one more 4-byte value here. It is skipped, and WriteNested puts a zero in its
    // place.
    if (fileVersion == 2)
    {
        if (end - cursor < 4)
            return false;
        cursor += 4;
    }
    // Version 3 stores neither the index nor the meta flags, so they keep their starting values of
    // -1 and 0.
    if (fileVersion != 3 && !ReadValue(cursor, end, swapBytes, index))
        return false;
    if (!ReadValue(cursor, end, swapBytes, isArray) || !ReadValue(cursor, end, swapBytes, version))
        return false;
    if (fileVersion != 3 && !ReadValue(cursor, end, swapBytes, metaFlags))
        return false;
    if (!ReadValue(cursor, end, swapBytes, childCount))
        return false;
    node.m_ByteSize = byteSize;
    node.m_Index = index;
    node.m_IsArray = static_cast<uint8_t>(isArray & 0xFF);
    node.m_Version = static_cast<int16_t>(version & 0xFFFF);
    node.m_MetaFlag = metaFlags;
    // The node is reached again by index, because the recursion below appends to the same array
    // and may move it.
    const size_t at = m_Nodes.size();
    m_Nodes.push_back(node);
    m_Nodes[at].m_TypeStrOffset = Intern(type);
    m_Nodes[at].m_NameStrOffset = Intern(name);
    // The cast turns a negative count into a very large one, so this single test rejects both: -1
    // becomes 4294967295, while 5000 still passes.
    if (static_cast<uint32_t>(childCount) > kMaxNestedChildren)
    {
        SerializationLog(kHeaderInvalid, __LINE__);
        return false;
    }
    for (int32_t i = 0; i < childCount; ++i)
        if (!ReadNested(cursor, end, fileVersion, swapBytes, depth + 1))
            return false;
    return true;
}

void TypeTree::WriteStored(dynamic_array<uint8_t>& out, int fileVersion, bool swapBytes) const
{
    if (fileVersion == 10 || fileVersion >= 12)
    {
        WriteValue(out, static_cast<uint32_t>(m_Nodes.size()), swapBytes);
        WriteValue(out, static_cast<uint32_t>(m_StringBuffer.size()), swapBytes);
        // Fields go out one at a time in the order in which ReadFlat expects them in memory, so
        // this order and the layout of TypeTreeNode must stay in step. Byte offsets are not
        // stored.
        for (const TypeTreeNode& node : m_Nodes)
        {
            WriteValue(out, node.m_Version, swapBytes);
            WriteValue(out, node.m_Level, false);
            WriteValue(out, node.m_IsArray, false);
            WriteValue(out, node.m_TypeStrOffset, swapBytes);
            WriteValue(out, node.m_NameStrOffset, swapBytes);
            WriteValue(out, node.m_ByteSize, swapBytes);
            WriteValue(out, node.m_Index, swapBytes);
            WriteValue(out, node.m_MetaFlag, swapBytes);
        }
        out.insert(out.end(), m_StringBuffer.begin(), m_StringBuffer.end());
    }
    else
        WriteNested(out, 0, fileVersion, swapBytes);
}

// Writes the fields in the order ReadNested takes them, with the names as inline text, so common
// strings and the buffer's strings look alike in this layout.
void TypeTree::WriteNested(dynamic_array<uint8_t>& out, size_t index, int fileVersion, bool swapBytes) const
{
    const TypeTreeIterator it(this, index);
    const TypeTreeNode& node = m_Nodes[index];
    WriteCString(out, it.Type());
    WriteCString(out, it.Name());
    WriteValue(out, node.m_ByteSize, swapBytes);
    if (fileVersion == 2)
        WriteValue(out, int32_t(0), swapBytes);
    if (fileVersion != 3)
        WriteValue(out, node.m_Index, swapBytes);
    WriteValue(out, int32_t(node.m_IsArray), swapBytes);
    WriteValue(out, int32_t(node.m_Version), swapBytes);
    if (fileVersion != 3)
        WriteValue(out, node.m_MetaFlag, swapBytes);
    // The reader needs the count before the first child, so the children are walked once to count
    // them and again to write them.
    int32_t children = 0;
    for (TypeTreeIterator c = it.FirstChild(); !c.IsNull(); c = c.Next())
        ++children;
    WriteValue(out, children, swapBytes);
    for (TypeTreeIterator c = it.FirstChild(); !c.IsNull(); c = c.Next())
        WriteNested(out, c.GetIndex(), fileVersion, swapBytes);
}
