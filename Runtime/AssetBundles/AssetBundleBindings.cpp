// The native bodies of the asset-bundle bindings: the bundle's loading and container calls, the
// two requests and the manifest's queries. The core binding table names them; the scripting
// bindings are given them by this subsystem.
#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleLoadAssetOperation.h"
#include "AssetBundles/AssetBundleManifest.h"
#include "AssetBundles/AssetBundleStreamLoadOperation.h"
#include "BindingSupport.h"
#include "Mono/AsyncOperationWrapper.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingManager.h"

#include <vector>

namespace
{
const char* const kSceneBundleRefusal = "This method cannot be used on a streamed scene AssetBundle.";

// Each string is passed with its byte count, so one with a zero byte inside is converted whole.
// The result keeps the order of the input.
MonoArray* StringArray(const std::vector<QorvaStr>& strings)
{
    std::vector<void*> managed;
    managed.reserve(strings.size());
    for (const QorvaStr& s : strings)
        managed.push_back(scripting_string_new_len(s.c_str(), static_cast<uint32_t>(s.size())));
    return scripting_array_from_pointers(managed.data(), managed.size(), GetScriptingManager().GetCommonClasses().string);
}

// The array's element class is the base "Object", whatever class the caller asked for; the objects
// themselves were already filtered by that class.
MonoArray* ObjectArray(const std::vector<Object*>& objects)
{
    std::vector<void*> wrappers;
    wrappers.reserve(objects.size());
    for (Object* object : objects)
        wrappers.push_back(WrapperOf(object));
    return scripting_array_from_pointers(wrappers.data(), wrappers.size(), FindEngineScriptingClass("Object"));
}

// The bundle of an asset-loading call; a scene bundle is refused.
AssetBundle& AssetBundleForAssets(MonoObject* self)
{
    // Run first by the calls that load assets, so a scene bundle is refused before the name or
    // type is looked at. The raise has to leave the function, as the return below takes whatever
    // gets past the check.
    AssetBundle& bundle = ReceiverOf<AssetBundle>(self);
    if (bundle.m_IsStreamedSceneAssetBundle)
        Scripting::RaiseInvalidOperationException("%s", kSceneBundleRefusal);
    return bundle;
}

// The operation of a request object; "GetRef" when it holds none.
template<class T>
T& OperationOf(MonoObject* self)
{
    // Null means the request object has no operation behind it. The cast further down checks
    // nothing, so T must fit the request's class: a create request holds an
    // AssetBundleLoadOperation, an asset request an AssetBundleLoadAssetOperation.
    AsyncOperation* operation = AsyncOperationFromManaged(self);
    if (operation == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *static_cast<T*>(operation);
}

// Shared by the two asynchronous asset calls. With `all` false, collecting ends at the first entry
// whose class is known to match; with true it runs through the whole range. The type goes on as
// the managed object, and the operation turns it into a class; a null type gives a request that
// matches nothing.
MonoObject* NewAssetRequest(MonoObject* self, MonoString* name, MonoObject* type, bool all)
{
    AssetBundle& bundle = AssetBundleForAssets(self);
    // The constructor collects the entries and queues or completes the operation itself, so the
    // request may already be done when it is wrapped below.
    AssetBundleLoadAssetOperation* operation =
        QORVA_NEW(AssetBundleLoadAssetOperation, kMemLoadingOperation)(bundle, Utf8Of(name), type, all);
    return NewManagedAsyncOperationOfClass(operation, GetCommonScriptingClasses().assetBundleRequest);
}

// The bytes of a managed byte array and their count. An empty array still has its (non-null)
// element address: it is loaded, and fails as bytes that are no bundle, where only a null array
// gives null.
std::pair<const void*, size_t> BytesOf(MonoArray* binary)
{
    // Callers must have ruled out a null array. The element size is 1 because these are bytes, and
    // the pointer leads into the managed array itself, not to a copy, so it lasts no longer than
    // the array.
    return {scripting_array_element_address(binary, 0, 1), static_cast<size_t>(scripting_array_length(binary))};
}

// Takes the base operation type, so that file and memory loads end in the same request class.
MonoObject* NewCreateRequest(AsyncOperation* operation)
{
    return NewManagedAsyncOperationOfClass(operation, GetCommonScriptingClasses().assetBundleCreateRequest);
}
}  // namespace

extern "C" {
MonoObject* AssetBundleCreateRequest_get_assetBundle(MonoObject* self)
{
    // The operation keeps the bundle's instance ID, not a pointer. The ID is 0 until integration
    // has created the bundle and passed its checks, so an unfinished or failed load is looked up
    // with 0. Reading the property does not wait for the load.
    AssetBundleLoadOperation& operation = OperationOf<AssetBundleLoadOperation>(self);
    return WrapperOf(InstanceIDToAssetBundle(operation.GetBundleInstanceID()));
}

uint32_t AssetBundleCreateRequest_get_compatibilityChecks(MonoObject* self)
{
    return OperationOf<AssetBundleLoadOperation>(self).GetCompatibilityChecks();
}

void AssetBundleCreateRequest_set_compatibilityChecks(MonoObject* self, uint32_t value)
{
    // Integration reads the checks when it runs on the main thread, so a value set after that has
    // no effect on this load.
    OperationOf<AssetBundleLoadOperation>(self).SetCompatibilityChecks(value);
}

// Goes through GetAllAssets and keeps the first object, so each read repeats the filter over the
// matched entries, and a read before the request is done loads them there and then.
MonoObject* AssetBundleRequest_get_asset(MonoObject* self) { return WrapperOf(OperationOf<AssetBundleLoadAssetOperation>(self).GetAsset()); }

MonoArray* AssetBundleRequest_get_allAssets(MonoObject* self)
{
    std::vector<Object*> objects;
    OperationOf<AssetBundleLoadAssetOperation>(self).GetAllAssets(objects);
    return ObjectArray(objects);
}

MonoObject* AssetBundle_LoadFromFileAsync(MonoString* path, uint32_t crc, uint64_t offset)
{
    return NewCreateRequest(LoadAssetBundleFromFileAsync(Utf8Of(path), crc, offset));
}

MonoObject* AssetBundle_LoadFromFile(MonoString* path, uint32_t crc, uint64_t offset)
{
    return WrapperOf(LoadAssetBundleFromFile(Utf8Of(path), crc, offset));
}

MonoObject* AssetBundle_LoadFromMemoryAsync(MonoArray* binary, uint32_t crc)
{
    // Tested before BytesOf, which reads the array without a check. The caller gets a null request
    // here, not a request that fails.
    if (binary == nullptr)
        return nullptr;
    const auto [bytes, count] = BytesOf(binary);
    return NewCreateRequest(LoadAssetBundleFromMemoryAsync(bytes, count, crc));
}

MonoObject* AssetBundle_LoadFromMemory(MonoArray* binary, uint32_t crc)
{
    if (binary == nullptr)
        return nullptr;
    const auto [bytes, count] = BytesOf(binary);
    return WrapperOf(LoadAssetBundleFromMemory(bytes, count, crc));
}

// Takes the plain receiver, so unlike the loading calls below this does not refuse a scene bundle.
MonoObject* AssetBundle_get_mainAsset(MonoObject* self) { return WrapperOf(ReceiverOf<AssetBundle>(self).GetMainAsset()); }

uint8_t AssetBundle_get_isStreamedSceneAssetBundle(MonoObject* self)
{
    // The scripting side receives a bool as one byte, so the answer is written as exactly 1 or 0.
    return ReceiverOf<AssetBundle>(self).m_IsStreamedSceneAssetBundle ? 1 : 0;
}

uint8_t AssetBundle_Contains(MonoObject* self, MonoString* name)
{
    AssetBundle& bundle = ReceiverOf<AssetBundle>(self);
    QorvaStr lower = Utf8Of(name);
    // Lowers ASCII letters only, so "Assets/Hero.PNG" is looked up as "assets/hero.png". The bytes
    // of a multi-byte UTF-8 character lie outside 'A' to 'Z' and stay as they are.
    for (char& c : lower)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // An empty range has equal ends. Only the container is asked, so nothing is loaded to give the
    // answer.
    const AssetBundle::Range range = bundle.LookupContainer(lower);
    return range.first != range.second ? 1 : 0;
}

MonoObject* AssetBundle_LoadAsset_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    AssetBundle& bundle = AssetBundleForAssets(self);
    // Gives the first entry under the name whose object is of the class; when none passes the
    // filter, the native result is null.
    return WrapperOf(bundle.LoadAsset(Utf8Of(name), scripting_class_from_system_type(type)));
}

MonoObject* AssetBundle_LoadAssetAsync_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    return NewAssetRequest(self, name, type, false);
}

MonoArray* AssetBundle_LoadAssetWithSubAssets_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    AssetBundle& bundle = AssetBundleForAssets(self);
    std::vector<Object*> objects;
    // An empty name selects the whole container, which makes this the call for loading every asset
    // of a class as well.
    bundle.LoadAssetWithSubAssets(Utf8Of(name), scripting_class_from_system_type(type), objects);
    return ObjectArray(objects);
}

MonoObject* AssetBundle_LoadAssetWithSubAssetsAsync_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    return NewAssetRequest(self, name, type, true);
}

void AssetBundle_Unload(MonoObject* self, uint8_t unloadAllLoadedObjects)
{
    // Any non-zero byte counts as true.
    UnloadAssetBundleFiles(&ReceiverOf<AssetBundle>(self), unloadAllLoadedObjects != 0);
}

MonoArray* AssetBundle_GetAllAssetNames(MonoObject* self)
{
    std::vector<QorvaStr> names;
    // A scene bundle adds no names and raises nothing, so the script gets its array from an empty
    // list.
    ReceiverOf<AssetBundle>(self).GetAllAssetNames(names);
    return StringArray(names);
}

MonoArray* AssetBundle_GetAllScenePaths(MonoObject* self)
{
    std::vector<QorvaStr> names;
    // The reverse of the asset names: only a scene bundle adds paths here.
    ReceiverOf<AssetBundle>(self).GetAllScenePaths(names);
    return StringArray(names);
}

MonoArray* AssetBundleManifest_GetAllAssetBundles(MonoObject* self)
{
    AssetBundleManifest::Names names;
    ReceiverOf<AssetBundleManifest>(self).GetAllAssetBundles(names);
    return StringArray(names);
}

MonoArray* AssetBundleManifest_GetAllAssetBundlesWithVariant(MonoObject* self)
{
    AssetBundleManifest::Names names;
    ReceiverOf<AssetBundleManifest>(self).GetAllAssetBundlesWithVariant(names);
    return StringArray(names);
}

// The hash is a struct, so it is written through the caller's pointer, which must not be null,
// instead of being returned.
void AssetBundleManifest_INTERNAL_CALL_GetAssetBundleHash(MonoObject* self, MonoString* assetBundleName, Hash128* value)
{
    *value = ReceiverOf<AssetBundleManifest>(self).GetAssetBundleHash(Utf8Of(assetBundleName));
}

MonoArray* AssetBundleManifest_GetDirectDependencies(MonoObject* self, MonoString* assetBundleName)
{
    AssetBundleManifest::Names names;
    ReceiverOf<AssetBundleManifest>(self).GetDirectDependencies(Utf8Of(assetBundleName), names);
    return StringArray(names);
}

MonoArray* AssetBundleManifest_GetAllDependencies(MonoObject* self, MonoString* assetBundleName)
{
    AssetBundleManifest::Names names;
    ReceiverOf<AssetBundleManifest>(self).GetAllDependencies(Utf8Of(assetBundleName), names);
    return StringArray(names);
}
}
