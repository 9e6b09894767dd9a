#pragma once
// The bundle loads that legacy downloads drive. They belong to the asset-bundle subsystem, a
// higher floor, which installs this table at start-up; without it a download keeps its bytes as
// plain data and gives no bundle. Every call that makes a load answers it with the caller's
// reference (AsyncOperation::Release drops it); the load's background work holds its own.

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
    // The load a download feeds while its bytes arrive, named by the URL, checked against the CRC
    // and, with store, committed as the cache entry of (URL, version) (kept in memory when the
    // cache cannot take it). Converted on the converter's own thread.
    AsyncOperation* (*createStreamLoad)(const QorvaStr& url, const Hash128& version, uint32_t crc, bool store, int priority);
    // On the transfer thread: false once the load failed (its result and message recorded).
    bool (*feedStreamLoad)(AsyncOperation* load, const void* bytes, size_t count);
    bool (*finishStreamLoad)(AsyncOperation* load);
    // The archive's total size from its header, 0 before the header arrived.
    uint64_t (*getArchiveSize)(AsyncOperation* load);
    // Whether the finished load's data lies in a cache entry.
    bool (*isStoredInCache)(AsyncOperation* load);
    // Main thread: integrates a fed load at once (its failure logged once) and drops its background
    // work's reference: the bundle's instance id, 0 when there is none.
    int32_t (*completeSynchronously)(AsyncOperation* load);
    // A fed load that will not be completed: marked cancelled, its background work's reference dropped.
    void (*cancelStreamLoad)(AsyncOperation* load);
    // A download's bytes loaded at once on the calling (main) thread, for transfers that kept them
    // without feeding a load: the bundle's instance id, 0 with the load's error logged and returned
    // in `error`.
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
