// Internal calls of QorvaEngine.Caching: the asset-bundle cache of the caching manager.

#include "BindingSupport.h"

#include "GameManagers/AssetCache.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"

#include <algorithm>
#include <climits>

namespace
{
// The managed CacheIndex: the name, then two 32-bit values (bytes used, expiration time).
struct CacheIndexRecord
{
    // A managed reference inside an array element, so it is stored through the collector's write
    // barrier and not by plain assignment.
    MonoString* name;
    // Holds a 64-bit byte count narrowed by ClampToInt, so a cache above 2147483647 bytes shows
    // that limit here.
    int32_t bytesUsed;
    int32_t expires;
};
// An 8-byte reference and two 4-byte integers fill 16 bytes without padding. The same size is the
// element stride given to the array calls below, so a field added here without its managed twin
// would shift what scripts read.
static_assert(sizeof(CacheIndexRecord) == 16, "the managed cache-index element is 16 bytes");

AssetCache& CurrentCache() { return GetCachingManager().GetCurrentCache(); }

// Saturates instead of wrapping: 3000000000 becomes 2147483647, where a bare cast would give
// -1294967296.
int32_t ClampToInt(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }
}  // namespace

extern "C" {
uint8_t Caching_CleanCache() { return CurrentCache().Clean() ? 1 : 0; }
uint8_t Caching_CleanNamedCache(MonoString* name) { return GetCachingManager().DeleteCacheFolder(Utf8Of(name)) ? 1 : 0; }
// Answers -1 for every name; the argument is not read.
int32_t Caching_GetVersionFromCache(MonoString*) { return -1; }
uint8_t Caching_INTERNAL_CALL_IsVersionCached(MonoString* url, Hash128* version) { return IsVersionCached(Utf8Of(url), *version) ? 1 : 0; }
uint8_t Caching_INTERNAL_CALL_MarkAsUsed(MonoString* url, Hash128* version) { return MarkVersionAsUsed(Utf8Of(url), *version) ? 1 : 0; }

// The result has exactly one element, which describes the current cache.
MonoArray* Caching_get_index()
{
    AssetCache& cache = CurrentCache();
    MonoArray* index = scripting_array_new(GetCommonScriptingClasses().cacheIndex, sizeof(CacheIndexRecord), 1);
    auto* element = static_cast<CacheIndexRecord*>(scripting_array_element_address(index, 0, sizeof(CacheIndexRecord)));
    MonoString* name = scripting_string_new(cache.GetName().c_str());
    // The element lies in managed memory, so the string reference goes through the barrier; a
    // plain store could leave the collector unaware of it.
    mono_gc_wbarrier_generic_store(&element->name, reinterpret_cast<MonoObject*>(name));
    element->bytesUsed = ClampToInt(cache.GetBytesUsed());
    element->expires = ClampToInt(cache.GetExpirationTime());
    return index;
}

int64_t Caching_get_spaceFree() { return CurrentCache().GetFreeSpace(); }
// The 32-bit form of spaceFree: the same figure, held at 2147483647 when more is free.
int32_t Caching_get_spaceAvailable() { return ClampToInt(CurrentCache().GetFreeSpace()); }
int64_t Caching_get_spaceOccupied() { return CurrentCache().GetBytesUsed(); }
int32_t Caching_get_spaceUsed() { return ClampToInt(CurrentCache().GetBytesUsed()); }
int64_t Caching_get_maximumAvailableDiskSpace() { return CurrentCache().GetMaximumBytes(); }
void Caching_set_maximumAvailableDiskSpace(int64_t bytes) { CurrentCache().SetMaximumBytes(bytes); }
int32_t Caching_get_expirationDelay() { return CurrentCache().GetExpirationDelay(); }
void Caching_set_expirationDelay(int32_t seconds) { CurrentCache().SetExpirationDelay(seconds); }
uint8_t Caching_get_enabled() { return GetCachingManager().enabled ? 1 : 0; }
void Caching_set_enabled(uint8_t value) { GetCachingManager().enabled = value != 0; }
uint8_t Caching_get_compressionEnabled() { return GetCachingManager().compressionEnabled ? 1 : 0; }
void Caching_set_compressionEnabled(uint8_t value) { GetCachingManager().compressionEnabled = value != 0; }
uint8_t Caching_get_ready() { return GetCachingManager().IsReady() ? 1 : 0; }
}
