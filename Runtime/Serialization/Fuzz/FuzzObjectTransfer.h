#pragma once
// What the fuzz targets of stored classes share: an input read into an object by one of the three
// readers the input's length picks (length % 3: 0 the native streamed reader, 1 the byte-swapping
// one, 2 the tolerant reader through the object's own type tree), and the object written back.
#include "Objects/BaseClasses/Object.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"

#include <cstddef>
#include <cstdint>

inline void FuzzReadObject(Object& object, const uint8_t* bytes, size_t size)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes, bytes + size);
    MemoryStreamReader provider(data);
    switch (size % 3)
    {
        case 0:
        {
            StreamedBinaryRead<false> reader;
            reader.Init(0).BeginRead(&provider, 0, data.size());
            object.VirtualRedirectTransfer(reader);
            reader.GetCachedReader().EndRead();
            break;
        }
        case 1:
        {
            StreamedBinaryRead<true> reader;
            reader.Init(kTransferSwapBytes).BeginRead(&provider, 0, data.size());
            object.VirtualRedirectTransfer(reader);
            reader.GetCachedReader().EndRead();
            break;
        }
        default:
        {
            TypeTree tree(kMemTempAlloc);
            GenerateTypeTree(object, tree, 0);
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, data.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, data.size());
            object.VirtualRedirectTransfer(reader);
            reader.GetCachedReader().EndRead();
            break;
        }
    }
}

inline void FuzzWriteObject(Object& object)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter out(written);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().FinishWriting();
}
