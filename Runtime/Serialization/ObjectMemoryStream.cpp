#include "Serialization/ObjectMemoryStream.h"

#include "Serialization/MemoryStream.h"
#include "Serialization/SerializationLog.h"
#include "Serialization/TransferRedirects.h"

void WriteObjectToBytes(Object& object, dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    bytes.clear_dealloc();
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<false> transfer;
    CachedWriter& writer = transfer.Init(flags, TransferBase().GetBuildingTarget());
    writer.BeginWrite(&provider);
    object.VirtualRedirectTransfer(transfer);
    const size_t position = writer.GetPosition();
    if (!writer.FinishWriting() || bytes.size() != position)
        SerializationLog("Error while writing serialized data.", __LINE__);
}

void ReadObjectFromBytes(Object& object, const dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<false> transfer;
    CachedReader& reader = transfer.Init(flags);
    transfer.SetMemoryLabel(object.GetMemoryLabel());
    reader.BeginRead(&provider, 0, bytes.size());
    object.VirtualRedirectTransfer(transfer);
    if (reader.EndRead() > bytes.size())
        SerializationLog("Error while reading serialized data.", __LINE__);
}

void CopySerializedState(Object& source, Object& destination)
{
    if (source.GetClassID() != destination.GetClassID())
    {
        SerializationLog("Source and Destination Types do not match", __LINE__);
        return;
    }
    if (source.GetNeedsPerObjectTypeTree())
    {
        TypeTree sourceTree(kMemTypeTree);
        TypeTree destinationTree(kMemTypeTree);
        GenerateTypeTree(source, sourceTree, kTransferMemoryCopy);
        GenerateTypeTree(destination, destinationTree, kTransferMemoryCopy);
        if (!TypeTreeIterator::Equal(sourceTree.Root(), destinationTree.Root()))
        {
            SerializationLog("Source and Destination Types do not match", __LINE__);
            return;
        }
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(source, bytes, kTransferMemoryCopy);
    ReadObjectFromBytes(destination, bytes, kTransferMemoryCopy);
    destination.CheckConsistency();
    destination.AwakeFromLoad(kDefaultAwakeFromLoad);
}
