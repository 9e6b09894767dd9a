// libFuzzer target over whole bundles given as bytes: each input goes through the synchronous
// byte-array load (conversion into a memory folder, directory check, mount, the serialized files
// and the bundle object); a bundle that loads is unloaded with its objects again.
// scripts/fuzz.sh asset_bundle.
#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleStreamLoadOperation.h"
#include "AssetBundles/Fuzz/AssetBundleFuzzSupport.h"
#include "Files/Archive/ArchiveRedirect.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/TransferRedirects.h"

#include <cstdlib>

namespace
{
void Quiet(const QorvaStr&, const QorvaStr&, int, bool) {}

bool StartUp()
{
    StartAssetBundleFuzzing();
    CreatePersistentManager();
    // The disk cache is never asked: byte-array loads use memory folders only.
    SetLogMessageListener(Quiet);
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = StartUp();
    (void)started;
    if (AssetBundle* bundle = LoadAssetBundleFromMemory(data, size, 0))
        UnloadAssetBundleFiles(bundle, true);
    return 0;
}
