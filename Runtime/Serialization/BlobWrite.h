#pragma once
// Turns a tree of plain structures joined by offset pointers into one relocatable block: every
// pointer is stored as the distance from its own location to its data, so the block can be
// copied anywhere and used in place.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/SwapEndian.h"

#include <deque>

class BlobWrite : public TransferBase
{
public:
    struct StackedBlock
    {
        uint64_t offset;
        uint64_t used;
        const void* source;
        uint64_t size;
    };
    // Where an offset pointer and its data went, for copy reduction (0xFFFFF for a null pointer).
    struct ReduceCopyData
    {
        uint64_t pointerLocation = 0xFFFFF;
        uint64_t dataStart = 0xFFFFF;
        uint64_t outputSizeBefore = 0xFFFFF;
    };

    BlobWrite(dynamic_array<uint8_t>& output, uint32_t flags, int targetPlatform);

    void SetReduceCopy(bool reduce) { m_ReduceCopy = reduce; }
    bool ConvertEndianess() const { return m_SwapBytes; }
    bool Use64BitOffsetPtr() const { return m_Use64BitOffsets; }
    bool AllowDataLayoutValidation() const { return m_Use64BitOffsets; }
    int GetBuildingTargetPlatform() const { return m_TargetPlatform; }
    // For -1: whether the target platform is 1 or more; otherwise whether it is that platform.
    bool IsBuildingTargetPlatform(int platform) const
    {
        return platform == -1 ? m_TargetPlatform >= 1 : platform == m_TargetPlatform;
    }
    bool HasOffsetPtrWithDebugPtr() const { return false; }
    void ValidateSerializedLayout(void*, const char*) {}
    bool IsBlobWrite() const { return true; }
    bool IsWriting() const { return true; }
    bool IsWritingPPtr() const { return true; }
    bool IsSerializingForGameRelease() const { return true; }
    bool IsWritingGameReleaseData() const { return true; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kTransferFileData) != 0; }

    static size_t AlignAddress(size_t address, size_t alignment) { return address + ((alignment - 1) & (0 - address)); }
    size_t GetActiveOffset() const { return static_cast<size_t>(m_Blocks.back().offset + m_Blocks.back().used); }
    uint8_t* GetActiveBlobPtr() { return m_Output.data() + GetActiveOffset(); }

    void Push(size_t size, const void* source, size_t alignment);
    void TransferPtrImpl(bool valid, ReduceCopyData* data, size_t alignment);
    void ReduceCopyImpl(const ReduceCopyData& data, size_t alignment);
    void WritePtrValueAtLocation(size_t location, int64_t value);

    // A value: its own block when none is open for it yet, aligned to its alignment.
    template<class T>
    void Transfer(T& data, const char*, int = 0)
    {
        const bool pushed = m_PushOnNextTransfer;
        if (pushed)
            Push(sizeof(T), &data, alignof(T));
        StackedBlock& top = m_Blocks.back();
        top.used = AlignAddress(static_cast<size_t>(top.offset + top.used), alignof(T)) - top.offset;
        SerializeTraits<T>::Transfer(data, *this);
        if (pushed)
            m_Blocks.pop_back();
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, int flags = 0)
    {
        Transfer(data, name, flags);
    }
    template<class T>
    void TransferRoot(T& data)
    {
        Transfer(data, "Base");
    }
    template<class T>
    void TransferBasicData(T& data)
    {
        T value = data;
        if (m_SwapBytes)
            SwapEndianBytes(value);
        std::memcpy(GetActiveBlobPtr(), &value, sizeof(T));
        m_Blocks.back().used += sizeof(T);
    }
    // An offset pointer to one value (null allowed).
    template<class T>
    void TransferOffsetPtr(T* target, const char* name)
    {
        ReduceCopyData data;
        TransferPtrImpl(target != NULL, &data, alignof(T));
        if (target != NULL)
            Transfer(*target, name);
        ReduceCopyImpl(data, alignof(T));
    }
    // An offset pointer to an array of count values.
    template<class T>
    void TransferBlobArray(T* elements, uint32_t count, const char*)
    {
        ReduceCopyData data;
        TransferPtrImpl(count > 0, &data, alignof(T));
        if (count > 0)
        {
            Push(count * sizeof(T), elements, alignof(T));
            for (uint32_t i = 0; i < count; ++i)
                Transfer(elements[i], "data");
            m_Blocks.pop_back();
        }
        ReduceCopyImpl(data, alignof(T));
    }
    void Align() {}

private:
    dynamic_array<uint8_t>& m_Output;
    int m_TargetPlatform;
    bool m_PushOnNextTransfer;
    bool m_ReduceCopy;
    bool m_Use64BitOffsets;
    bool m_SwapBytes;
    std::deque<StackedBlock> m_Blocks;
};
