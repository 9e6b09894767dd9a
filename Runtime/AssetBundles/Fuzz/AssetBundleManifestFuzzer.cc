// libFuzzer target over the stored form of the bundle manifest: the first byte chooses the byte
// order (bit 0: byte-swapped); the rest is one streamed manifest, read into a fresh object whose
// queries (every bundle's hash, direct and all dependencies, the variant list) are then run and
// which is written back and destroyed. scripts/fuzz.sh asset_bundle_manifest.
#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleManifest.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"

namespace
{
// Queries per input stay bounded: all dependencies of every name is quadratic in the names.
const size_t kMaxQueriedNames = 64;

bool StartUp()
{
    StartObjectFuzzing({.commonStrings = true,
                        .classes = {&RegisterAssetBundleClasses},
                        .objectRedirects = false,
                        .converters = false,
                        .messages = true});
    RegisterObjectsTransferRedirects();
    return true;
}

template<bool kSwap>
void ReadManifest(const dynamic_array<uint8_t>& bytes)
{
    AssetBundleManifest* manifest = NewObject<AssetBundleManifest>(kMemBaseObject);
    {
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<kSwap> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        manifest->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().EndRead();
    }
    AssetBundleManifest::Names names;
    manifest->GetAllAssetBundles(names);
    if (names.size() > kMaxQueriedNames)
        names.resize(kMaxQueriedNames);
    AssetBundleManifest::Names found;
    for (const QorvaStr& name : names)
    {
        // Unknown names (an empty one inserted by a dependency) warn; known ones are the main path.
        if (manifest->GetAssetBundleIndex(name) < 0)
            continue;
        manifest->GetAssetBundleHash(name);
        manifest->GetDirectDependencies(name, found);
        manifest->GetAllDependencies(name, found);
    }
    manifest->GetAllAssetBundlesWithVariant(found);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    {
        MemoryStreamWriter provider(written);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        manifest->VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().FinishWriting();
    }
    DestroySingleObject(manifest);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = StartUp();
    (void)started;
    if (size < 1)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    if (data[0] & 1)
        ReadManifest<true>(bytes);
    else
        ReadManifest<false>(bytes);
    return 0;
}
