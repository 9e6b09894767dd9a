/*
 * Turns objects into an unnamed, tightly ordered byte stream that StreamedBinaryRead can read
 * back. SerializeTraits walks each value and ends in TransferBasicData, which sends the bytes,
 * reversed if needed, to the cached writer. A caller runs Init, attaches a provider with
 * BeginWrite, transfers the root and then calls FinishWriting on the cached writer. Field order,
 * counts and alignment must match the reader's, since nothing in the stream identifies a field.
 */
#pragma once
// The compact stream writer. kSwap writes a big-endian stream.

#include "Objects/BaseClasses/Object.h"
#include "Serialization/CachedWriter.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/StreamingInfo.h"
#include "Serialization/SwapEndian.h"

template<bool kSwap>
class StreamedBinaryWrite : public TransferBase
{
public:
    StreamedBinaryWrite() {}

    // Sets the flags and the target and returns the writer for the caller to attach (BeginWrite).
    CachedWriter& Init(uint32_t flags, BuildTargetSelection target)
    {
        m_Flags = flags;
        m_Target = target;
        return m_Cache;
    }
    // Takes over the position of an existing writer.
    void Init(const CachedWriter& existing, uint32_t flags, BuildTargetSelection target, const BuildUsageTag&,
              const GlobalBuildData&)
    {
        // The writer is copied, so later output advances this copy and not `existing`; continue
        // from GetCachedWriter().
        m_Cache = existing;
        m_Flags = flags;
        m_Target = target;
    }
    CachedWriter& GetCachedWriter() { return m_Cache; }
    BuildTargetSelection GetBuildingTarget() const { return m_Target; }

    bool IsWriting() const { return true; }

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
    template<class T>
    void TransferRoot(T& object)
    {
        SerializeTraits<T>::Transfer(object, *this);
    }

    template<class T>
    void TransferBasicData(const T& data)
    {
        if constexpr (kSwap)
        {
            // The swap works on a copy because the value belongs to the object being saved, which
            // must stay unchanged.
            T swapped = data;
            SwapEndianBytes(swapped);
            m_Cache.Write(swapped);
        }
        else
            m_Cache.Write(data);
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags = kNoTransferFlags)
    {
        typedef typename Container::value_type Element;
        int32_t count = static_cast<int32_t>(data.size());
        TransferBasicData(count);
        // Only unswapped basic elements can go out as one block of memory. With swapping, each
        // element passes through TransferBasicData to be reversed on its own.
        if constexpr (IsBasicSerializeType<Element>() && !kSwap)
        {
            // An empty container has no first element to take the address of, so only its zero
            // count is stored.
            if (count > 0)
                m_Cache.WriteSpan(&*data.begin(), static_cast<size_t>(count) * sizeof(Element));
        }
        else
        {
            for (auto& element : data)
                SerializeTraits<Element>::Transfer(element, *this);
        }
    }
    template<class Container>
    void TransferSTLStyleMap(Container& data, TransferMetaFlags = kNoTransferFlags)
    {
        typedef typename SerializeTraits<Container>::value_type Element;
        int32_t count = static_cast<int32_t>(data.size());
        TransferBasicData(count);
        for (const auto& entry : data)
        {
            // The entry is const here while Transfer takes a mutable reference, so a copy is
            // streamed.
            Element element(entry);
            SerializeTraits<Element>::Transfer(element, *this);
        }
    }

    // A reference: file-relative identifiers in file passes, the instance id itself otherwise.
    void TransferPPtr(int32_t& instanceID)
    {
        // In a memory pass the id takes the file id's place: -40 is stored as the pair (-40, 0),
        // and the reader takes it back from there.
        int32_t fileID = instanceID;
        int64_t pathID = 0;
        if (m_Flags & kTransferFileData)
        {
            LocalSerializedObjectIdentifier local;
            // A zero pair is what gets stored if the lookup assigns nothing.
            local.localSerializedFileIndex = 0;
            local.localIdentifierInFile = 0;
            InstanceIDToLocalSerializedObjectIdentifier(instanceID, local);
            fileID = local.localSerializedFileIndex;
            pathID = local.localIdentifierInFile;
        }
        TransferBasicData(fileID);
        TransferBasicData(pathID);
    }

    void Align() { m_Cache.Align(); }

    void TransferTypeless(unsigned* byteCount, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        // Stored as a signed 32-bit count, the form the reader's ReadCount expects.
        int32_t count = static_cast<int32_t>(*byteCount);
        TransferBasicData(count);
    }
    // No size is stored here, so TransferTypeless must come first. The alignment also runs for an
    // empty block, as it does in the reader.
    void TransferTypelessData(unsigned byteCount, void* data, TransferMetaFlags = kNoTransferFlags)
    {
        if (byteCount > 0)
            m_Cache.WriteSpan(data, byteCount);
        m_Cache.Align();
    }
    // Only the location record is written. The image, buffer and byte count are ignored, so the
    // data itself has to reach the resource image by another route.
    void TransferResourceImage(ActiveResourceImage, const char*, StreamingInfo& info, void*, unsigned)
    {
        Transfer(info.offset, "offset");
        Transfer(info.size, "size");
        Transfer(info.path, "path");
        Align();
    }

private:
    CachedWriter m_Cache;
    // Kept for GetBuildingTarget; the layout written by this class does not depend on it.
    BuildTargetSelection m_Target;
};
