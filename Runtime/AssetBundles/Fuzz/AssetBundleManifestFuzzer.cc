// libFuzzer target over the stored form of the bundle manifest: the first byte chooses the byte
// order (bit 0: byte-swapped); the rest is one streamed manifest, read into a fresh object whose
// queries (every bundle's hash, direct and all dependencies, the variant list) are then run and
// which is written back and destroyed. scripts/fuzz.sh asset_bundle_manifest.
#include "AssetBundles/AssetBundleManifest.h"
#include "AssetBundles/Fuzz/AssetBundleFuzzSupport.h"

namespace
{
// Queries per input stay bounded: all dependencies of every name is quadratic in the names.
const size_t kMaxQueriedNames = 64;

void QueryManifest(AssetBundleManifest& manifest)
{
    AssetBundleManifest::Names names;
    manifest.GetAllAssetBundles(names);
    if (names.size() > kMaxQueriedNames)
        names.resize(kMaxQueriedNames);
    AssetBundleManifest::Names found;
    for (const QorvaStr& name : names)
    {
        // Unknown names (an empty one inserted by a dependency) warn; known ones are the main path.
        if (manifest.GetAssetBundleIndex(name) < 0)
            continue;
        manifest.GetAssetBundleHash(name);
        manifest.GetDirectDependencies(name, found);
        manifest.GetAllDependencies(name, found);
    }
    manifest.GetAllAssetBundlesWithVariant(found);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunAssetBundleFuzzInput<AssetBundleManifest>(data, size, &QueryManifest);
}
