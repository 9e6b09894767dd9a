// libFuzzer target over the stored form of the bundle object: the first byte chooses the byte
// order (bit 0: byte-swapped); the rest is one streamed object, read into a fresh bundle whose
// lookups, preload ranges and scene names are then walked, written back and destroyed.
// scripts/fuzz.sh asset_bundle_object.
#include "AssetBundles/Fuzz/AssetBundleFuzzSupport.h"
#include "Foundation/Paths/PathNameUtility.h"

namespace
{
void WalkBundle(AssetBundle& bundle)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (const auto& entry : bundle.m_Container)
    {
        AssetBundle::Range range = bundle.LookupContainer(entry.first);
        for (auto it = range.first; it != range.second; ++it)
            bundle.CollectPreloadRange(it->second.preloadIndex, it->second.preloadSize, ids);
        bundle.LookupContainer(GetLastPathNameComponent(entry.first));
        bundle.CollectPreloadDataForInstanceID(entry.second.asset.GetInstanceID(), ids);
    }
    bundle.CollectMainAssetPreloadData(ids);
    bundle.m_IsStreamedSceneAssetBundle = true;
    std::vector<QorvaStr> names;
    bundle.GetSceneNames(names);
    for (const QorvaStr& name : names)
        bundle.LookupContainer(name);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunAssetBundleFuzzInput<AssetBundle>(data, size, &WalkBundle);
}
