// Helpers of the tests of the navigation objects: the log lines of a test, assets made from tile
// blobs, streamed and type-tree passes over a value in either byte order, a fixture with the
// navigation manager.
#pragma once

#include "Foundation/Containers/DynamicArray.h"
#include "Navigation/NavMeshData.h"
#include "Navigation/Tests/NavMeshTileWriter.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Collects the messages logged while it lives.
class NavigationLog
{
public:
    NavigationLog();
    ~NavigationLog();
    const std::vector<std::string>& Lines() const;
    int Count(const std::string& text) const;
};

// Bytes of a file in Tests/Data.
std::vector<unsigned char> ReadNavigationTestFile(const std::string& relativePath);
// The output of a Python script of Tests/Data (or any path given absolute) with its arguments.
std::string RunNavigationScript(const std::string& script, const std::string& arguments);

// A new asset with the given blobs (each copied into a tile) and bake settings.
NavMeshData* MakeNavMeshData(const std::vector<std::vector<unsigned char> >& blobs, const NavMeshParams& params);
std::vector<unsigned char> BlobBytes(const TileBlob& blob);
NavMeshParams DemoBakeSettings();

template<bool kSwap, class T>
dynamic_array<uint8_t> WriteStreamed(T& value)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    writer.Transfer(value, "Base");
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return bytes;
}

template<bool kSwap, class T>
size_t ReadStreamed(T& value, const dynamic_array<uint8_t>& bytes)
{
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    reader.Transfer(value, "Base");
    return reader.GetCachedReader().EndRead();
}

// Reads `bytes` (written from `stored` in the given order) into `target` through `stored`'s tree.
template<class Stored, class Target>
void ReadThroughTree(Stored& stored, const dynamic_array<uint8_t>& bytes, bool swapped, Target& target)
{
    TypeTree tree;
    GenerateTypeTreeOf(stored, tree, 0);
    MemoryStreamReader provider(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), swapped ? uint32_t(kTransferSwapBytes) : 0u, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    reader.TransferRoot(target);
    reader.GetCachedReader().EndRead();
}

// The navigation manager made for the test and freed after it; assets made are destroyed first.
class NavigationManagerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};
