// The managed runtime library that a game's "Mono" folder holds. It exports every runtime entry
// point the engine resolves by name: the ones the system's Mono (libmonosgen-2.0) has are jumps
// through pointers filled when this library loads; the rest are implemented here from public Mono
// calls. The system Mono's own calls must bind to its own functions, never to the engine's
// exported function-pointer variables of the same names: Debian's libmonosgen is linked with
// DT_SYMBOLIC, which does that for every definition it has, and it imports no name the engine
// defines. So it is opened plainly (deep binding would also bypass the sanitizers' interceptors,
// which refuse it); a library without DT_SYMBOLIC is reported, as the engine's names may then
// take over its calls.

#include "Runtime/Foundation/Threads/StackScrub.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#define QORVA_MONO_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
void* gMono = nullptr;

void* MonoSymbol(const char* name)
{
    return gMono ? dlsym(gMono, name) : nullptr;
}

template <typename F>
F Mono(const char* name)
{
    return reinterpret_cast<F>(MonoSymbol(name));
}

[[noreturn]] void MissingForward(const char* name)
{
    std::fprintf(stderr, "mono runtime: %s is not available (the system Mono library could not be loaded)\n", name);
    std::abort();
}
} // namespace

// One pointer and one exported trampoline per forwarded entry point.
#define FORWARD(name)                                                                                 \
    extern "C" __attribute__((visibility("hidden"))) void* gForward_##name;                           \
    void* gForward_##name = nullptr;                                                                  \
    extern "C" __attribute__((visibility("hidden"), used)) void Missing_##name() { MissingForward(#name); } \
    asm(".text\n.p2align 4\n.globl " #name "\n.type " #name ",@function\n" #name ":\n"                \
        "  jmp *gForward_" #name "(%rip)\n.size " #name ", .-" #name "\n");
#define OWN(name)
#include "Platform/MonoRuntime/MonoEntryPoints.def"
#undef FORWARD
#undef OWN

namespace
{
struct ForwardSlot
{
    const char* name;
    void** slot;
    void (*missing)();
};

const ForwardSlot kForwards[] = {
#define FORWARD(name) {#name, &gForward_##name, Missing_##name},
#define OWN(name)
#include "Platform/MonoRuntime/MonoEntryPoints.def"
#undef FORWARD
#undef OWN
};

} // namespace

// Whether the loaded system Mono binds its references to its own definitions first (DT_SYMBOLIC,
// or DF_SYMBOLIC in DT_FLAGS). Exported for the tests.
QORVA_MONO_EXPORT int mono_qorva_system_runtime_binds_locally()
{
    link_map* map = nullptr;
    if (gMono == nullptr || dlinfo(gMono, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return 0;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_SYMBOLIC || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_SYMBOLIC) != 0))
            return 1;
    return 0;
}

namespace
{
__attribute__((constructor)) void LoadSystemMono()
{
    const char* path = std::getenv("QORVA_SYSTEM_MONO");
    // Global, so that the class library's native half (libmono-native), which the runtime loads
    // later, finds the runtime functions it calls.
    gMono = dlopen(path && path[0] ? path : "libmonosgen-2.0.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (gMono == nullptr)
        std::fprintf(stderr, "mono runtime: cannot load the system Mono library: %s\n", dlerror());
    else if (!mono_qorva_system_runtime_binds_locally())
        std::fprintf(stderr, "mono runtime: the system Mono library is not linked with DT_SYMBOLIC: "
                             "names the engine exports may take over its calls\n");
    for (const ForwardSlot& f : kForwards)
    {
        void* target = MonoSymbol(f.name);
        *f.slot = target ? target : reinterpret_cast<void*>(f.missing);
    }
}

// Per-class user data lives in a side table: the system Mono class record has no slot for it.
std::mutex gUserDataLock;
std::unordered_map<void*, void*> gClassUserData;

// Owned here, so a new name replaces the old one and unloading the library frees it.
std::string gEmbeddingHostName;
int gUnhandledExceptionPolicy = 0;
char* (*gFindPluginCallback)(const char*) = nullptr;

// Native libraries that managed code imports are first offered to the engine's plug-in lookup.
void* LoadThroughPluginCallback(const char* name, int flags, char** errorMessage, void*)
{
    if (gFindPluginCallback == nullptr || name == nullptr)
        return nullptr;
    const char* path = gFindPluginCallback(name);
    if (path == nullptr || std::strcmp(path, name) == 0)
        return nullptr;
    void* handle = dlopen(path, (flags & 1) ? RTLD_GLOBAL | RTLD_NOW : RTLD_LOCAL | RTLD_NOW);
    if (handle == nullptr && errorMessage != nullptr)
        *errorMessage = strdup(dlerror());
    return handle;
}

void* SymbolThroughPluginCallback(void* handle, const char* name, char** errorMessage, void*)
{
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr && errorMessage != nullptr)
        *errorMessage = strdup(dlerror());
    return symbol;
}

constexpr int kTypeAttributeInterface = 0x20;
constexpr int kTypeAttributeAbstract = 0x80;
constexpr int kMonoTypeGenericInstance = 0x15;
} // namespace

// --- memory -------------------------------------------------------------------------------------------

QORVA_MONO_EXPORT void g_free(void* pointer)
{
    if (auto monoFree = Mono<void (*)(void*)>("mono_free"))
        monoFree(pointer);
    else
        std::free(pointer);
}

// --- configuration the system Mono no longer has or names differently ---------------------------------

QORVA_MONO_EXPORT void mono_set_commandline_arguments(int argc, const char* argv[], const char*)
{
    static const char* kEmpty[] = {""};
    if (argv == nullptr)
    {
        argc = 1;
        argv = kEmpty;
    }
    if (auto setArgs = Mono<int (*)(int, char**)>("mono_runtime_set_main_args"))
        setArgs(argc, const_cast<char**>(argv));
}

QORVA_MONO_EXPORT void mono_runtime_unhandled_exception_policy_set(int policy) { gUnhandledExceptionPolicy = policy; }
// Verification and the security manager were removed from the runtime: only their "off" mode remains.
QORVA_MONO_EXPORT void mono_verifier_set_mode(int) {}
QORVA_MONO_EXPORT void mono_security_set_mode(int) {}
QORVA_MONO_EXPORT void mono_set_ignore_version_and_key_when_finding_assemblies_already_loaded(int) {}
QORVA_MONO_EXPORT void mono_qorva_socket_security_enabled_set(int) {}

QORVA_MONO_EXPORT void mono_set_find_plugin_callback(char* (*callback)(const char*))
{
    static bool registered = false;
    gFindPluginCallback = callback;
    if (!registered)
    {
        using Register = void* (*)(void* (*)(const char*, int, char**, void*),
                                   void* (*)(void*, const char*, char**, void*), void* (*)(void*, void*), void*);
        if (auto reg = Mono<Register>("mono_dl_fallback_register"))
        {
            reg(LoadThroughPluginCallback, SymbolThroughPluginCallback, nullptr, nullptr);
            registered = true;
        }
    }
}

QORVA_MONO_EXPORT void mono_qorva_set_embeddinghostname(const char* name) { gEmbeddingHostName = name ? name : ""; }

QORVA_MONO_EXPORT void mono_qorva_set_unhandled_exception_handler(void (*handler)(void* exception, void* userData), void* userData)
{
    using Install = void (*)(void (*)(void*, void*), void*);
    if (auto install = Mono<Install>("mono_install_unhandled_exception_hook"))
        install(handler, userData);
}

// Structured exception handling does not exist on this platform: nothing is ever handled here.
QORVA_MONO_EXPORT int mono_qorva_seh_handler(void*) { return 0; }

// --- threads ------------------------------------------------------------------------------------------

QORVA_MONO_EXPORT void mono_thread_suspend_all_other_threads() {}
QORVA_MONO_EXPORT void mono_thread_pool_cleanup() {}
QORVA_MONO_EXPORT void mono_threads_set_shutting_down() {}
QORVA_MONO_EXPORT void mono_thread_push_appdomain_ref(void*) {}
QORVA_MONO_EXPORT void mono_thread_pop_appdomain_ref() {}

// --- assemblies and loader errors ---------------------------------------------------------------------

// Parses "Name, Version=..., Culture=..., PublicKeyToken=..." into the caller's assembly-name record.
// The record's layout is private to the runtime, so the runtime builds its own record and it is
// copied whole; the caller's record must hold kAssemblyNameRecordSize bytes.
constexpr size_t kAssemblyNameRecordSize = 128;

namespace
{
// The runtime's records of the names parsed so far, by text. A caller's copy points at the strings
// of one of them and has no call that releases it, so they are owned here: a text parsed again uses
// its kept record, and unloading the library releases them all.
struct ParsedAssemblyNames
{
    std::mutex lock;
    std::unordered_map<std::string, void*> records;

    ~ParsedAssemblyNames()
    {
        auto release = Mono<void (*)(void*)>("mono_assembly_name_free");
        auto monoFree = Mono<void (*)(void*)>("mono_free");
        for (auto& entry : records)
        {
            if (release != nullptr)
                release(entry.second);
            if (monoFree != nullptr)
                monoFree(entry.second);
        }
    }
};
ParsedAssemblyNames gParsedAssemblyNames;
} // namespace

QORVA_MONO_EXPORT int mono_assembly_name_parse(const char* name, void* assemblyName)
{
    auto create = Mono<void* (*)(const char*)>("mono_assembly_name_new");
    if (name == nullptr || assemblyName == nullptr || create == nullptr)
        return 0;
    void* parsed = nullptr;
    {
        std::lock_guard<std::mutex> guard(gParsedAssemblyNames.lock);
        auto found = gParsedAssemblyNames.records.find(name);
        if (found != gParsedAssemblyNames.records.end())
            parsed = found->second;
        else
        {
            parsed = create(name);
            if (parsed == nullptr)
                return 0;
            gParsedAssemblyNames.records.emplace(name, parsed);
        }
    }
    size_t size = malloc_usable_size(parsed);
    std::memset(assemblyName, 0, kAssemblyNameRecordSize);
    std::memcpy(assemblyName, parsed, size < kAssemblyNameRecordSize ? size : kAssemblyNameRecordSize);
    return 1;
}

// The runtime reports loader failures as exceptions at the call that failed; no error is left pending.
QORVA_MONO_EXPORT void* mono_loader_get_last_error() { return nullptr; }
QORVA_MONO_EXPORT void* mono_loader_error_prepare_exception(void*) { return nullptr; }

// --- classes and methods ------------------------------------------------------------------------------

// No in-record slot: callers use mono_class_get_userdata when the offset is negative.
QORVA_MONO_EXPORT int mono_class_get_userdata_offset() { return -1; }

QORVA_MONO_EXPORT void* mono_class_get_userdata(void* klass)
{
    std::lock_guard<std::mutex> guard(gUserDataLock);
    auto it = gClassUserData.find(klass);
    return it == gClassUserData.end() ? nullptr : it->second;
}

QORVA_MONO_EXPORT void mono_class_set_userdata(void* klass, void* userData)
{
    std::lock_guard<std::mutex> guard(gUserDataLock);
    gClassUserData[klass] = userData;
}

QORVA_MONO_EXPORT int mono_qorva_class_is_interface(void* klass)
{
    auto flags = Mono<unsigned (*)(void*)>("mono_class_get_flags");
    return klass && flags && (flags(klass) & kTypeAttributeInterface) != 0;
}

QORVA_MONO_EXPORT int mono_qorva_class_is_abstract(void* klass)
{
    auto flags = Mono<unsigned (*)(void*)>("mono_class_get_flags");
    return klass && flags && (flags(klass) & kTypeAttributeAbstract) != 0;
}

// An instantiated generic class ("List`1[System.Int32]") has a generic-instance type.
QORVA_MONO_EXPORT int mono_class_is_inflated(void* klass)
{
    auto getType = Mono<void* (*)(void*)>("mono_class_get_type");
    auto typeKind = Mono<int (*)(void*)>("mono_type_get_type");
    return klass && getType && typeKind && typeKind(getType(klass)) == kMonoTypeGenericInstance;
}

// A generic type definition ("List`1") carries its arity in its name and is not an instance.
QORVA_MONO_EXPORT int mono_class_is_generic(void* klass)
{
    auto getName = Mono<const char* (*)(void*)>("mono_class_get_name");
    if (klass == nullptr || getName == nullptr || mono_class_is_inflated(klass))
        return 0;
    const char* name = getName(klass);
    return name != nullptr && std::strchr(name, '`') != nullptr;
}

QORVA_MONO_EXPORT int qorva_mono_method_is_inflated(void* method)
{
    auto fullName = Mono<char* (*)(void*, int)>("mono_method_full_name");
    if (method == nullptr || fullName == nullptr)
        return 0;
    char* name = fullName(method, 1);
    // Instantiated generic methods print their arguments: "Ns.C:M<int> (int)".
    const char* space = name ? std::strchr(name, ' ') : nullptr;
    const char* angle = name ? std::strchr(name, '<') : nullptr;
    int inflated = angle != nullptr && (space == nullptr || angle < space) && std::strstr(name, "<T") == nullptr;
    g_free(name);
    return inflated;
}

QORVA_MONO_EXPORT int qorva_mono_method_is_generic(void* method)
{
    auto fullName = Mono<char* (*)(void*, int)>("mono_method_full_name");
    if (method == nullptr || fullName == nullptr)
        return 0;
    char* name = fullName(method, 1);
    const char* space = name ? std::strchr(name, ' ') : nullptr;
    const char* angle = name ? std::strchr(name, '<') : nullptr;
    int generic = angle != nullptr && (space == nullptr || angle < space);
    g_free(name);
    return generic;
}

// --- garbage-collector handles and liveness -----------------------------------------------------------

QORVA_MONO_EXPORT int mono_gchandle_is_in_domain(unsigned handle, void* domain)
{
    auto target = Mono<void* (*)(unsigned)>("mono_gchandle_get_target");
    auto objectDomain = Mono<void* (*)(void*)>("mono_object_get_domain");
    if (target == nullptr || objectDomain == nullptr)
        return 0;
    void* object = target(handle);
    return object != nullptr && objectDomain(object) == domain;
}

// --- reference liveness -------------------------------------------------------------------------------
//
// Which of a set of candidate objects (the engine's wrappers of its assets) scripts can still
// reach, for the engine's collection of unused assets. The runtime's own collector decides: it
// knows every root there is (the statics of every class, generic or not, thread and context
// statics, every thread's stack, handles, domain data, the finalizer queue). The caller gives its
// candidates, then lets go of its own references to them; a full collection runs with each
// candidate held only by a short weak handle, which the collector clears when nothing but the
// walk holds the object. So that no candidate is freed by the collection (the engine still needs
// the wrapper of an asset it keeps for its own reasons, and a script object's wrapper is its
// data), they are all listed in one array that is itself unreachable and registered for
// finalization: the collector clears the short weak handles first and then keeps the array, and
// everything it holds, alive for its finalizer. Afterwards the array gives each candidate's address
// (the collector may have moved it), and the walk holds the array by a strong handle until the
// caller has taken its candidates back. Roots given to the walk are held strongly through its
// collections. The candidates live in that one array from the moment they are added, so a
// candidate costs one store and one weak handle rather than handles of its own.

namespace
{
constexpr size_t kReportBatch = 256;
constexpr size_t kArrayDataOffset = 32;
constexpr size_t kFirstListLength = 256;

using LivenessReport = void (*)(void** objects, int count, void* userData);
using WorldChanged = void (*)();

struct LivenessApi
{
    void* (*objectClass)(void*);
    int (*isSubclassOf)(void*, void*, int);
    unsigned (*gchandleNew)(void*, int);
    unsigned (*gchandleWeakNew)(void*, int);
    void* (*gchandleTarget)(unsigned);
    void (*gchandleFree)(unsigned);
    void (*gcCollect)(int);
    int (*gcMaxGeneration)();
    void* (*domainGet)();
    void* (*objectBaseClass)();
    void* (*arrayNew)(void*, void*, uintptr_t);
    void (*storeReference)(void*, void*);
    void (*copyReferences)(void*, void*, int);
    void* (*corlib)();
    void* (*classFromName)(void*, const char*, const char*);
    void* (*methodFromName)(void*, const char*, int);
    void* (*invoke)(void*, void*, void**, void**);

    bool Load()
    {
        objectClass = Mono<decltype(objectClass)>("mono_object_get_class");
        isSubclassOf = Mono<decltype(isSubclassOf)>("mono_class_is_subclass_of");
        gchandleNew = Mono<decltype(gchandleNew)>("mono_gchandle_new");
        gchandleWeakNew = Mono<decltype(gchandleWeakNew)>("mono_gchandle_new_weakref");
        gchandleTarget = Mono<decltype(gchandleTarget)>("mono_gchandle_get_target");
        gchandleFree = Mono<decltype(gchandleFree)>("mono_gchandle_free");
        gcCollect = Mono<decltype(gcCollect)>("mono_gc_collect");
        gcMaxGeneration = Mono<decltype(gcMaxGeneration)>("mono_gc_max_generation");
        domainGet = Mono<decltype(domainGet)>("mono_domain_get");
        objectBaseClass = Mono<decltype(objectBaseClass)>("mono_get_object_class");
        arrayNew = Mono<decltype(arrayNew)>("mono_array_new");
        storeReference = Mono<decltype(storeReference)>("mono_gc_wbarrier_generic_store");
        copyReferences = Mono<decltype(copyReferences)>("mono_gc_wbarrier_arrayref_copy");
        corlib = Mono<decltype(corlib)>("mono_get_corlib");
        classFromName = Mono<decltype(classFromName)>("mono_class_from_name");
        methodFromName = Mono<decltype(methodFromName)>("mono_class_get_method_from_name");
        invoke = Mono<decltype(invoke)>("mono_runtime_invoke");
        void* const* begin = reinterpret_cast<void* const*>(this);
        for (size_t i = 0; i < sizeof(*this) / sizeof(void*); ++i)
            if (begin[i] == nullptr)
                return false;
        return true;
    }
};

// The entry points and GC.ReRegisterForFinalize, looked up once (the runtime library and its
// corlib stay loaded for the process).
struct LivenessRuntime
{
    LivenessApi api{};
    void* reRegisterForFinalize = nullptr;
    bool loaded = false;
};

const LivenessRuntime* GetLivenessRuntime()
{
    static std::mutex mutex;
    static LivenessRuntime runtime;
    std::lock_guard<std::mutex> lock(mutex);
    if (!runtime.loaded && runtime.api.Load())
    {
        void* gc = runtime.api.classFromName(runtime.api.corlib(), "System", "GC");
        runtime.reRegisterForFinalize = gc != nullptr ? runtime.api.methodFromName(gc, "ReRegisterForFinalize", 1) : nullptr;
        runtime.loaded = runtime.reRegisterForFinalize != nullptr;
    }
    return runtime.loaded ? &runtime : nullptr;
}

struct LivenessState
{
    LivenessApi api;
    void* filter = nullptr;
    LivenessReport report = nullptr;
    void* userData = nullptr;
    WorldChanged worldStopped = nullptr;
    WorldChanged worldStarted = nullptr;
    void* reRegisterForFinalize = nullptr;
    size_t firstListLength = kFirstListLength;
    void* lastClass = nullptr;        // the class last looked at, and whether it is reported
    bool lastReported = false;
    std::unordered_map<void*, bool> reportedClasses;
    std::vector<unsigned> roots;      // strong handles of the roots given
    unsigned pending = 0;             // strong handle of the array listing the candidates added since the last collection
    size_t pendingCount = 0;
    size_t pendingLength = 0;
    std::vector<unsigned> weak;       // short weak handles of the candidates during a collection
    unsigned held = 0;                // strong handle of the array listing the last collection's candidates
    size_t heldCount = 0;
};

bool Reported(LivenessState& state, void* object)
{
    void* klass = state.api.objectClass(object);
    if (klass == state.lastClass)
        return state.lastReported;
    auto found = state.reportedClasses.find(klass);
    bool reported;
    if (found != state.reportedClasses.end())
        reported = found->second;
    else
    {
        reported = klass == state.filter || state.api.isSubclassOf(klass, state.filter, 0) != 0;
        state.reportedClasses.emplace(klass, reported);
    }
    state.lastClass = klass;
    state.lastReported = reported;
    return reported;
}

char* ListSlots(const LivenessApi& api, unsigned handle)
{
    return static_cast<char*>(api.gchandleTarget(handle)) + kArrayDataOffset;
}

// Lets go of the last collection's array, emptied first: it may still wait for its finalizer (a
// root until that has run), and emptied it keeps nothing alive through the next collection.
void ReleaseHeld(LivenessState& state)
{
    if (state.held == 0)
        return;
    std::memset(ListSlots(state.api, state.held), 0, state.heldCount * sizeof(void*));
    state.api.gchandleFree(state.held);
    state.held = 0;
    state.heldCount = 0;
}

void ReportBatches(LivenessState& state, const std::vector<void*>& objects)
{
    for (size_t at = 0; at < objects.size(); at += kReportBatch)
    {
        const size_t count = std::min(kReportBatch, objects.size() - at);
        state.report(const_cast<void**>(objects.data() + at), (int)count, state.userData);
    }
}

// Room in the pending array for `more` candidates: the first one is made at the expected length
// (or the length asked for), a full one is copied into one twice as long (or as long as needed).
// The lists are held by pinned handles, so that their addresses stay valid while the walk writes
// and reads them whatever another thread's allocation collects. False when no array can be made.
bool MakeListRoom(LivenessState& state, size_t more)
{
    const LivenessApi& api = state.api;
    const size_t needed = state.pendingCount + more;
    size_t length = state.pending == 0 ? state.firstListLength : state.pendingLength * 2;
    while (length < needed)
        length *= 2;
    void* array = api.arrayNew(api.domainGet(), api.objectBaseClass(), length);
    if (array == nullptr)
        return false;
    if (state.pending != 0)
    {
        // The old array is read through its handle after the allocation, which may have moved it.
        api.copyReferences(static_cast<char*>(array) + kArrayDataOffset, ListSlots(api, state.pending), (int)state.pendingCount);
        // Emptied before it is let go: a stale copy of its address on some stack (the collector
        // scans stacks conservatively) would otherwise keep every candidate it lists.
        std::memset(ListSlots(api, state.pending), 0, state.pendingCount * sizeof(void*));
        api.gchandleFree(state.pending);
    }
    state.pending = api.gchandleNew(array, 1);
    state.pendingLength = length;
    return true;
}

// Registers the pending array for finalization, holds it only by a weak handle that tracks
// resurrection, and gives each candidate a short weak handle. Answers the array's handle, 0 when
// the array cannot be registered (the candidates then stay held).
__attribute__((noinline)) unsigned PrepareCollection(LivenessState& state)
{
    const LivenessApi& api = state.api;
    void* exception = nullptr;
    void* arguments[1] = {api.gchandleTarget(state.pending)};
    api.invoke(state.reRegisterForFinalize, nullptr, arguments, &exception);
    if (exception != nullptr)
        return 0;
    const char* slots = ListSlots(api, state.pending);
    state.weak.resize(state.pendingCount);
    for (size_t i = 0; i < state.pendingCount; ++i)
    {
        void* object = nullptr;
        std::memcpy(&object, slots + i * sizeof(void*), sizeof(object));
        state.weak[i] = api.gchandleWeakNew(object, 0);
    }
    const unsigned keeper = api.gchandleWeakNew(api.gchandleTarget(state.pending), 1);
    api.gchandleFree(state.pending);
    state.pending = 0;
    return keeper;
}

// Holds the array again (by a pinned handle, the candidates at their present addresses in it)
// and reports the candidates whose short weak handle survived.
__attribute__((noinline)) void FinishCollection(LivenessState& state, unsigned keeper)
{
    const LivenessApi& api = state.api;
    void* array = api.gchandleTarget(keeper);
    state.held = array != nullptr ? api.gchandleNew(array, 1) : 0;
    state.heldCount = array != nullptr ? state.pendingCount : 0;
    api.gchandleFree(keeper);
    std::vector<void*> reached;
    for (unsigned weak : state.weak)
    {
        void* alive = api.gchandleTarget(weak);
        api.gchandleFree(weak);
        if (alive != nullptr && Reported(state, alive))
            reached.push_back(alive);
    }
    state.weak.clear();
    state.pendingCount = 0;
    state.pendingLength = 0;
    ReportBatches(state, reached);
}
} // namespace

QORVA_MONO_EXPORT void* mono_qorva_liveness_calculation_begin(void* filter, int maxObjects, void* callback, void* userData, void* stopWorld,
                                                              void* startWorld)
{
    if (filter == nullptr || callback == nullptr)
        return nullptr;
    const LivenessRuntime* runtime = GetLivenessRuntime();
    if (runtime == nullptr)
        return nullptr;
    LivenessState* state = new LivenessState();
    state->api = runtime->api;
    state->reRegisterForFinalize = runtime->reRegisterForFinalize;
    state->filter = filter;
    state->report = reinterpret_cast<LivenessReport>(callback);
    state->userData = userData;
    state->worldStopped = reinterpret_cast<WorldChanged>(stopWorld);
    state->worldStarted = reinterpret_cast<WorldChanged>(startWorld);
    if (maxObjects > 0)
        state->firstListLength = std::min((size_t)maxObjects, kFirstListLength * 64);
    if (state->worldStopped != nullptr)
        state->worldStopped();
    return state;
}

QORVA_MONO_EXPORT void mono_qorva_liveness_calculation_end(void* handle)
{
    LivenessState* state = static_cast<LivenessState*>(handle);
    if (state == nullptr)
        return;
    for (unsigned h : state->roots)
        state->api.gchandleFree(h);
    if (state->pending != 0)
        state->api.gchandleFree(state->pending);
    ReleaseHeld(*state);
    if (state->worldStarted != nullptr)
        state->worldStarted();
    delete state;
}

// A candidate of the next collection: held by the walk until then, so the caller may drop its own
// references. Answers its index in that collection, or -1.
QORVA_MONO_EXPORT int mono_qorva_liveness_calculation_add_candidate(void* object, void* handle)
{
    LivenessState* state = static_cast<LivenessState*>(handle);
    if (state == nullptr || object == nullptr)
        return -1;
    if (state->pending == 0 || state->pendingCount == state->pendingLength)
    {
        // The object's address is kept in a handle while the array is made (an allocation, which
        // may collect and move it).
        const unsigned self = state->api.gchandleNew(object, 0);
        const bool room = MakeListRoom(*state, 1);
        object = state->api.gchandleTarget(self);
        state->api.gchandleFree(self);
        if (!room)
            return -1;
    }
    state->api.storeReference(ListSlots(state->api, state->pending) + state->pendingCount * sizeof(void*), object);
    return (int)state->pendingCount++;
}

// `count` candidates of the next collection at once, in order, the first at the index answered
// (-1 when there is no room for them, none added). The objects must stay where they are during the
// call (pinned, as the engine's wrappers are until it lets them go): making room allocates.
QORVA_MONO_EXPORT int mono_qorva_liveness_calculation_add_candidates(void* const* objects, int count, void* handle)
{
    LivenessState* state = static_cast<LivenessState*>(handle);
    if (state == nullptr || objects == nullptr || count <= 0)
        return -1;
    for (int i = 0; i < count; ++i)
        if (objects[i] == nullptr)
            return -1;
    if ((state->pending == 0 || state->pendingCount + (size_t)count > state->pendingLength) && !MakeListRoom(*state, (size_t)count))
        return -1;
    // One copy with the collector's barrier for the whole run (the list is pinned).
    state->api.copyReferences(ListSlots(state->api, state->pending) + state->pendingCount * sizeof(void*), const_cast<void**>(objects), count);
    const int first = (int)state->pendingCount;
    state->pendingCount += (size_t)count;
    return first;
}

// The candidates of the last collection from index `first` on, `count` of them, each at its
// present address and held again by a new pinned handle made as it is read, so that no address is
// kept unheld; indices that collection did not have give null and 0. Answers how many were found.
// The caller owns the handles.
QORVA_MONO_EXPORT int mono_qorva_liveness_calculation_take_candidates(int first, int count, void** objects, unsigned* pinned, void* handle)
{
    LivenessState* state = static_cast<LivenessState*>(handle);
    if (objects == nullptr || pinned == nullptr || count <= 0)
        return 0;
    int found = 0;
    const char* slots = state != nullptr && state->held != 0 ? ListSlots(state->api, state->held) : nullptr;
    for (int i = 0; i < count; ++i)
    {
        const long index = (long)first + i;
        void* object = nullptr;
        if (slots != nullptr && index >= 0 && (size_t)index < state->heldCount)
            std::memcpy(&object, slots + (size_t)index * sizeof(void*), sizeof(object));
        objects[i] = object;
        pinned[i] = object != nullptr ? state->api.gchandleNew(object, 1) : 0;
        found += object != nullptr ? 1 : 0;
    }
    return found;
}

// A candidate of the last collection at its present address (held by the walk until the next
// collection or the walk's end, so that it may be added again); null for an index that collection
// did not have.
QORVA_MONO_EXPORT void* mono_qorva_liveness_calculation_candidate(int index, void* handle)
{
    LivenessState* state = static_cast<LivenessState*>(handle);
    if (state == nullptr || index < 0 || (size_t)index >= state->heldCount || state->held == 0)
        return nullptr;
    void* object = nullptr;
    std::memcpy(&object, ListSlots(state->api, state->held) + (size_t)index * sizeof(void*), sizeof(object));
    return object;
}

// A root of the following collections: what it reaches is reachable.
QORVA_MONO_EXPORT void mono_qorva_liveness_calculation_from_root(void* root, void* handle)
{
    LivenessState* state = static_cast<LivenessState*>(handle);
    if (state == nullptr || root == nullptr)
        return;
    state->roots.push_back(state->api.gchandleNew(root, 0));
}

// One full collection over the candidates added since the last one: reports, in batches, those of
// the filter class that anything but the walk still reaches.
QORVA_MONO_EXPORT void mono_qorva_liveness_calculation_from_statics(void* handle)
{
    LivenessState* state = static_cast<LivenessState*>(handle);
    if (state == nullptr || state->pendingCount == 0)
        return;
    ReleaseHeld(*state);
    const unsigned keeper = PrepareCollection(*state);
    if (keeper == 0)
    {
        // Without the array's registration nothing could keep the candidates through a
        // collection: none is collected, every one counts as reached.
        std::fprintf(stderr, "mono runtime: the liveness collection could not list its candidates; all of them are kept\n");
        std::vector<void*> reached;
        const char* slots = ListSlots(state->api, state->pending);
        for (size_t i = 0; i < state->pendingCount; ++i)
        {
            void* object = nullptr;
            std::memcpy(&object, slots + i * sizeof(void*), sizeof(object));
            if (object != nullptr && Reported(*state, object))
                reached.push_back(object);
        }
        state->held = state->pending;
        state->heldCount = state->pendingCount;
        state->pending = 0;
        state->pendingCount = 0;
        state->pendingLength = 0;
        ReportBatches(*state, reached);
        return;
    }
    // The preparation's dead frame held the array's address: zeroed, right up to this frame,
    // before the collection's frames are laid over it (the collector scans this thread's stack
    // conservatively, and a stale copy of a candidate's address would keep it).
    ScrubDeadStack(64 * 1024);
    state->api.gcCollect(state->api.gcMaxGeneration());
    FinishCollection(*state, keeper);
}

// The one-shot forms: the walk's state allocated and freed by the caller, the world stopped and
// started around it.
QORVA_MONO_EXPORT void* mono_qorva_liveness_allocate_struct(void* filter, int maxObjects, void* callback, void* userData, void* stopWorld,
                                                            void* startWorld)
{
    return mono_qorva_liveness_calculation_begin(filter, maxObjects, callback, userData, stopWorld, startWorld);
}
QORVA_MONO_EXPORT void mono_qorva_liveness_stop_gc_world() {}
QORVA_MONO_EXPORT void mono_qorva_liveness_finalize(void*) {}
QORVA_MONO_EXPORT void mono_qorva_liveness_start_gc_world() {}
QORVA_MONO_EXPORT void mono_qorva_liveness_free_struct(void* handle) { mono_qorva_liveness_calculation_end(handle); }
