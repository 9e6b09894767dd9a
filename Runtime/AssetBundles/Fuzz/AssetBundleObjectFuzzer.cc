// libFuzzer target over the stored form of the bundle object: the first byte chooses the byte
// order (bit 0: byte-swapped); the rest is one streamed object, read into a fresh bundle whose
// lookups, preload ranges and scene names are then walked, written back and destroyed.
// scripts/fuzz.sh asset_bundle_object.
#include "AssetBundles/AssetBundle.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"

namespace
{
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
void ReadBundle(const dynamic_array<uint8_t>& bytes)
{
    AssetBundle* bundle = NewObject<AssetBundle>(kMemBaseObject);
    {
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<kSwap> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        bundle->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().EndRead();
    }
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (const auto& entry : bundle->m_Container)
    {
        AssetBundle::Range range = bundle->LookupContainer(entry.first);
        for (auto it = range.first; it != range.second; ++it)
            bundle->CollectPreloadRange(it->second.preloadIndex, it->second.preloadSize, ids);
        bundle->LookupContainer(GetLastPathNameComponent(entry.first));
        bundle->CollectPreloadDataForInstanceID(entry.second.asset.GetInstanceID(), ids);
    }
    bundle->CollectMainAssetPreloadData(ids);
    bundle->m_IsStreamedSceneAssetBundle = true;
    std::vector<QorvaStr> names;
    bundle->GetSceneNames(names);
    for (const QorvaStr& name : names)
        bundle->LookupContainer(name);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    {
        MemoryStreamWriter provider(written);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        bundle->VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().FinishWriting();
    }
    DestroySingleObject(bundle);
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
        ReadBundle<true>(bytes);
    else
        ReadBundle<false>(bytes);
    return 0;
}
