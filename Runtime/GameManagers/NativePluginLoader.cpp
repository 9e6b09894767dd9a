/*
 * Finds, loads and registers native plug-in libraries. A requested name is resolved to a path once
 * and remembered, the library is opened, its optional exports are collected into a record, and the
 * record is registered before the plug-in's own load function runs. Device events and audio
 * queries later work from those records. The name table and the record list each have their own
 * lock, and plug-in code is called with neither held.
 */
#include "GameManagers/NativePluginLoader.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Mutex.h"
#include "Files/FileSystem/File.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/DataFolder.h"
#include "Objects/Plugins/EventQueue.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{
enum : uint16_t
{
    kElfMachineNone = 0,
    kElfMachine386 = 3,
    kElfMachineARM = 40,
    kElfMachineIA64 = 50,
    kElfMachineX86_64 = 62,
    kElfMachineAArch64 = 183
};

typedef std::map<QorvaStr, QorvaStr, std::less<QorvaStr>, stl_allocator<std::pair<const QorvaStr, QorvaStr>, kMemManager> >
    PluginNameTable;

// Both tables are read and grown under their lock; walks take a copy and call outside the lock,
// so a plug-in may load another from inside a call.
Mutex gPluginLock;
// Requested name to resolved path; created on first use and freed by ReleasePluginTables.
PluginNameTable* gNames = NULL;
Mutex gRecordLock;
std::vector<NativePluginRecord, stl_allocator<NativePluginRecord, kMemManager> >* gRecords = NULL;
NativePluginGraphicsHooks gHooks = {};

void ReleasePluginTables(void*)
{
    {
        // The inner scope drops the first lock before the second is taken, so the two are never
        // held together here.
        Mutex::AutoLock lock(gPluginLock);
        QORVA_DELETE(gNames, kMemManager);
        gNames = NULL;
    }
    Mutex::AutoLock lock(gRecordLock);
    QORVA_DELETE(gRecords, kMemManager);
    gRecords = NULL;
}
StartupTableRegistration gPluginTablesRegistration(NULL, &ReleasePluginTables);

std::vector<NativePluginRecord> SnapshotRecords()
{
    Mutex::AutoLock lock(gRecordLock);
    return gRecords != NULL ? std::vector<NativePluginRecord>(gRecords->begin(), gRecords->end())
                            : std::vector<NativePluginRecord>();
}

// Null when the module does not export the name, which is how an optional entry point shows as
// absent.
template<class F>
F Symbol(void* module, const char* name)
{
    return reinterpret_cast<F>(dlsym(module, name));
}
}  // namespace

void SetNativePluginGraphicsHooks(const NativePluginGraphicsHooks* hooks)
{
    gHooks = hooks != NULL ? *hooks : NativePluginGraphicsHooks{};
}

// Prefers Plugins/x86_64 in the data folder when that directory exists, else Plugins itself. "foo"
// is looked for as foo.so, with no "lib" prefix added. When no such file exists the name comes
// back unchanged, which FindAndLoadNativePlugin takes as not found.
QorvaStr ResolveNativePluginPath(const char* name)
{
    QorvaStr folder = AppendPathName(GetDataFolderPath(), "Plugins");
    const QorvaStr architecture = AppendPathName(folder, "x86_64");
    if (IsDirectoryCreated(architecture.c_str()))
        folder = architecture;
    // A name that already carries the library extension (the runtime asks for "libx.so" when a
    // script imports "x") is taken as it stands.
    const QorvaStr file(name);
    // The size test keeps the compare offset from wrapping below zero for short names; a bare
    // ".so" does not count as having an extension.
    const bool hasExtension = file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0;
    const QorvaStr candidate = AppendPathName(folder, hasExtension ? file : file + ".so");
    if (IsFileCreated(candidate.c_str()))
        return candidate;
    return name;
}

// Returns the resolved path even when loading fails; the pointer belongs to the name table and
// lasts until the tables are released. The module output is written only after a successful load,
// so the caller should initialise it.
const char* FindAndLoadNativePlugin(const char* name, void** module)
{
    const char* resolved;
    QorvaStr path;
    {
        Mutex::AutoLock lock(gPluginLock);
        if (gNames == NULL)
            gNames = QORVA_NEW(PluginNameTable, kMemManager)();
        PluginNameTable::iterator it = gNames->find(name);
        // A failed lookup is remembered too, so a file that appears later under the same name is
        // not noticed.
        if (it == gNames->end())
            it = gNames->insert(std::make_pair(QorvaStr(name), ResolveNativePluginPath(name))).first;
        resolved = it->second.c_str();  // map nodes never move
        path = it->second;
    }
    // The local copy is used from here on because the lock is gone and loading can run plug-in
    // code that comes back into this function.
    if (!path.empty() && path != name)
    {
        // Repeated requests reach dlopen again, which gives the same handle for a library already
        // open; registration then recognises the handle and stops.
        if (void* handle = LoadNativePluginModule(path.c_str()))
        {
            LoadNativePluginEntryPoints(handle);
            if (module != NULL)
                *module = handle;
        }
    }
    return resolved;
}

QorvaStr ElfMachineName(uint16_t machine)
{
    switch (machine)
    {
        case kElfMachineNone: return "EM_NONE";
        case kElfMachine386: return "EM_386";
        case kElfMachineARM: return "EM_ARM";
        case kElfMachineIA64: return "EM_IA_64";
        case kElfMachineAArch64: return "EM_AARCH64";
        default: return Format("unrecognized value 0x%04x (please check elf.h for more details)", machine);
    }
}

// Gives 0, the same value as EM_NONE, when the file cannot be opened or has no ELF header; only
// the second case logs an error.
uint16_t ReadElfMachine(const char* path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // Twenty bytes reach just past e_machine at offsets 18 and 19. In a little-endian file the
    // bytes 3E 00 there give 62, EM_X86_64.
    unsigned char header[20];
    const ssize_t got = pread(fd, header, sizeof(header), 0);
    close(fd);
    if (got != (ssize_t)sizeof(header) || std::memcmp(header, "\x7f" "ELF", 4) != 0)
    {
        ErrorString(Format("Can't find ELF header for %s", path));
        return 0;
    }
    // e_machine follows e_ident (16 bytes) and e_type; byte order from EI_DATA (1 little, 2 big).
    return header[5] == 2 ? (uint16_t)((header[18] << 8) | header[19]) : (uint16_t)(header[18] | (header[19] << 8));
}

void* LoadNativePluginModule(const char* path)
{
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_LOCAL keeps
    // the plug-in's symbols from resolving those of other libraries.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module != NULL)
        return module;
    // Copied into a string straight away, since a later dl call may overwrite or clear the
    // message.
    const char* reason = dlerror();
    const QorvaStr error = reason != NULL ? reason : "unknown error";
    const uint16_t machine = ReadElfMachine(path);
    if (machine == kElfMachineX86_64)
        ErrorString(Format("Failed to load '%s' with error '%s'.", path, error.c_str()));
    else
        ErrorString(Format("Failed to load '%s', expected 64 bit architecture (EM_X86_64), but was %s. You must recompile your plugin for 64 bit architecture.",
                           path, ElfMachineName(machine).c_str()));
    return NULL;
}

void LoadNativePluginEntryPoints(void* module)
{
    NativePluginRecord record;
    record.module = module;
    record.setGraphicsDevice = Symbol<NativePluginSetGraphicsDeviceFunc>(module, "QorvaSetGraphicsDevice");
    record.renderEvent = Symbol<NativePluginRenderEventFunc>(module, "QorvaRenderEvent");
    record.audioEffectDefinitions = Symbol<NativePluginAudioEffectDefinitionsFunc>(module, "QorvaGetAudioEffectDefinitions");
    record.pluginLoad = Symbol<NativePluginLoadFunc>(module, "QorvaPluginLoad");
    record.pluginUnload = Symbol<NativePluginUnloadFunc>(module, "QorvaPluginUnload");
    PlayerRegisterNativePlugin(module, record);
}

void PlayerRegisterNativePlugin(void* module, const NativePluginRecord& entries)
{
    {
        Mutex::AutoLock lock(gRecordLock);
        if (gRecords == NULL)
            gRecords = QORVA_NEW(std::remove_pointer<decltype(gRecords)>::type, kMemManager)();
        // A module already recorded ends the whole registration, so its load function and the
        // hooks below run once per handle.
        for (const NativePluginRecord& record : *gRecords)
            if (record.module == module)
                return;
        NativePluginRecord record = entries;
        // The handle passed in wins over whatever the caller left in the entries, because
        // duplicates are detected by it.
        record.module = module;
        gRecords->push_back(record);
    }
    // The record is already listed and the lock released, so the load function may itself load
    // another plug-in.
    if (entries.pluginLoad != NULL)
    {
        entries.pluginLoad(gHooks.getInterfaceRegistry != NULL ? gHooks.getInterfaceRegistry() : NULL);
        if (gHooks.afterPluginLoad != NULL)
            gHooks.afterPluginLoad();
    }
    // Looked up on the spot and not kept in the record, as it is needed only this once.
    if (NativePluginSetEventQueueFunc setQueue = Symbol<NativePluginSetEventQueueFunc>(module, "QorvaSetEventQueue"))
        setQueue(GetGlobalEventQueue());
    if (gHooks.addGraphicsEntries != NULL)
        gHooks.addGraphicsEntries(entries.setGraphicsDevice, entries.renderEvent);
}

void InvokeNativePluginDeviceEvent(void* device, int renderer, int eventType)
{
    // An installed hook takes over delivery entirely; the records are walked only without one.
    if (gHooks.invokeDeviceEvent != NULL)
    {
        gHooks.invokeDeviceEvent(device, renderer, eventType);
        return;
    }
    for (const NativePluginRecord& record : SnapshotRecords())
        if (record.setGraphicsDevice != NULL)
            record.setGraphicsDevice(device, renderer, eventType);
}

void LoadPreloadedNativePlugins()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == NULL)
        return;
    // A copy, so the loop stays valid if plug-in code run during loading changes the settings.
    const std::vector<QorvaStr> names = settings->preloadedPlugins;
    for (const QorvaStr& name : names)
    {
        FindAndLoadNativePlugin(name.c_str(), NULL);
        // Sent after each name, whether or not it loaded. Without a device hook it goes to every
        // plug-in recorded so far, so the first of three gets it three times.
        InvokeNativePluginDeviceEvent(NULL, 4, 0);
    }
}

int GetNativePluginCount()
{
    Mutex::AutoLock lock(gRecordLock);
    return gRecords != NULL ? (int)gRecords->size() : 0;
}

// The index follows registration order, from 0 to GetNativePluginCount() - 1. An index outside
// that range, or a plug-in without the export, gives 0 and leaves the output untouched.
int GetNativePluginAudioEffectDefinitions(int index, void*** definitions)
{
    NativePluginAudioEffectDefinitionsFunc function = NULL;
    {
        Mutex::AutoLock lock(gRecordLock);
        if (gRecords == NULL || index < 0 || index >= (int)gRecords->size())
            return 0;
        // Only the function pointer is taken under the lock; the call comes after it is released,
        // so the plug-in can use this loader from inside.
        function = (*gRecords)[index].audioEffectDefinitions;
    }
    return function != NULL ? function(definitions) : 0;
}
