// The managed runtime library that a game's "Mono" folder holds. It exports every runtime entry
// point the engine resolves by name: the ones the system's Mono (libmonosgen-2.0) has are jumps
// through pointers filled when this library loads; the rest are implemented here from public Mono
// calls. The system Mono's own calls must bind to its own functions, never to the engine's
// exported function-pointer variables of the same names: Debian's libmonosgen is linked with
// DT_SYMBOLIC, which does that for every definition it has, and it imports no name the engine
// defines. So it is opened plainly (deep binding would also bypass the sanitizers' interceptors,
// which refuse it); a library without DT_SYMBOLIC is reported, as the engine's names may then
// take over its calls.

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
// Which managed objects of a filter class can be reached from the managed statics and from given
// root objects, for the engine's collection of unused assets. The walk follows every reference
// field of every object it reaches (through structs, arrays of references and arrays of structs),
// with public Mono calls only; it never allocates managed objects. Objects waiting to be followed
// and objects waiting to be reported are held by pinned handles, so a collection that another
// thread starts meanwhile neither frees nor moves them; objects in the walk's locals are pinned by
// the collector's scan of this thread's stack. The stack itself is not a root: what only a running
// method's locals hold is not reported (the engine collects between frames, and a coroutine's
// locals live in its enumerator, which the engine gives as a root).

namespace
{
constexpr size_t kObjectHeaderSize = 16;    // vtable and monitor words
constexpr size_t kArrayLengthOffset = 24;   // total element count, also for arrays of rank > 1
constexpr size_t kArrayDataOffset = 32;
constexpr unsigned kFieldStatic = 0x10;
constexpr unsigned kFieldLiteral = 0x40;
constexpr unsigned kFieldHasRVA = 0x100;
constexpr int kMonoTypeString = 0x0e;
constexpr int kMonoTypeValueType = 0x11;
constexpr int kMonoTypeClass = 0x12;
constexpr int kMonoTypeArray = 0x14;
constexpr int kMonoTypeObject = 0x1c;
constexpr int kMonoTypeSzArray = 0x1d;
constexpr int kMonoTableTypeDef = 2;
constexpr unsigned kTypeDefToken = 0x02000000;
constexpr size_t kReportBatch = 256;
constexpr int kMaxStructDepth = 16;

using LivenessReport = void (*)(void** objects, int count, void* userData);
using WorldChanged = void (*)();

struct LivenessApi
{
    void* (*objectClass)(void*);
    void* (*classParent)(void*);
    void* (*classFields)(void*, void**);
    unsigned (*fieldFlags)(void*);
    void* (*fieldType)(void*);
    unsigned (*fieldOffset)(void*);
    int (*typeKind)(void*);
    int (*genericIsValueType)(void*);
    void* (*classFromType)(void*);
    int (*classIsEnum)(void*);
    int (*classIsValueType)(void*);
    int (*classRank)(void*);
    void* (*classElement)(void*);
    int (*arrayElementSize)(void*);
    int (*isSubclassOf)(void*, void*, int);
    void (*classInit)(void*);
    const char* (*className)(void*);
    void* (*nestingType)(void*);
    unsigned (*gchandleNew)(void*, int);
    void* (*gchandleTarget)(unsigned);
    void (*gchandleFree)(unsigned);
    void (*assemblyForeach)(void (*)(void*, void*), void*);
    void* (*assemblyImage)(void*);
    const char* (*imageName)(void*);
    void* (*corlib)();
    int (*tableRows)(void*, int);
    void* (*classGet)(void*, unsigned);
    void* (*domainGet)();
    void* (*classVTable)(void*, void*);
    void* (*staticData)(void*);
    void* (*classFromName)(void*, const char*, const char*);
    void* (*fieldAttributes)(void*, void*);
    int (*hasAttribute)(void*, void*);
    void (*freeAttributes)(void*);

    bool Load()
    {
        objectClass = Mono<decltype(objectClass)>("mono_object_get_class");
        classParent = Mono<decltype(classParent)>("mono_class_get_parent");
        classFields = Mono<decltype(classFields)>("mono_class_get_fields");
        fieldFlags = Mono<decltype(fieldFlags)>("mono_field_get_flags");
        fieldType = Mono<decltype(fieldType)>("mono_field_get_type");
        fieldOffset = Mono<decltype(fieldOffset)>("mono_field_get_offset");
        typeKind = Mono<decltype(typeKind)>("mono_type_get_type");
        genericIsValueType = Mono<decltype(genericIsValueType)>("mono_type_generic_inst_is_valuetype");
        classFromType = Mono<decltype(classFromType)>("mono_class_from_mono_type");
        classIsEnum = Mono<decltype(classIsEnum)>("mono_class_is_enum");
        classIsValueType = Mono<decltype(classIsValueType)>("mono_class_is_valuetype");
        classRank = Mono<decltype(classRank)>("mono_class_get_rank");
        classElement = Mono<decltype(classElement)>("mono_class_get_element_class");
        arrayElementSize = Mono<decltype(arrayElementSize)>("mono_class_array_element_size");
        isSubclassOf = Mono<decltype(isSubclassOf)>("mono_class_is_subclass_of");
        classInit = Mono<decltype(classInit)>("mono_class_init");
        className = Mono<decltype(className)>("mono_class_get_name");
        nestingType = Mono<decltype(nestingType)>("mono_class_get_nesting_type");
        gchandleNew = Mono<decltype(gchandleNew)>("mono_gchandle_new");
        gchandleTarget = Mono<decltype(gchandleTarget)>("mono_gchandle_get_target");
        gchandleFree = Mono<decltype(gchandleFree)>("mono_gchandle_free");
        assemblyForeach = Mono<decltype(assemblyForeach)>("mono_assembly_foreach");
        assemblyImage = Mono<decltype(assemblyImage)>("mono_assembly_get_image");
        imageName = Mono<decltype(imageName)>("mono_image_get_name");
        corlib = Mono<decltype(corlib)>("mono_get_corlib");
        tableRows = Mono<decltype(tableRows)>("mono_image_get_table_rows");
        classGet = Mono<decltype(classGet)>("mono_class_get");
        domainGet = Mono<decltype(domainGet)>("mono_domain_get");
        classVTable = Mono<decltype(classVTable)>("mono_class_vtable");
        staticData = Mono<decltype(staticData)>("mono_vtable_get_static_field_data");
        classFromName = Mono<decltype(classFromName)>("mono_class_from_name");
        fieldAttributes = Mono<decltype(fieldAttributes)>("mono_custom_attrs_from_field");
        hasAttribute = Mono<decltype(hasAttribute)>("mono_custom_attrs_has_attr");
        freeAttributes = Mono<decltype(freeAttributes)>("mono_custom_attrs_free");
        void* const* begin = reinterpret_cast<void* const*>(this);
        for (size_t i = 0; i < sizeof(*this) / sizeof(void*); ++i)
            if (begin[i] == nullptr)
                return false;
        return true;
    }
};

// Where a class keeps its references: byte offsets from the object's start (for a value type,
// from the boxed object's start; the unboxed value starts kObjectHeaderSize earlier).
struct LivenessClassInfo
{
    bool reported = false;
    bool array = false;
    bool elementsAreReferences = false;
    size_t elementSize = 0;
    std::vector<size_t> references;         // instance fields (objects), or the fields of one element
};

struct LivenessState
{
    LivenessApi api;
    void* filter = nullptr;
    LivenessReport report = nullptr;
    void* userData = nullptr;
    WorldChanged worldStopped = nullptr;
    WorldChanged worldStarted = nullptr;
    std::unordered_map<void*, LivenessClassInfo> classes;
    std::unordered_set<void*> visited;
    std::vector<unsigned> pending;  // pinned handles of objects still to be followed
    std::vector<unsigned> found;    // pinned handles of reached objects of the filter class
    void* threadStatic = nullptr;   // the attributes that give each thread its own copy of a static
    void* contextStatic = nullptr;
};

void AddTypeReferences(LivenessState& state, void* type, size_t at, std::vector<size_t>& out, int depth);

// The reference fields of a value type's instance fields, `at` being where the (unboxed) value starts.
void AddStructReferences(LivenessState& state, void* klass, size_t at, std::vector<size_t>& out, int depth)
{
    const LivenessApi& api = state.api;
    if (klass == nullptr || depth > kMaxStructDepth || api.classIsEnum(klass))
        return;
    api.classInit(klass);
    void* iterator = nullptr;
    while (void* field = api.classFields(klass, &iterator))
        if ((api.fieldFlags(field) & kFieldStatic) == 0)
            AddTypeReferences(state, api.fieldType(field), at + api.fieldOffset(field) - kObjectHeaderSize, out, depth + 1);
}

void AddTypeReferences(LivenessState& state, void* type, size_t at, std::vector<size_t>& out, int depth)
{
    const LivenessApi& api = state.api;
    switch (api.typeKind(type))
    {
        case kMonoTypeClass:
        case kMonoTypeObject:
        case kMonoTypeSzArray:
        case kMonoTypeArray:
            out.push_back(at);
            break;
        case kMonoTypeGenericInstance:
            if (api.genericIsValueType(type))
                AddStructReferences(state, api.classFromType(type), at, out, depth);
            else
                out.push_back(at);
            break;
        case kMonoTypeValueType:
            AddStructReferences(state, api.classFromType(type), at, out, depth);
            break;
        default:  // strings hold no references; numbers, pointers and handles are not followed
            break;
    }
}

const LivenessClassInfo& ClassInfo(LivenessState& state, void* klass)
{
    auto found = state.classes.find(klass);
    if (found != state.classes.end())
        return found->second;
    const LivenessApi& api = state.api;
    LivenessClassInfo info;
    info.reported = klass == state.filter || api.isSubclassOf(klass, state.filter, 0) != 0;
    if (api.classRank(klass) > 0)
    {
        info.array = true;
        void* element = api.classElement(klass);
        if (element != nullptr && api.classIsValueType(element))
        {
            info.elementSize = (size_t)api.arrayElementSize(element);
            AddStructReferences(state, element, 0, info.references, 0);
        }
        else
        {
            info.elementsAreReferences = true;
            info.elementSize = sizeof(void*);
        }
    }
    else
    {
        for (void* k = klass; k != nullptr; k = api.classParent(k))
        {
            void* iterator = nullptr;
            while (void* field = api.classFields(k, &iterator))
                if ((api.fieldFlags(field) & kFieldStatic) == 0)
                    AddTypeReferences(state, api.fieldType(field), api.fieldOffset(field), info.references, 0);
        }
    }
    return state.classes.emplace(klass, std::move(info)).first->second;
}

void Reach(LivenessState& state, void* object)
{
    if (object == nullptr || !state.visited.insert(object).second)
        return;
    state.pending.push_back(state.api.gchandleNew(object, 1));
}

void Follow(LivenessState& state, char* object)
{
    const LivenessClassInfo& info = ClassInfo(state, state.api.objectClass(object));
    if (info.reported)
        state.found.push_back(state.api.gchandleNew(object, 1));
    auto read = [](const char* at) {
        void* value;
        std::memcpy(&value, at, sizeof(value));
        return value;
    };
    if (!info.array)
    {
        for (size_t offset : info.references)
            Reach(state, read(object + offset));
        return;
    }
    if (!info.elementsAreReferences && info.references.empty())
        return;
    uint64_t length = 0;
    std::memcpy(&length, object + kArrayLengthOffset, sizeof(length));
    const char* data = object + kArrayDataOffset;
    for (uint64_t i = 0; i < length; ++i)
    {
        const char* element = data + i * info.elementSize;
        if (info.elementsAreReferences)
            Reach(state, read(element));
        else
            for (size_t offset : info.references)
                Reach(state, read(element + offset));
    }
}

// Follows everything reached so far, then hands the objects of the filter class to the callback.
void Drain(LivenessState& state)
{
    while (!state.pending.empty())
    {
        const unsigned handle = state.pending.back();
        state.pending.pop_back();
        if (void* object = state.api.gchandleTarget(handle))
            Follow(state, static_cast<char*>(object));
        state.api.gchandleFree(handle);
    }
    std::vector<void*> batch;
    batch.reserve(kReportBatch);
    for (size_t i = 0; i < state.found.size(); ++i)
    {
        if (void* object = state.api.gchandleTarget(state.found[i]))
            batch.push_back(object);
        if (batch.size() == kReportBatch || (i + 1 == state.found.size() && !batch.empty()))
        {
            state.report(batch.data(), (int)batch.size(), state.userData);
            batch.clear();
        }
    }
    for (unsigned handle : state.found)
        state.api.gchandleFree(handle);
    state.found.clear();
}

// The framework's own assemblies hold no objects of the engine: their statics are not walked.
bool IsFrameworkImage(LivenessState& state, void* image)
{
    if (image == state.api.corlib())
        return true;
    const char* name = state.api.imageName(image);
    if (name == nullptr)
        return true;
    for (const char* prefix : {"System", "Mono.", "Microsoft.", "mscorlib", "netstandard"})
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

// An open generic definition (or a class nested in one) has no statics of its own to read.
bool IsGenericDefinition(LivenessState& state, void* klass)
{
    for (void* k = klass; k != nullptr; k = state.api.nestingType(k))
    {
        const char* name = state.api.className(k);
        if (name != nullptr && std::strchr(name, '`') != nullptr)
            return true;
    }
    return false;
}

void ReachStatics(LivenessState& state, void* klass, void* domain)
{
    const LivenessApi& api = state.api;
    std::vector<std::pair<void*, std::vector<size_t>>> fields;  // static field, references in it
    void* iterator = nullptr;
    while (void* field = api.classFields(klass, &iterator))
    {
        const unsigned flags = api.fieldFlags(field);
        if ((flags & kFieldStatic) == 0 || (flags & (kFieldLiteral | kFieldHasRVA)) != 0)
            continue;
        std::vector<size_t> references;
        AddTypeReferences(state, api.fieldType(field), 0, references, 0);
        if (references.empty())
            continue;
        // Thread and context statics live outside the class's static data: not walked.
        bool perThread = false;
        if (void* attributes = api.fieldAttributes(klass, field))
        {
            perThread = (state.threadStatic != nullptr && api.hasAttribute(attributes, state.threadStatic)) ||
                        (state.contextStatic != nullptr && api.hasAttribute(attributes, state.contextStatic));
            api.freeAttributes(attributes);
        }
        if (!perThread)
            fields.emplace_back(field, std::move(references));
    }
    if (fields.empty())
        return;
    // The static data and the fields' offsets in it exist once the class has its vtable.
    void* vtable = api.classVTable(domain, klass);
    char* data = vtable != nullptr ? static_cast<char*>(api.staticData(vtable)) : nullptr;
    if (data == nullptr)
        return;
    for (const auto& field : fields)
    {
        const unsigned offset = api.fieldOffset(field.first);
        if (offset == ~0u)
            continue;
        for (size_t at : field.second)
        {
            void* value;
            std::memcpy(&value, data + offset + at, sizeof(value));
            Reach(state, value);
        }
    }
}
} // namespace

QORVA_MONO_EXPORT void* mono_qorva_liveness_calculation_begin(void* filter, int, void* callback, void* userData, void* stopWorld,
                                                              void* startWorld)
{
    if (filter == nullptr || callback == nullptr)
        return nullptr;
    LivenessState* state = new LivenessState();
    if (!state->api.Load())
    {
        delete state;
        return nullptr;
    }
    state->filter = filter;
    state->report = reinterpret_cast<LivenessReport>(callback);
    state->userData = userData;
    state->worldStopped = reinterpret_cast<WorldChanged>(stopWorld);
    state->worldStarted = reinterpret_cast<WorldChanged>(startWorld);
    state->threadStatic = state->api.classFromName(state->api.corlib(), "System", "ThreadStaticAttribute");
    state->contextStatic = state->api.classFromName(state->api.corlib(), "System", "ContextStaticAttribute");
    if (state->worldStopped != nullptr)
        state->worldStopped();
    return state;
}

QORVA_MONO_EXPORT void mono_qorva_liveness_calculation_end(void* handle)
{
    LivenessState* state = static_cast<LivenessState*>(handle);
    if (state == nullptr)
        return;
    for (unsigned h : state->pending)
        state->api.gchandleFree(h);
    for (unsigned h : state->found)
        state->api.gchandleFree(h);
    if (state->worldStarted != nullptr)
        state->worldStarted();
    delete state;
}

QORVA_MONO_EXPORT void mono_qorva_liveness_calculation_from_root(void* root, void* handle)
{
    LivenessState* state = static_cast<LivenessState*>(handle);
    if (state == nullptr || root == nullptr)
        return;
    Reach(*state, root);
    Drain(*state);
}

QORVA_MONO_EXPORT void mono_qorva_liveness_calculation_from_statics(void* handle)
{
    LivenessState* state = static_cast<LivenessState*>(handle);
    if (state == nullptr)
        return;
    std::vector<void*> assemblies;
    state->api.assemblyForeach([](void* assembly, void* out) { static_cast<std::vector<void*>*>(out)->push_back(assembly); }, &assemblies);
    void* domain = state->api.domainGet();
    for (void* assembly : assemblies)
    {
        void* image = state->api.assemblyImage(assembly);
        if (image == nullptr || IsFrameworkImage(*state, image))
            continue;
        const int rows = state->api.tableRows(image, kMonoTableTypeDef);
        for (int row = 1; row <= rows; ++row)
        {
            void* klass = state->api.classGet(image, kTypeDefToken | (unsigned)row);
            if (klass != nullptr && !IsGenericDefinition(*state, klass))
                ReachStatics(*state, klass, domain);
        }
    }
    Drain(*state);
}

// The one-shot forms: the walk's state allocated and freed by the caller, the world stopped and
// started around it. The collector of this runtime needs no pause for the walk.
QORVA_MONO_EXPORT void* mono_qorva_liveness_allocate_struct(void* filter, int maxObjects, void* callback, void* userData, void* stopWorld,
                                                            void* startWorld)
{
    return mono_qorva_liveness_calculation_begin(filter, maxObjects, callback, userData, stopWorld, startWorld);
}
QORVA_MONO_EXPORT void mono_qorva_liveness_stop_gc_world() {}
QORVA_MONO_EXPORT void mono_qorva_liveness_finalize(void*) {}
QORVA_MONO_EXPORT void mono_qorva_liveness_start_gc_world() {}
QORVA_MONO_EXPORT void mono_qorva_liveness_free_struct(void* handle) { mono_qorva_liveness_calculation_end(handle); }
