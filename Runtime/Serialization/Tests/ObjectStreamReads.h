#pragma once
// For the fuzz replays of stored classes: an object read from bytes by a streamed reader (all of
// them, no more), or by the tolerant reader through a type tree stored ahead of the bytes.
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TypeTree.h"

#include <cstdint>
#include <cstring>

namespace objectstreamreads
{
// Reads the object with a streamed reader of kind Reader; true when every byte was read and none
// was missing.
template<class Reader, class T>
bool ReadStreamed(const dynamic_array<uint8_t>& bytes, T& object)
{
    MemoryStreamReader provider(bytes);
    Reader reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    const size_t end = reader.GetCachedReader().EndRead();
    return !reader.GetCachedReader().HasFailed() && end == bytes.size();
}

// The input is a 32-bit tree size, the stored type tree (version 9) and the object's bytes, which
// the tolerant reader reads through that tree; false when any part is missing or fails.
template<class T>
bool ReadWithTree(const uint8_t* data, size_t size, T& object)
{
    uint32_t treeSize = 0;
    if (size < 4)
        return false;
    std::memcpy(&treeSize, data, 4);
    data += 4;
    size -= 4;
    if (treeSize > size)
        return false;
    TypeTree tree;
    const uint8_t* cursor = data;
    if (!tree.ReadStored(cursor, data + treeSize, 9, false))
        return false;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + treeSize, data + size);
    MemoryStreamReader provider(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().EndRead();
    return !reader.GetCachedReader().HasFailed();
}
}  // namespace objectstreamreads
