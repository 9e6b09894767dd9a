#pragma once
// The process's own memory map and loaded modules, read without allocating so that a crash
// handler can use them.

#include <cstddef>
#include <cstdint>

struct MemoryMapping
{
    uintptr_t start;
    uintptr_t end;
    bool readable;
    bool writable;
};

// The mapping of /proc/self/maps that holds address; false when none does.
bool FindMemoryMapping(uintptr_t address, MemoryMapping& mapping);
// Every mapping of /proc/self/maps, in address order, into the caller's room (at most maxMappings);
// *complete (when given) says whether all fitted. Returns the count.
int SnapshotMemoryMappings(MemoryMapping* mappings, int maxMappings, bool* complete);
// The mapping of such a snapshot that holds address (a binary search); false when none does.
bool FindMemoryMappingIn(const MemoryMapping* mappings, int count, uintptr_t address, MemoryMapping& mapping);

struct LoadedModule
{
    uintptr_t base;       // where the module's ELF header is mapped
    uintptr_t loadBias;   // what its addresses are relative to
    uint64_t size;        // from the lowest to the highest byte its loadable segments map
    const char* path;     // full path; the executable's own is resolved through /proc/self/exe
    uint8_t buildId[20];  // the GNU build id, when the module has one
    uint32_t buildIdSize;
};

// The modules the dynamic loader has loaded (dl_iterate_phdr), in its order, into the caller's
// room: at most maxModules entries, their paths stored in pathStore. Returns the count.
// dl_iterate_phdr takes the loader's lock: a crash inside the loader itself would wait forever.
int SnapshotLoadedModules(LoadedModule* modules, int maxModules, char* pathStore, size_t pathStoreSize);
