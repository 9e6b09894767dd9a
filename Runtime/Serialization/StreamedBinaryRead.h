#pragma once
// The compact stream reader: no names, no type lookups; values are copied straight out of the
// current cache block. kSwap reads a big-endian stream.

#include "Serialization/CachedReader.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/StreamingInfo.h"
#include "Serialization/SwapEndian.h"

class ConstantString;

template<bool kSwap>
class StreamedBinaryRead : public TransferBase
{
public:
    // Sets the pass's flags and returns the reader for the caller to attach (BeginRead).
    CachedReader& Init(uint32_t flags)
    {
        m_Flags = flags;
        return m_Cache;
    }
    CachedReader& GetCachedReader() { return m_Cache; }

    bool IsReading() const { return true; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kTransferFileData) != 0; }

    template<class T>
    void Transfer(T& data, const char*, int = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char*, const char*, int = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    // An object's whole state, as its redirect entry point passes it.
    template<class T>
    void TransferRoot(T& object)
    {
        SerializeTraits<T>::Transfer(object, *this);
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        m_Cache.Read(data);
        if constexpr (kSwap)
            SwapEndianBytes(data);
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags = kNoTransferFlags);
    template<class Container>
    void TransferSTLStyleMap(Container& data, TransferMetaFlags = kNoTransferFlags);

    // A reference: (file id, path id) mapped through the persistent manager in file passes; in
    // memory passes the instance id sits in the file id's place and the path id is dropped.
    void TransferPPtr(int32_t& instanceID);

    void Align() { m_Cache.Align(); }
    void ReadDirect(void* data, int byteCount) { m_Cache.ReadSpan(data, static_cast<size_t>(byteCount)); }

    void TransferTypeless(unsigned* byteCount, const char* name, TransferMetaFlags = kNoTransferFlags);
    void TransferTypelessData(unsigned byteCount, void* data, TransferMetaFlags = kNoTransferFlags);
    void TransferResourceImage(ActiveResourceImage image, const char* name, StreamingInfo& info, void* buffer,
                               unsigned byteCount);

    // Reads a stored element count and refuses one that cannot fit in the bytes left in the pass
    // (each element takes at least minimumElementSize bytes). A refused count fails the pass.
    bool ReadCount(int32_t& count, size_t minimumElementSize)
    {
        TransferBasicData(count);
        const size_t position = m_Cache.GetPosition();
        const size_t left = m_Cache.GetMaximumPosition() > position ? m_Cache.GetMaximumPosition() - position : 0;
        if (count >= 0 && static_cast<size_t>(count) * minimumElementSize <= left)
            return true;
        RefuseCount(count);
        return false;
    }

    // A stored string read straight into a constant string (as a string is read: count, bytes,
    // alignment), through a buffer on the stack for short texts instead of a temporary string.
    void ReadConstantString(ConstantString& data);

private:
    void RefuseCount(int32_t& count);

    CachedReader m_Cache;
};

template<bool kSwap>
template<class Container>
void StreamedBinaryRead<kSwap>::TransferSTLStyleArray(Container& data, TransferMetaFlags)
{
    typedef typename Container::value_type Element;
    int32_t count;
    const size_t minimum = IsBasicSerializeType<Element>() ? sizeof(Element) : 1;
    if (!ReadCount(count, minimum))
        count = 0;
    SerializeTraits<Container>::ResizeSTLStyleArray(data, count);
    if constexpr (IsBasicSerializeType<Element>() && !kSwap)
    {
        if constexpr (std::is_same<Element, bool>::value)
        {
            if (count > 0)
                m_Cache.ReadBoolSpan(&*data.begin(), static_cast<size_t>(count));
        }
        else if (count > 0)
            m_Cache.ReadSpan(&*data.begin(), static_cast<size_t>(count) * sizeof(Element));
    }
    else
    {
        for (auto& element : data)
            SerializeTraits<Element>::Transfer(element, *this);
    }
}

template<bool kSwap>
template<class Container>
void StreamedBinaryRead<kSwap>::TransferSTLStyleMap(Container& data, TransferMetaFlags)
{
    typedef typename SerializeTraits<Container>::value_type Element;
    int32_t count;
    if (!ReadCount(count, 1))
        count = 0;
    data.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        Element element;
        SerializeTraits<Element>::Transfer(element, *this);
        data.insert(std::move(element));
    }
}
