/*
 * Records the layout of an object as a type tree: begin and end calls must pair up, and nesting
 * them makes child nodes. m_Current is the open node; beginning a field moves it down to a new
 * child, ending one moves it back to the parent. Byte sizes and alignment marks are settled on the
 * way up, so a node's totals are complete only once its children have ended.
 */
#include "Serialization/ProxyTransfer.h"

ProxyTransfer::ProxyTransfer(TypeTree& tree, uint32_t flags, void* objectData, size_t objectSize)
    : m_Tree(tree), m_NextIndex(0), m_ObjectStart(static_cast<char*>(objectData)), m_ObjectSize(objectSize),
      m_ScriptingStart(NULL), m_ScriptingSize(0)
{
    m_Flags = flags;
}

void ProxyTransfer::BeginTransfer(const char* name, const char* typeName, char* data, TransferMetaFlags metaFlags)
{
    if (m_Current.IsNull())
    {
        m_Current = m_Tree.Root();
        CurrentNode().m_MetaFlag = metaFlags;
    }
    else
    {
        // Flags pass down by copy at this moment, so a flag added to the parent later does not
        // reach children already begun. kMetaChildAligns is masked out because it describes a
        // node's own children.
        const uint32_t inherited = CurrentNode().m_MetaFlag;
        m_Current = m_Tree.AddChild(m_Current);
        CurrentNode().m_MetaFlag = (metaFlags | inherited) & ~kMetaChildAligns;
    }
    const size_t index = m_Current.GetIndex();
    m_Tree.SetTypeName(index, typeName);
    m_Tree.SetFieldName(index, name);
    TypeTreeNode& node = CurrentNode();
    node.m_ByteSize = 0;
    if ((node.m_MetaFlag & kMetaUnindexed) && (m_Flags & kTransferSkipUnindexed))
        node.m_Index = -1;
    else
        node.m_Index = m_NextIndex++;

    if (m_ObjectStart != NULL && data != NULL)
    {
        // Offsets are relative to the block holding the field, and the top bit marks the scripting
        // block: 16 bytes into the object gives 16, 16 bytes into the scripting block gives
        // 0x80000010. An address in neither block sets no offset.
        if (data >= m_ObjectStart && data < m_ObjectStart + m_ObjectSize)
            m_Tree.SetByteOffset(index, static_cast<int32_t>(data - m_ObjectStart));
        else if (m_ScriptingStart != NULL && data >= m_ScriptingStart && data < m_ScriptingStart + m_ScriptingSize)
            m_Tree.SetByteOffset(index, static_cast<int32_t>(static_cast<uint32_t>(data - m_ScriptingStart) | 0x80000000u));
    }
}

void ProxyTransfer::EndTransfer()
{
    const TypeTreeIterator child = m_Current;
    m_Current = child.Parent();
    if (m_Current.IsNull())
        return;
    const TypeTreeNode& done = m_Tree.GetNode(child.GetIndex());
    TypeTreeNode& parent = CurrentNode();
    // -1 means variable size and is sticky: children of 4 and 8 bytes give 12, but one child of -1
    // makes each enclosing node -1 as it closes.
    if (parent.m_ByteSize == -1 || done.m_ByteSize == -1)
        parent.m_ByteSize = -1;
    else
        parent.m_ByteSize += done.m_ByteSize;
    if (done.m_MetaFlag & kMetaChildAligns)
        parent.m_MetaFlag |= kMetaChildAligns;
}

void ProxyTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t& count,
                                       TransferMetaFlags metaFlags)
{
    BeginTransfer(name, typeName, NULL, metaFlags);
    CurrentNode().m_IsArray = 1;
    BeginTransfer("size", "int", reinterpret_cast<char*>(&count), kNoTransferFlags);
    CurrentNode().m_ByteSize = 4;
    EndTransfer();
}

void ProxyTransfer::EndArrayTransfer()
{
    // Replaces the sum of the count and element sizes, since the length varies per object.
    CurrentNode().m_ByteSize = -1;
    EndTransfer();
}

void ProxyTransfer::SetVersion(int version) { CurrentNode().m_Version = static_cast<int16_t>(version); }

void ProxyTransfer::AddMetaFlag(TransferMetaFlags metaFlags) { CurrentNode().m_MetaFlag |= metaFlags; }

void ProxyTransfer::Align()
{
    if (m_Current.IsNull())
        return;
    TypeTreeIterator child = m_Current.FirstChild();
    if (child.IsNull())
        return;
    // Alignment follows the last child written so far, so call this after that child has ended.
    child = child.Last();
    m_Tree.GetNode(child.GetIndex()).m_MetaFlag |= kMetaAlignAfter;
    CurrentNode().m_MetaFlag |= kMetaChildAligns;
}

void ProxyTransfer::TransferTypeless(unsigned*, const char* name, TransferMetaFlags metaFlags)
{
    BeginTransfer(name, "TypelessData", NULL, kNoTransferFlags);
    CurrentNode().m_IsArray = 1;
    int32_t count = 0;
    BeginTransfer("size", "int", reinterpret_cast<char*>(&count), kNoTransferFlags);
    CurrentNode().m_ByteSize = 4;
    EndTransfer();
    uint8_t element = 0;
    BeginTransfer("data", "UInt8", reinterpret_cast<char*>(&element), metaFlags);
    CurrentNode().m_ByteSize = 1;
    EndTransfer();
    CurrentNode().m_ByteSize = -1;
    EndTransfer();
    // The array node is closed by now, so it is the last child that gets the alignment mark.
    Align();
}

void ProxyTransfer::TransferResourceImage(ActiveResourceImage, const char* name, StreamingInfo& info, void*, unsigned)
{
    BeginTransfer(name, "StreamingInfo", reinterpret_cast<char*>(&info), kNoTransferFlags);
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    Transfer(info.path, "path");
    EndTransfer();
}
