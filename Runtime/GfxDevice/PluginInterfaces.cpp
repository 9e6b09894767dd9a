/*
 * Maps 128-bit identifiers to interface pointers and hands plug-ins a small table of functions to
 * search and extend that map. The map lives on the heap between creation and destruction, while
 * the function table and the engine's own interfaces are static. Creation can come from the
 * start-up entry or from the first request for the registry, whichever is earlier.
 */
#include "GfxDevice/PluginInterfaces.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Startup/StartupTable.h"
#include "GfxDevice/PluginDeviceEvents.h"

#include <map>

namespace
{
typedef std::map<PluginInterfaceID, void*, std::less<PluginInterfaceID>,
                 stl_allocator<std::pair<const PluginInterfaceID, void*>, kMemPermanent>>
    InterfaceMap;

InterfaceMap* gInterfaces = nullptr;

void* GetInterface(PluginInterfaceID guid)
{
    if (gInterfaces == nullptr)
        return nullptr;
    // Finds the first key not below guid, so a second comparison must rule out a larger neighbour:
    // asking for a low word ending in e710 lands on the Direct3D 11 entry ending in e711, and the
    // answer is null.
    InterfaceMap::const_iterator it = gInterfaces->lower_bound(guid);
    if (it == gInterfaces->end() || guid < it->first)
        return nullptr;
    return it->second;
}

void RegisterInterface(PluginInterfaceID guid, void* interfacePointer)
{
    if (gInterfaces == nullptr)
        return;
    // Leaves an existing entry untouched, so registering the same interfaces again changes
    // nothing.
    gInterfaces->emplace(guid, interfacePointer);
}

PluginInterfaceRegistry gRegistry = {GetInterface, RegisterInterface};

// The per-API interfaces answer null while their back end is not the active one.
void* NoObject()
{
    return nullptr;
}
uint64_t NoFenceValue()
{
    return 0;
}
uint64_t NoExecute(void*, int, void*)
{
    return 0;
}

GraphicsPluginInterface gGraphicsInterface = {GetAnnouncedRenderer, RegisterDeviceEventCallback,
                                              UnregisterDeviceEventCallback};
D3D9PluginInterface gD3D9Interface = {NoObject, NoObject};
D3D11PluginInterface gD3D11Interface = {NoObject};
D3D12PluginInterface gD3D12Interface = {NoObject, NoObject, NoFenceValue, NoExecute};


void CreateRegistryEntry(void*)
{
    CreatePluginInterfaceRegistry();
}

void DestroyRegistryEntry(void*)
{
    DestroyPluginInterfaceRegistry();
}

// Before every other entry; its stop function runs last.
StartupTableRegistration gRegistryStartup(CreateRegistryEntry, DestroyRegistryEntry, -1);
}  // namespace

PluginInterfaceRegistry* GetNativePluginInterfaces()
{
    // Covers callers that run before the start-up entry, which then finds the map present and
    // leaves it as it is.
    if (gInterfaces == nullptr)
        CreatePluginInterfaceRegistry();
    return &gRegistry;
}

void CreatePluginInterfaceRegistry()
{
    if (gInterfaces != nullptr)
        return;
    // The map must be assigned before the next call, since registration does nothing while the
    // pointer is null.
    gInterfaces = QORVA_NEW(InterfaceMap, kMemPermanent)();
    RegisterGraphicsPluginInterfaces();
}

void DestroyPluginInterfaceRegistry()
{
    if (gInterfaces == nullptr)
        return;
    QORVA_DELETE(gInterfaces, kMemPermanent);
    // Plug-ins may still hold the static function table; with the pointer null their lookups
    // return null instead of reading freed memory.
    gInterfaces = nullptr;
}

void RegisterGraphicsPluginInterfaces()
{
    RegisterInterface(PluginInterfaceID QORVA_GRAPHICS_INTERFACE_ID, &gGraphicsInterface);
    RegisterInterface(PluginInterfaceID QORVA_D3D9_INTERFACE_ID, &gD3D9Interface);
    RegisterInterface(PluginInterfaceID QORVA_D3D11_INTERFACE_ID, &gD3D11Interface);
    RegisterInterface(PluginInterfaceID QORVA_D3D12_INTERFACE_ID, &gD3D12Interface);
}
