#pragma once
// The bundle loads that legacy cached downloads drive. They belong to the asset-bundle subsystem,
// a higher floor, which installs this table at start-up; without it a cached download keeps the
// legacy downloads' own bundle handling. Every call that makes a load answers it with the
// caller's reference (AsyncOperation::Release drops it); the load's background work holds its own.

#include "Foundation/Hashes/Hash128.h"
#include "Foundation/Strings/QorvaString.h"

#include <cstddef>
#include <cstdint>

class AsyncOperation;
class Object;

struct AssetBundleLoadServices
{
    // The load from the disk cache of (URL, version), with the expected CRC (0: none): the cache
    // job on the Background Workers queue, then the preload manager's integration.
    AsyncOperation* (*startCacheLoad)(const QorvaStr& url, const Hash128& version, uint32_t crc, int priority);
    // A downloaded bundle stored as the cache entry of (URL, version): the bytes are copied, fed and
    // converted off the main thread, checked against
    // the CRC and committed to the cache (or kept in memory when the cache cannot take them), then
    // integrated by the preload manager.
    AsyncOperation* (*startStore)(const QorvaStr& url, const Hash128& version, uint32_t crc, const void* bytes, size_t count,
                                  int priority);
    // A plain download's bytes loaded at once on the calling (main) thread, converted into a memory
    // folder where they cannot be read at random: the bundle's instance id, 0 with the load's error
    // logged and returned in `error`.
    int32_t (*loadDownloadedBytes)(const QorvaStr& url, uint32_t crc, const void* bytes, size_t count, QorvaStr& error);
    // The load's result code (0: none), its error message and its bundle's instance id (0: none).
    uint32_t (*getResult)(AsyncOperation* load);
    QorvaStr (*getErrorMessage)(AsyncOperation* load);
    int32_t (*getBundleInstanceID)(AsyncOperation* load);
    // Unloads a bundle object made by a load (with its loaded objects when unloadAll).
    void (*unloadBundle)(Object* bundle, bool unloadAll);
};

// Null uninstalls.
void SetAssetBundleLoadServices(const AssetBundleLoadServices* services);
// Null when not installed.
const AssetBundleLoadServices* GetAssetBundleLoadServices();

// The result codes the cached download treats as final: an incompatible build, files already loaded.
constexpr uint32_t kAssetBundleLoadIncompatibleResult = 6;
constexpr uint32_t kAssetBundleLoadAlreadyLoadedResult = 7;
