/*
 * Describes the address space of the running process from two sources: the text of /proc/self/maps
 * for mappings and dl_iterate_phdr for loaded modules. VisitMemoryMappings reads and parses the
 * map line by line and hands each mapping to a callback, which either stops at one address or
 * copies them into an array. FindMemoryMappingIn then searches such an array without reading the
 * file again. Results go into storage supplied by the caller, and nothing here allocates from the
 * heap directly.
 */
#include "Platform/Windows/ProcessMemoryMap.h"

#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

namespace
{
// Moves the caller's pointer to the first character that is not a lower-case hex digit, so the
// caller can test the separator there. "7f-" gives 7 * 16 + 15 = 127 and leaves p at the dash; no
// digits give 0.
uintptr_t ParseHex(const char*& p)
{
    uintptr_t value = 0;
    for (;; ++p)
    {
        const char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<uintptr_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + static_cast<uintptr_t>(c - 'a' + 10);
        else
            return value;
    }
}

// "start-end perms ...": false for a line that doesn't start that way.
bool ParseMapsLine(const char* line, MemoryMapping& mapping)
{
    // "1000-3000 r-xp" gives start 0x1000 and end 0x3000, readable but not writable. The end is
    // the first address past the mapping.
    const char* p = line;
    mapping.start = ParseHex(p);
    if (*p++ != '-')
        return false;
    mapping.end = ParseHex(p);
    if (*p++ != ' ' || p[0] == 0 || p[1] == 0)
        return false;
    mapping.readable = p[0] == 'r';
    mapping.writable = p[1] == 'w';
    return true;
}

struct SnapshotState
{
    LoadedModule* modules;
    int maxModules;
    int count;
    char* store;
    size_t storeSize;
    size_t used;
};

// Copies a path into the shared store and returns its place there. A path that does not fit with
// its terminator becomes "" and uses no space: with 10 of 16 bytes used, length 5 fits and length
// 6 does not.
const char* StorePath(SnapshotState& state, const char* path, size_t length)
{
    if (state.used + length + 1 > state.storeSize)
        return "";
    char* out = state.store + state.used;
    memcpy(out, path, length);
    out[length] = 0;
    state.used += length + 1;
    return out;
}

// Walks the notes of the module's loaded image, not its file on disk. The size stays 0 when no
// build id turns up.
void ReadBuildId(const dl_phdr_info* info, LoadedModule& module)
{
    module.buildIdSize = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const char* note = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
        const char* end = note + header.p_memsz;
        while (note + sizeof(ElfW(Nhdr)) <= end)
        {
            const ElfW(Nhdr)* n = reinterpret_cast<const ElfW(Nhdr)*>(note);
            const char* name = note + sizeof(ElfW(Nhdr));
            // Name and descriptor are each padded to 4 bytes: a name size of 5 puts the descriptor
            // 8 bytes after the name.
            const char* desc = name + ((n->n_namesz + 3) & ~3u);
            if (desc + n->n_descsz > end)
                break;
            // Comparing 4 bytes includes the terminator of "GNU".
            if (n->n_type == NT_GNU_BUILD_ID && n->n_namesz == 4 && memcmp(name, "GNU", 4) == 0)
            {
                module.buildIdSize = n->n_descsz < sizeof(module.buildId) ? n->n_descsz : sizeof(module.buildId);
                memcpy(module.buildId, desc, module.buildIdSize);
                return;
            }
            note = desc + ((n->n_descsz + 3) & ~3u);
        }
    }
}

// Called by dl_iterate_phdr for each loaded object; a nonzero return ends the walk, here once the
// array is full.
int AddModule(dl_phdr_info* info, size_t, void* data)
{
    SnapshotState& state = *static_cast<SnapshotState*>(data);
    if (state.count >= state.maxModules)
        return 1;
    uintptr_t low = UINTPTR_MAX, high = 0, headerAt = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        const uintptr_t start = info->dlpi_addr + header.p_vaddr;
        if (start < low)
        {
            low = start;
            // Subtracting the file offset gives the address that matches offset 0 of the file,
            // where the ELF header is. With bias 0, a lowest segment at 0x401000 with offset
            // 0x1000 gives 0x400000.
            headerAt = info->dlpi_addr + header.p_vaddr - header.p_offset;
        }
        if (start + header.p_memsz > high)
            high = start + header.p_memsz;
    }
    // An object without a loadable segment is skipped before it takes a slot.
    if (high == 0)
        return 0;
    LoadedModule& module = state.modules[state.count++];
    module.base = headerAt;
    module.loadBias = info->dlpi_addr;
    module.size = high - headerAt;
    const char* name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    // The main program is reported first and with an empty name, so its path comes from the /proc
    // link. The count was already raised above, hence 1 for the first module.
    if (name[0] == 0 && state.count == 1)
    {
        char self[1024];
        ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        // readlink writes no terminator, so the length is passed on; a failure gives an empty
        // path.
        module.path = StorePath(state, self, length > 0 ? static_cast<size_t>(length) : 0);
    }
    else
        module.path = StorePath(state, name, strlen(name));
    ReadBuildId(info, module);
    return 0;
}
} // namespace

namespace
{
// Calls visit(context, mapping) for each line of /proc/self/maps in order until it returns true;
// true when one did. Lines are read into a fixed buffer; a line longer than it (a very long path)
// is taken by its address range, which comes first, and the rest of it is skipped.
bool VisitMemoryMappings(bool (*visit)(void*, const MemoryMapping&), void* context)
{
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[8192];
    size_t filled = 0;
    bool done = false;
    bool eof = false;
    while (!done)
    {
        // A read may end in the middle of a line, so new bytes are appended to what is left over.
        // Errors count as end of file, and the lines already buffered are still visited.
        if (!eof && filled < sizeof(buffer))
        {
            ssize_t n = read(fd, buffer + filled, sizeof(buffer) - filled);
            if (n <= 0)
                eof = true;
            else
                filled += static_cast<size_t>(n);
        }
        char* newline = static_cast<char*>(memchr(buffer, '\n', filled));
        if (newline == nullptr)
        {
            if (eof || filled == sizeof(buffer))
            {
                if (filled > 0)
                {
                    // A full buffer gives up its last byte for the terminator; otherwise it goes
                    // just after the data.
                    buffer[filled == sizeof(buffer) ? filled - 1 : filled] = 0;
                    MemoryMapping candidate;
                    if (ParseMapsLine(buffer, candidate) && visit(context, candidate))
                        done = true;
                }
                if (eof)
                    break;
                filled = 0; // the rest of an overlong line is dropped with the next read
            }
            continue;
        }
        *newline = 0;
        MemoryMapping candidate;
        if (ParseMapsLine(buffer, candidate) && visit(context, candidate))
            done = true;
        const size_t consumed = static_cast<size_t>(newline - buffer) + 1;
        // Moves the remaining bytes to the front, since parsing starts at buffer[0]. With 100
        // bytes filled and the newline at index 59, 60 are consumed and 40 stay.
        memmove(buffer, newline + 1, filled - consumed);
        filled -= consumed;
    }
    close(fd);
    return done;
}

struct FindState
{
    uintptr_t address;
    MemoryMapping* mapping;
};

struct SnapshotMappingsState
{
    MemoryMapping* mappings;
    int maxMappings;
    int count;
    bool complete;
};
} // namespace

bool FindMemoryMapping(uintptr_t address, MemoryMapping& mapping)
{
    FindState state = {address, &mapping};
    // The lambda captures nothing so that it converts to a plain function pointer; its state
    // travels through context. The output is written only on a match.
    return VisitMemoryMappings(
        [](void* context, const MemoryMapping& candidate) {
            FindState& find = *static_cast<FindState*>(context);
            if (find.address < candidate.start || find.address >= candidate.end)
                return false;
            *find.mapping = candidate;
            return true;
        },
        &state);
}

int SnapshotMemoryMappings(MemoryMapping* mappings, int maxMappings, bool* complete)
{
    SnapshotMappingsState state = {mappings, maxMappings, 0, true};
    VisitMemoryMappings(
        [](void* context, const MemoryMapping& candidate) {
            SnapshotMappingsState& snapshot = *static_cast<SnapshotMappingsState*>(context);
            // Only a mapping beyond the last slot clears complete, so an array filled exactly
            // still counts as complete.
            if (snapshot.count >= snapshot.maxMappings)
            {
                snapshot.complete = false;
                return true;
            }
            snapshot.mappings[snapshot.count++] = candidate;
            return false;
        },
        &state);
    if (complete != nullptr)
        *complete = state.complete;
    return state.count;
}

// Finds the first mapping that ends above the address, so the array must be ascending and without
// overlaps, as SnapshotMemoryMappings stores it. With 0x1000-0x3000 and 0x5000-0x6000, address
// 0x3000 lands on the second, whose start lies above it, and the result is false.
bool FindMemoryMappingIn(const MemoryMapping* mappings, int count, uintptr_t address, MemoryMapping& mapping)
{
    int low = 0, high = count;
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        if (mappings[middle].end <= address)
            low = middle + 1;
        else
            high = middle;
    }
    if (low >= count || address < mappings[low].start)
        return false;
    mapping = mappings[low];
    return true;
}

// The path pointers in modules point into pathStore, so it must live as long as they are used.
int SnapshotLoadedModules(LoadedModule* modules, int maxModules, char* pathStore, size_t pathStoreSize)
{
    SnapshotState state = {modules, maxModules, 0, pathStore, pathStoreSize, 0};
    dl_iterate_phdr(AddModule, &state);
    return state.count;
}
