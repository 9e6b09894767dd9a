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

#include "Objects/BaseClasses/ObjectServices.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

// An asset of a bundle written by WriteTestAssetBundleWithAssets: the live object, its local id
// in the bundle's serialized file and its container name (empty: in the file, not in the container).
struct TestBundleAsset
{
    Object* object;
    int64_t localID;
    std::string containerName;
    // Adds the object, as its concrete class, to the writer under its local id.
    std::function<void(SerializedFileWriter&)> add;
};

// The entry of a live object of class T.
template<class T>
TestBundleAsset MakeTestBundleAsset(T& object, int64_t localID, const std::string& containerName)
{
    return TestBundleAsset{&object, localID, containerName,
                           [&object, localID](SerializedFileWriter& writer) { writer.AddObject(localID, object.GetClassID(), object); }};
}

namespace detail
{
inline std::map<int, int64_t>& LocalIDs()
{
    static std::map<int, int64_t> ids;
    return ids;
}
inline void MapToLocal(int instanceID, LocalSerializedObjectIdentifier& out)
{
    auto it = LocalIDs().find(instanceID);
    out.localSerializedFileIndex = 0;
    out.localIdentifierInFile = it != LocalIDs().end() ? it->second : 0;
}
}  // namespace detail

// A bundle "name" whose one serialized file holds the bundle object (local id 1) and the assets;
// each container entry's preload range is its own object; the first container entry is the main
// asset when mainAsset. References are written as file-relative pairs.
inline bool WriteTestAssetBundleWithAssets(const std::string& path, const std::string& name, const std::vector<TestBundleAsset>& assets,
                                           bool mainAsset = false, bool scenes = false, uint32_t* crc = nullptr)
{
    AssetBundle* bundle = NewObject<AssetBundle>(kMemBaseObject);
    bundle->SetName(name.c_str());
    bundle->m_AssetBundleName.Assign(name.c_str(), kMemString);
    bundle->m_RuntimeCompatibility = 1;
    bundle->m_IsStreamedSceneAssetBundle = scenes;
    detail::LocalIDs().clear();
    detail::LocalIDs()[bundle->GetInstanceID()] = 1;
    for (const TestBundleAsset& asset : assets)
    {
        detail::LocalIDs()[asset.object->GetInstanceID()] = asset.localID;
        if (asset.containerName.empty())
            continue;
        AssetInfo info;
        info.preloadIndex = static_cast<int32_t>(bundle->m_PreloadTable.size());
        info.preloadSize = 1;
        info.asset = PPtr<Object>::FromInstanceID(asset.object->GetInstanceID());
        bundle->m_PreloadTable.push_back(info.asset);
        bundle->m_Container.emplace(asset.containerName.c_str(), info);
        if (mainAsset && bundle->m_Container.size() == 1)
            bundle->m_MainAsset = info;
    }
    bundle->RebuildLookups();
    SerializedFileWriteOptions options;
    options.transferFlags = kTransferFileData;
    SerializedFileWriter writer(options);
    const PersistentManagerFunctions saved = GetPersistentManagerFunctions();
    static PersistentManagerFunctions mapping;
    mapping = saved;
    mapping.instanceIDToLocalIdentifier = &detail::MapToLocal;
    SetPersistentManagerFunctions(&mapping);
    writer.AddObject(1, kClassIDAssetBundle, *bundle);
    for (const TestBundleAsset& asset : assets)
        asset.add(writer);
    SetPersistentManagerFunctions(&saved);
    DestroySingleObject(bundle);
    dynamic_array<uint8_t> file(kMemTempAlloc);
    writer.Write(file);
    const std::string cab = "CAB-" + name;
    ArchiveStorageCreator creator;
    uint32_t dataCRC = 0;
    const bool ok = creator.Begin(path.c_str(), true) && creator.BeginChunkedBlocks(kCompressionLz4, 1, 128 * 1024) &&
                    creator.AddData(file.data(), file.size()) && creator.AddNode(cab.c_str(), 4, 0, file.size()) && creator.Finish(&dataCRC);
    if (crc != nullptr)
        *crc = dataCRC;
    return ok;
}

// The bundle loads as the player installs them, for one test: the persistent manager, two
// Background Workers and the installed services; all taken down again at the end of the scope.
class ScopedBundleLoads
{
public:
    ScopedBundleLoads() : m_SceneServices(GetSceneManagerServices()), m_SceneLoads(GetSceneLoadEngineFunctions())
    {
        CreatePersistentManager();
        GetBackgroundJobQueue().Init(2);
        InstallAssetBundleServices();
    }
    ~ScopedBundleLoads()
    {
        UninstallAssetBundleServices();
        // The scene services and functions as they were (a program's own stay installed).
        GetSceneLoadEngineFunctions() = m_SceneLoads;
        SetSceneManagerServices(nullptr);
        SetSceneManagerServices(&m_SceneServices);
        ReleasePreloadManager();
        GetBackgroundJobQueue().Shutdown();
        DestroyPersistentManager();
        DestroyArchiveRedirect();
        GetFileSystem().Unmount(GetFileSystem().GetMemoryFileSystem());
    }
    ScopedBundleLoads(const ScopedBundleLoads&) = delete;
    ScopedBundleLoads& operator=(const ScopedBundleLoads&) = delete;

private:
    SceneManagerServices m_SceneServices;
    SceneLoadEngineFunctions m_SceneLoads;
};
}  // namespace assetbundletests
