#pragma once
// Helpers of the blob tests: a holder that owns a blob root as an asset does (stored size, root,
// allocator), streamed through each back end from and to bytes.
#include "Animation/Constants/BlobFormat.h"
#include "Animation/Constants/CopyBlob.h"
#include "AnimationTestSupport.h"
#include "Serialization/ProxyTransfer.h"

#include <string>
#include <vector>

template<class T>
struct BlobHolder
{
    BlobAllocator allocator;
    T* root = nullptr;
    uint32_t size = 0;
    static const char* GetTypeString() { return "BlobHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobRoot(root, size, "m_RootSize", "m_Root", allocator, transfer);
    }
};

// The stored tree of a holder of T (the tree of a holder of another type, for older layouts).
template<class T>
void MakeHolderTree(TypeTree& tree)
{
    BlobHolder<T> holder;
    GenerateTypeTreeOf(holder, tree, 0);
}

// Reads `bytes` into the holder; the tolerant reader reads through `tree` (the holder's own when
// null). Returns the bytes consumed.
template<class T>
size_t ReadHolder(BlobHolder<T>& holder, const std::vector<uint8_t>& bytes, Backend backend, const TypeTree* tree = nullptr,
                  const AllowNameConversions* renames = nullptr)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryStreamReader provider(data);
    if (backend == Backend::kSafe || backend == Backend::kSafeSwapped)
    {
        TypeTree own;
        if (tree == nullptr)
        {
            MakeHolderTree<T>(own);
            tree = &own;
        }
        SafeBinaryRead reader;
        reader.Init(tree->Root(), 0, data.size(), backend == Backend::kSafeSwapped ? uint32_t(kTransferSwapBytes) : 0u, kMemTempAlloc)
            .BeginRead(&provider, 0, data.size());
        reader.SetAllowNameConversions(renames);
        reader.TransferRoot(holder);
        return reader.GetCachedReader().EndRead();
    }
    if (backend == Backend::kStreamedSwapped)
    {
        StreamedBinaryRead<true> reader;
        reader.Init(0).BeginRead(&provider, 0, data.size());
        reader.TransferRoot(holder);
        return reader.GetCachedReader().EndRead();
    }
    StreamedBinaryRead<false> reader;
    reader.Init(0).BeginRead(&provider, 0, data.size());
    reader.TransferRoot(holder);
    return reader.GetCachedReader().EndRead();
}

template<bool kSwap, class T>
std::vector<uint8_t> WriteHolder(BlobHolder<T>& holder)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter out(written);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    writer.TransferRoot(holder);
    writer.GetCachedWriter().FinishWriting();
    return std::vector<uint8_t>(written.begin(), written.end());
}

template<class T>
std::vector<uint8_t> BlobImage(T& root)
{
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteBlobImage(root, image);
    return std::vector<uint8_t>(image.begin(), image.end());
}

inline std::vector<uint8_t> BlobTestData(const std::string& name) { return ReadTestFile(AnimationTestData("Blobs/" + name)); }
