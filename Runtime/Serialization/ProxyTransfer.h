#pragma once
// The type-tree builder: running a Transfer through it records each field as a node of a
// TypeTree; it reads and writes no data.

#include "Serialization/SerializeTraits.h"
#include "Serialization/StreamingInfo.h"
#include "Serialization/TypeTree.h"

class ProxyTransfer : public TransferBase
{
public:
    ProxyTransfer(TypeTree& tree, uint32_t flags, void* objectData, size_t objectSize);

    // The managed instance's data range (byte offsets inside it get bit 31).
    void SetScriptingObject(void* data, size_t size)
    {
        m_ScriptingStart = static_cast<char*>(data);
        m_ScriptingSize = size;
    }

    bool NeedNonCriticalMetaFlags() const { return (m_Flags & kTransferSkipNonCriticalMetaFlags) == 0; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }

    void BeginTransfer(const char* name, const char* typeName, char* data, TransferMetaFlags metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, int32_t& count, TransferMetaFlags metaFlags);
    void EndArrayTransfer();
    void SetVersion(int version);
    void AddMetaFlag(TransferMetaFlags metaFlags);
    void Align();

    template<class T>
    void Transfer(T& data, const char* name, int metaFlags = 0)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), metaFlags);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, int metaFlags = 0)
    {
        BeginTransfer(name, typeName, reinterpret_cast<char*>(&data), static_cast<TransferMetaFlags>(metaFlags));
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }
    template<class T>
    void TransferRoot(T& object)
    {
        Transfer(object, "Base");
    }

    template<class T>
    void TransferBasicData(T&)
    {
        m_Tree.GetNode(m_Current.GetIndex()).m_ByteSize = static_cast<int32_t>(sizeof(T));
    }

    // One element stands for all: "Array" with "size" and one "data".
    template<class Container>
    void TransferSTLStyleArray(Container&, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typename SerializeTraits<Container>::value_type element{};
        int32_t count = 0;
        BeginArrayTransfer("Array", "Array", count, metaFlags);
        Transfer(element, "data");
        EndArrayTransfer();
    }
    template<class Container>
    void TransferSTLStyleMap(Container& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferSTLStyleArray(data, metaFlags);
    }

    void TransferPPtr(int32_t&)
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID", kMetaHidden);
        Transfer(pathID, "m_PathID", kMetaHidden);
    }

    void TransferTypeless(unsigned* byteCount, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferTypelessData(unsigned, void*, TransferMetaFlags = kNoTransferFlags) {}
    void TransferResourceImage(ActiveResourceImage image, const char* name, StreamingInfo& info, void* data,
                               unsigned byteCount);

private:
    TypeTreeNode& CurrentNode() { return m_Tree.GetNode(m_Current.GetIndex()); }

    TypeTreeIterator m_Current;
    TypeTree& m_Tree;
    int32_t m_NextIndex;
    char* m_ObjectStart;
    size_t m_ObjectSize;
    char* m_ScriptingStart;
    size_t m_ScriptingSize;
};

// Builds the complete tree of a value whose root is named "Base" (the form objects use).
template<class T>
void GenerateTypeTreeOf(T& value, TypeTree& tree, uint32_t flags)
{
    tree.Reset();
    ProxyTransfer proxy(tree, flags, &value, sizeof(T));
    proxy.TransferRoot(value);
}
