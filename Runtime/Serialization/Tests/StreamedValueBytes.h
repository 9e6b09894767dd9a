#pragma once
// A value's streamed bytes and their reading back, for the stored-form tests of the subsystems:
// written under the root name "Base", read by the streamed reader or, through the value's own type
// tree, by the type-tree reader (as a file of an older layout is read).
#include "Foundation/Containers/DynamicArray.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TypeTree.h"

#include <gtest/gtest.h>

template<class T>
dynamic_array<uint8_t> WriteValueBytes(T& value)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    writer.Transfer(value, "Base");
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return bytes;
}

// The number of bytes the reader consumed.
template<class T>
size_t ReadValueBytes(T& value, const dynamic_array<uint8_t>& bytes)
{
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    reader.Transfer(value, "Base");
    return reader.GetCachedReader().EndRead();
}

// `stored` written with its own type tree and read into `target` by the type-tree reader.
template<class Stored, class Target>
void ReadThroughTypeTree(Stored& stored, Target& target)
{
    TypeTree tree;
    GenerateTypeTreeOf(stored, tree, 0);
    const dynamic_array<uint8_t> bytes = WriteValueBytes(stored);
    MemoryStreamReader provider(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    reader.TransferRoot(target);
    reader.GetCachedReader().EndRead();
}
