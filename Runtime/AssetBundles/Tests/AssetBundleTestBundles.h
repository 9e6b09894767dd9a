#pragma once
// Real bundles for the tests of the subsystems that download them: a serialized file holding the
// `AssetBundle` object (local id 1, its name in the container) and, optionally, a resource file
// of patterned bytes that makes the archive long enough to arrive in pieces, packed by the
// engine's archive writer. The program must have registered the bundle class
// (RegisterAssetBundleClasses) before its classes were initialised.

#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleServices.h"
#include "Files/Archive/ArchiveRedirect.h"
#include "Files/Archive/ArchiveStorageCreator.h"
#include "Files/Compression/Compressor.h"
#include "Files/FileSystem/FileSystem.h"
#include "Files/FileSystem/MemoryFileSystem.h"
#include "Foundation/Jobs/BackgroundJobQueue.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "GameManagers/Loading/SceneLoadServices.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SerializedFileWriter.h"

#include <cstdint>
#include <string>

namespace assetbundletests
{
// Writes the bundle to `path` (stored or LZ4 blocks of 128 KiB); false when a step fails. `crc`
// gets the CRC-32 of the archive's uncompressed data.
inline bool WriteTestAssetBundle(const std::string& path, const std::string& name, int compression, size_t resourceBytes,
                                 uint32_t* crc = nullptr)
{
    AssetBundle* bundle = NewObject<AssetBundle>(kMemBaseObject);
    bundle->m_AssetBundleName.Assign(name.c_str(), kMemString);
    bundle->m_Container.emplace(("assets/" + name + ".asset").c_str(), AssetInfo());
    bundle->m_RuntimeCompatibility = 1;
    bundle->RebuildLookups();
    SerializedFileWriter writer((SerializedFileWriteOptions()));
    writer.AddObject(1, kClassIDAssetBundle, *bundle);
    DestroySingleObject(bundle);
    dynamic_array<uint8_t> file(kMemTempAlloc);
    writer.Write(file);
    std::string resource(resourceBytes, '\0');
    for (size_t i = 0; i < resourceBytes; ++i)
        resource[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    const std::string cab = "CAB-" + name;
    ArchiveStorageCreator creator;
    uint32_t dataCRC = 0;
    bool ok = creator.Begin(path.c_str(), true) && creator.BeginChunkedBlocks(compression, 1, 128 * 1024) &&
              creator.AddData(file.data(), file.size()) && creator.AddNode(cab.c_str(), 4, 0, file.size());
    if (ok && resourceBytes != 0)
        ok = creator.AddData(resource.data(), resource.size()) &&
             creator.AddNode((cab + ".resource").c_str(), 0, file.size(), resource.size());
    ok = ok && creator.Finish(&dataCRC);
    if (crc != nullptr)
        *crc = dataCRC;
    return ok;
}

// The bundle loads as the player installs them, for one test: the persistent manager, two
// Background Workers and the installed services; all taken down again at the end of the scope.
class ScopedBundleLoads
{
public:
    ScopedBundleLoads()
    {
        CreatePersistentManager();
        GetBackgroundJobQueue().Init(2);
        InstallAssetBundleServices();
    }
    ~ScopedBundleLoads()
    {
        UninstallAssetBundleServices();
        ResetSceneLoadEngineFunctions();
        SetSceneManagerServices(nullptr);
        ReleasePreloadManager();
        GetBackgroundJobQueue().Shutdown();
        DestroyPersistentManager();
        DestroyArchiveRedirect();
        GetFileSystem().Unmount(GetFileSystem().GetMemoryFileSystem());
    }
    ScopedBundleLoads(const ScopedBundleLoads&) = delete;
    ScopedBundleLoads& operator=(const ScopedBundleLoads&) = delete;
};
}  // namespace assetbundletests
