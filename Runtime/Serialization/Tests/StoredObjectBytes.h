#pragma once
// An object's stored bytes for the stored-form tests of the subsystems: golden files read from the
// source tree, the streamed readers and writer over a byte array, and the type-tree reader with a
// stored type tree (version 9, as the players' files hold it).
#include "Foundation/Containers/DynamicArray.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace storedobject
{
// The bytes of `folder` (below the source root, ending in '/') + `name`; a missing or empty file
// fails the test.
inline dynamic_array<uint8_t> ReadGolden(const std::string& folder, const char* name)
{
    std::ifstream in(std::string(QORVA_SOURCE_DIR) + "/" + folder + name, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(data.empty()) << name;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.begin(), data.end());
    return bytes;
}

// The number of bytes the reader consumed; `flags` are what the reader tells the transfer functions.
template<class Reader, class T>
size_t ReadStreamed(const dynamic_array<uint8_t>& bytes, T& object, uint32_t flags = 0)
{
    MemoryStreamReader provider(bytes);
    Reader reader;
    reader.Init(flags).BeginRead(&provider, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().EndRead();
}

template<class T>
dynamic_array<uint8_t> WriteStreamed(T& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    object.VirtualRedirectTransfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return bytes;
}

// `data` read through the type tree stored in `treeBytes` (with the global name conversions unless
// told otherwise); the number of bytes the reader consumed.
template<class T>
size_t ReadWithStoredTree(const dynamic_array<uint8_t>& treeBytes, const dynamic_array<uint8_t>& data, T& object,
                          bool nameConversions = true)
{
    TypeTree tree;
    const uint8_t* cursor = treeBytes.data();
    EXPECT_TRUE(tree.ReadStored(cursor, treeBytes.data() + treeBytes.size(), 9, false));
    MemoryStreamReader provider(data);
    SafeBinaryRead reader;
    if (nameConversions)
        reader.SetAllowNameConversions(&GetGlobalAllowNameConversions());
    reader.Init(tree.Root(), 0, data.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, data.size());
    object.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().EndRead();
}

// The same over byte vectors, for the tests that keep their bytes in std::vector.
template<class Writer, class T>
std::vector<uint8_t> WriteToVector(T& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    Writer writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    object.VirtualRedirectTransfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template<class Reader, class T>
size_t ReadFromVector(T& object, const std::vector<uint8_t>& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.begin(), data.end());
    return ReadStreamed<Reader>(bytes, object);
}

// `data` read through `tree` by the type-tree reader (without name conversions).
template<class T>
void ReadFromVectorWithTree(T& object, const TypeTree& tree, const std::vector<uint8_t>& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.begin(), data.end());
    MemoryStreamReader provider(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().EndRead();
}

// `data` read into the object by the streamed reader in either byte order, or (`safe`) by the
// type-tree reader with the object's own type tree; the number of bytes the reader consumed.
template<class T>
size_t ReadEitherWay(T& object, const dynamic_array<uint8_t>& data, bool bigEndian, bool safe)
{
    MemoryStreamReader provider(data);
    if (safe)
    {
        TypeTree tree;
        GenerateTypeTree(object, tree, 0);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, data.size(), bigEndian ? uint32_t(kTransferSwapBytes) : 0u, kMemTempAlloc)
            .BeginRead(&provider, 0, data.size());
        object.VirtualRedirectTransfer(reader);
        return reader.GetCachedReader().EndRead();
    }
    if (bigEndian)
        return ReadStreamed<StreamedBinaryRead<true>>(data, object);
    return ReadStreamed<StreamedBinaryRead<false>>(data, object);
}

// The readers of a stored form: the streamed reader in native or swapped byte order, and the
// type-tree reader (unscoped: failure messages print the reader's number).
enum StoredReader
{
    kNative,
    kSwapped,
    kTolerant
};

// `data` read into the object by the reader asked: the byte-swapping reader is told
// kTransferSwapBytes, the type-tree reader goes through the object's own type tree. A streamed
// reader must consume every byte (the test fails otherwise).
template<class T>
void ReadWith(T& object, const dynamic_array<uint8_t>& data, StoredReader reader)
{
    if (reader == kNative)
        EXPECT_EQ(data.size(), ReadStreamed<StreamedBinaryRead<false>>(data, object));
    else if (reader == kSwapped)
        EXPECT_EQ(data.size(), ReadStreamed<StreamedBinaryRead<true>>(data, object, kTransferSwapBytes));
    else
    {
        TypeTree tree(kMemTempAlloc);
        GenerateTypeTree(object, tree, 0);
        MemoryStreamReader provider(data);
        SafeBinaryRead safe;
        safe.Init(tree.Root(), 0, data.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, data.size());
        object.VirtualRedirectTransfer(safe);
        safe.GetCachedReader().EndRead();
    }
}

// A plain structure of an older layout written with its own type tree and read into the object by
// the type-tree reader, as a file of that layout is read.
template<class Layout, class T>
void ReadLayoutInto(Layout& layout, T& object)
{
    TypeTree tree;
    GenerateTypeTreeOf(layout, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryStreamWriter provider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        writer.TransferRoot(layout);
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    MemoryStreamReader provider(bytes);
    SafeBinaryRead safe;
    safe.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    object.VirtualRedirectTransfer(safe);
    safe.GetCachedReader().EndRead();
}
}  // namespace storedobject
