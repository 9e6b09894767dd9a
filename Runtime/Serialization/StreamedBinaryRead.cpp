/*
 * These are the parts of the compact reader kept out of the header: constant strings, raw byte
 * blocks, resource-image data and object references. Each one consumes exactly what the matching
 * StreamedBinaryWrite method stores, in the same order, because the stream has no names to
 * resynchronise on. Counts pass through ReadCount first, so a bad one fails the pass and becomes
 * zero before a buffer is sized from it.
 */
#include "Serialization/StreamedBinaryRead.h"

#include "Objects/BaseClasses/ConstantString.h"
#include "Objects/BaseClasses/Object.h"

#include "Foundation/Strings/StringFormat.h"
#include "Serialization/SerializationLog.h"

template<bool kSwap>
void StreamedBinaryRead<kSwap>::RefuseCount(int32_t& count)
{
    // A pass that has already failed stays quiet, so one damaged object does not produce a run of
    // messages.
    if (!m_Cache.HasFailed())
        SerializationLog(Format("The file '%s' is corrupted! Remove it and launch qorva again!\n[Stored count %d exceeds the object's data]",
                                m_Cache.GetCacheProvider()->GetSourceName().c_str(), count),
                         __LINE__, kSerializationLogCorruption);
    m_Cache.MarkFailed();
    count = 0;
}

template<bool kSwap>
void StreamedBinaryRead<kSwap>::ReadConstantString(ConstantString& data)
{
    int32_t count;
    if (!ReadCount(count, 1))
        count = 0;
    char local[256];
    // One byte is kept for the terminator: 255 characters still fit in the stack buffer, 256 go to
    // the heap.
    char* text = static_cast<size_t>(count) < sizeof(local) ? local
                                                           : static_cast<char*>(QORVA_MALLOC(kMemTempAlloc, static_cast<size_t>(count) + 1));
    if (count > 0)
        m_Cache.ReadSpan(text, static_cast<size_t>(count));
    text[count] = '\0';
    // Strings are padded to a multiple of four, even empty ones, so the next field starts aligned.
    Align();
    data.Assign(text, kMemString);
    if (text != local)
        QORVA_FREE(kMemTempAlloc, text);
}

template<bool kSwap>
void StreamedBinaryRead<kSwap>::TransferTypeless(unsigned* byteCount, const char*, TransferMetaFlags)
{
    int32_t count;
    if (!ReadCount(count, 1))
        count = 0;
    *byteCount = static_cast<unsigned>(count);
}

template<bool kSwap>
void StreamedBinaryRead<kSwap>::TransferTypelessData(unsigned byteCount, void* data, TransferMetaFlags)
{
    // Without a destination the bytes are still stepped over, which keeps the following fields in
    // place.
    if (data != NULL)
        m_Cache.ReadSpan(data, byteCount);
    else
        m_Cache.Skip(byteCount);
    m_Cache.Align();
}

template<bool kSwap>
void StreamedBinaryRead<kSwap>::TransferResourceImage(ActiveResourceImage image, const char*, StreamingInfo& info,
                                                      void* buffer, unsigned byteCount)
{
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    Transfer(info.path, "path");
    Align();
    // The data itself comes from the file's resource image when the reader was given one.
    if (buffer == NULL || image < 0 || image >= kResourceImageCount)
        return;
    CacheReaderBase* source = m_Cache.GetResourceImage(image);
    if (source == NULL)
        return;
    // The smaller of the caller's buffer and the stored size, so neither is overrun.
    const size_t wanted = byteCount < info.size ? byteCount : info.size;
    const size_t length = source->GetSourceLength();
    // Subtracting after the first test cannot wrap. With length 100, offset 90 and wanted 20, only
    // 10 bytes remain and the read is refused.
    if (info.offset > length || length - info.offset < wanted)
    {
        SerializationLog(Format("The file '%s' is corrupted! Remove it and launch qorva again!\n[Position out of bounds!]",
                                source->GetSourceName().c_str()),
                         __LINE__, kSerializationLogCorruption);
        return;
    }
    source->ReadUncached(buffer, info.offset, wanted);
}

template<bool kSwap>
void StreamedBinaryRead<kSwap>::TransferPPtr(int32_t& instanceID)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    // Both numbers, 12 bytes in all, are read in either mode, so the layout does not depend on the
    // flags.
    TransferBasicData(fileID);
    TransferBasicData(pathID);
    if (m_Flags & kTransferFileData)
    {
        LocalSerializedObjectIdentifier local;
        local.localSerializedFileIndex = fileID;
        local.localIdentifierInFile = pathID;
        instanceID = 0;
        LocalSerializedObjectIdentifierToInstanceID(local, instanceID);
    }
    else
        instanceID = fileID;
}

// The bodies above are visible only here, so both byte orders must be instantiated for other
// sources to link.
template class StreamedBinaryRead<false>;
template class StreamedBinaryRead<true>;
