#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

// The engine exports function-pointer variables named after the runtime's functions. This test does
// the same, so the runtime must keep binding its own calls to its own functions.
extern "C" {
__attribute__((visibility("default"))) void* mono_thread_attach = nullptr;
__attribute__((visibility("default"))) void* mono_domain_get = nullptr;
}

namespace
{
const char* const kEntryPoints[] = {
#define FORWARD(name) #name,
#define OWN(name) #name,
#include "Platform/MonoRuntime/MonoEntryPoints.def"
#undef FORWARD
#undef OWN
};

void* Runtime()
{
    static void* handle = dlopen(QORVA_MONO_RUNTIME_PATH, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <typename F>
F Fn(const char* name)
{
    void* symbol = dlsym(Runtime(), name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F>(symbol);
}

int NativeAdd(int a, int b) { return a + b; }

// The root domain can be made once per process: every test shares it.
void* RootDomain()
{
    static void* domain = [] {
        Fn<void (*)(const char*, const char*)>("mono_set_dirs")("/usr/lib", "/etc");
        Fn<void (*)(const char*)>("mono_config_parse")(nullptr);
        void* d = Fn<void* (*)(const char*, const char*)>("mono_jit_init_version")("Qorva Root Domain", "v2.0.50727");
        Fn<void (*)(const char*)>("mono_qorva_set_embeddinghostname")("Qorva");
        Fn<void (*)(int, const char**, const char*)>("mono_set_commandline_arguments")(0, nullptr, nullptr);
        Fn<void (*)(int)>("mono_runtime_unhandled_exception_policy_set")(0);
        return d;
    }();
    return domain;
}

void* ProbeImage()
{
    static void* image = [] {
        void* assembly = Fn<void* (*)(void*, const char*)>("mono_domain_assembly_open")(RootDomain(), QORVA_PROBE_ASSEMBLY);
        EXPECT_NE(assembly, nullptr);
        return assembly ? Fn<void* (*)(void*)>("mono_assembly_get_image")(assembly) : nullptr;
    }();
    return image;
}

void* ProbeClass(const char* name)
{
    return Fn<void* (*)(void*, const char*, const char*)>("mono_class_from_name")(ProbeImage(), "Probe", name);
}

// The system runtime is opened without deep binding (which the sanitizers refuse): its own calls
// stay on its own functions because it is linked with DT_SYMBOLIC. The calls below go through
// functions that the runtime also calls internally while this process exports variables of the
// same names; they work only if those internal calls do not bind to the variables.
TEST(MonoRuntimeLibrary, SystemRuntimeBindsItsOwnCallsWithoutDeepBinding)
{
    ASSERT_NE(Runtime(), nullptr) << dlerror();
    EXPECT_EQ(1, Fn<int (*)()>("mono_qorva_system_runtime_binds_locally")());
    ASSERT_NE(RootDomain(), nullptr);
    EXPECT_EQ(RootDomain(), Fn<void* (*)()>("mono_domain_get")());
    EXPECT_NE(nullptr, Fn<void* (*)(void*)>("mono_thread_attach")(RootDomain()));
    EXPECT_EQ(nullptr, mono_domain_get);  // the variables stayed untouched
    EXPECT_EQ(nullptr, mono_thread_attach);
}

TEST(MonoRuntimeLibrary, ExportsEveryEntryPointByName)
{
    ASSERT_NE(Runtime(), nullptr) << dlerror();
    EXPECT_EQ(sizeof(kEntryPoints) / sizeof(kEntryPoints[0]), 220u);
    std::vector<std::string> missing;
    for (const char* name : kEntryPoints)
        if (dlsym(Runtime(), name) == nullptr)
            missing.push_back(name);
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first: " << missing.front();
}

TEST(MonoRuntimeLibrary, RootDomainRunsAnInternalCall)
{
    ASSERT_NE(RootDomain(), nullptr);
    Fn<void (*)(const char*, const void*)>("mono_add_internal_call")("Probe.Entry::NativeAdd",
                                                                   reinterpret_cast<const void*>(NativeAdd));
    void* entry = ProbeClass("Entry");
    ASSERT_NE(entry, nullptr);
    void* run = Fn<void* (*)(void*, const char*, int)>("mono_class_get_method_from_name")(entry, "Run", 0);
    ASSERT_NE(run, nullptr);
    void* exception = nullptr;
    void* boxed = Fn<void* (*)(void*, void*, void**, void**)>("mono_runtime_invoke")(run, nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(*static_cast<int*>(Fn<void* (*)(void*)>("mono_object_unbox")(boxed)), 42);
}

TEST(MonoRuntimeLibrary, ClassFlagsAndGenericsFromPublicCalls)
{
    ASSERT_NE(RootDomain(), nullptr);
    auto isAbstract = Fn<int (*)(void*)>("mono_qorva_class_is_abstract");
    auto isInterface = Fn<int (*)(void*)>("mono_qorva_class_is_interface");
    auto isGeneric = Fn<int (*)(void*)>("mono_class_is_generic");
    auto isInflated = Fn<int (*)(void*)>("mono_class_is_inflated");
    void* abstractThing = ProbeClass("AbstractThing");
    void* thing = ProbeClass("IThing");
    void* entry = ProbeClass("Entry");
    void* generic = ProbeClass("Generic`1");
    ASSERT_TRUE(abstractThing && thing && entry && generic);
    EXPECT_TRUE(isAbstract(abstractThing));
    EXPECT_FALSE(isAbstract(entry));
    EXPECT_TRUE(isInterface(thing));
    EXPECT_TRUE(isAbstract(thing)); // interfaces are abstract in metadata
    EXPECT_FALSE(isInterface(entry));
    EXPECT_TRUE(isGeneric(generic));
    EXPECT_FALSE(isInflated(generic));
    EXPECT_FALSE(isGeneric(entry));

    // typeof(Generic<int>) from managed code gives the instantiated class.
    void* method = Fn<void* (*)(void*, const char*, int)>("mono_class_get_method_from_name")(entry, "ClosedGenericType", 0);
    void* exception = nullptr;
    void* typeObject = Fn<void* (*)(void*, void*, void**, void**)>("mono_runtime_invoke")(method, nullptr, nullptr, &exception);
    ASSERT_NE(typeObject, nullptr);
    // mono_reflection_type_get_type is not an entry point: take it from the system runtime.
    void* system = dlopen("libmonosgen-2.0.so.1", RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
    if (system != nullptr)
    {
        auto reflectionType = reinterpret_cast<void* (*)(void*)>(dlsym(system, "mono_reflection_type_get_type"));
        void* closed = Fn<void* (*)(void*)>("mono_class_from_mono_type")(reflectionType(typeObject));
        EXPECT_TRUE(isInflated(closed));
        EXPECT_FALSE(isGeneric(closed));
    }
}

TEST(MonoRuntimeLibrary, ClassUserDataIsKeptPerClass)
{
    ASSERT_NE(RootDomain(), nullptr);
    auto get = Fn<void* (*)(void*)>("mono_class_get_userdata");
    auto set = Fn<void (*)(void*, void*)>("mono_class_set_userdata");
    void* a = ProbeClass("Entry");
    void* b = ProbeClass("AbstractThing");
    EXPECT_EQ(get(a), nullptr);
    set(a, reinterpret_cast<void*>(0x55));
    set(b, reinterpret_cast<void*>(0x99));
    EXPECT_EQ(get(a), reinterpret_cast<void*>(0x55));
    EXPECT_EQ(get(b), reinterpret_cast<void*>(0x99));
    EXPECT_LT(Fn<int (*)()>("mono_class_get_userdata_offset")(), 0);
}

TEST(MonoRuntimeLibrary, AssemblyNameParseFindsALoadedAssembly)
{
    ASSERT_NE(RootDomain(), nullptr);
    alignas(16) unsigned char record[128];
    ASSERT_TRUE(Fn<int (*)(const char*, void*)>("mono_assembly_name_parse")("mscorlib", record));
    EXPECT_NE(Fn<void* (*)(void*)>("mono_assembly_loaded")(record), nullptr);
    EXPECT_FALSE(Fn<int (*)(const char*, void*)>("mono_assembly_name_parse")(nullptr, record));
}

TEST(MonoRuntimeLibrary, AssemblyNameParsedAgainUsesTheStringsTheLibraryKeeps)
{
    // The caller's record has no release call: the library owns the strings the runtime made for a
    // text, and parsing the same text again makes none.
    ASSERT_NE(RootDomain(), nullptr);
    auto parse = Fn<int (*)(const char*, void*)>("mono_assembly_name_parse");
    auto nameOf = reinterpret_cast<const char* (*)(void*)>(dlsym(RTLD_DEFAULT, "mono_assembly_name_get_name"));
    auto cultureOf = reinterpret_cast<const char* (*)(void*)>(dlsym(RTLD_DEFAULT, "mono_assembly_name_get_culture"));
    ASSERT_NE(nameOf, nullptr);
    ASSERT_NE(cultureOf, nullptr);
    const char* const full = "System.Core, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
    alignas(16) unsigned char first[128], again[128], other[128];
    ASSERT_TRUE(parse(full, first));
    ASSERT_TRUE(parse(full, again));
    ASSERT_TRUE(parse("mscorlib", other));
    EXPECT_STREQ(nameOf(first), "System.Core");
    EXPECT_STREQ(cultureOf(first), "");
    EXPECT_EQ(nameOf(again), nameOf(first));
    EXPECT_EQ(std::memcmp(first, again, sizeof(first)), 0);
    EXPECT_STREQ(nameOf(other), "mscorlib");
    EXPECT_NE(nameOf(other), nameOf(first));
    EXPECT_NE(Fn<void* (*)(void*)>("mono_assembly_loaded")(other), nullptr);
    EXPECT_FALSE(parse("", other)); // no name: nothing parsed, nothing kept
}

// The liveness collection: of the candidates handed to it (and let go by the caller), the runtime's
// collector reports those of the filter class that anything still reaches: the statics of every
// class (generic or nested in a generic class too), thread statics, handles (normal and pinned),
// domain data, delegates' closures, collections and a running thread's local, through fields,
// boxed and embedded structs, arrays, cycles and subclasses; not what only a weak reference holds
// or nothing does. No candidate is freed: each is handed back, by its present address.
struct LivenessReports
{
    size_t idOffset = 0;
    int calls = 0;
    std::vector<int> ids;
};

void CollectThingIDs(void** objects, int count, void* userData)
{
    LivenessReports& reports = *static_cast<LivenessReports*>(userData);
    ++reports.calls;
    for (int i = 0; i < count; ++i)
    {
        int id = 0;
        std::memcpy(&id, static_cast<char*>(objects[i]) + reports.idOffset, sizeof(id));
        reports.ids.push_back(id);
    }
}

int gWorldStops = 0;
int gWorldStarts = 0;

// Out of line, followed by a cleared stretch of stack: the collector scans this thread's stack
// conservatively, and a stale copy of a candidate's address in a live frame would keep it.
// The objects are pinned while they are added: the walk may allocate as it takes them, and only
// those it has taken are its to hold.
__attribute__((noinline)) void AddCandidates(void* walk, const std::vector<void*>& objects)
{
    auto add = Fn<int (*)(void*, void*)>("mono_qorva_liveness_calculation_add_candidate");
    auto pin = Fn<unsigned (*)(void*, int)>("mono_gchandle_new");
    auto unpin = Fn<void (*)(unsigned)>("mono_gchandle_free");
    std::vector<unsigned> pins;
    for (void* object : objects)
        pins.push_back(pin(object, 1));
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(add(objects[i], walk), (int)i);
    for (unsigned handle : pins)
        unpin(handle);
}

__attribute__((noinline)) void ClearStack()
{
    char cleared[64 * 1024];
    std::memset(cleared, 0, sizeof(cleared));
    asm volatile("" : : "r"(cleared) : "memory");
}

// Every element of the array a handle holds, by address (into memory the collector does not scan).
__attribute__((noinline)) std::vector<void*> Elements(unsigned handle)
{
    const char* array = static_cast<const char*>(Fn<void* (*)(unsigned)>("mono_gchandle_get_target")(handle));
    uint64_t length = 0;
    std::memcpy(&length, array + 24, sizeof(length));
    std::vector<void*> out(length);
    std::memcpy(out.data(), array + 32, length * sizeof(void*));
    return out;
}

__attribute__((noinline)) std::vector<void*> TakeBack(void* walk, size_t count)
{
    auto candidate = Fn<void* (*)(int, void*)>("mono_qorva_liveness_calculation_candidate");
    std::vector<void*> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = candidate((int)i, walk);
    return out;
}

int IdOf(void* thing, size_t offset)
{
    int id = 0;
    std::memcpy(&id, static_cast<char*>(thing) + offset, sizeof(id));
    return id;
}

// Runs the fixture's Setup and answers the objects it made, by address, with their ids (-1 for
// objects that are not things). Out of line for the same reason as above: the test's own frame
// never holds an object's address.
__attribute__((noinline)) std::vector<void*> MadeBySetup(void* thing, size_t idOffset, std::vector<int>& ids)
{
    auto methodNamed = Fn<void* (*)(void*, const char*, int)>("mono_class_get_method_from_name");
    auto invoke = Fn<void* (*)(void*, void*, void**, void**)>("mono_runtime_invoke");
    auto objectClass = Fn<void* (*)(void*)>("mono_object_get_class");
    auto isSubclass = Fn<int (*)(void*, void*, int)>("mono_class_is_subclass_of");
    void* exception = nullptr;
    const unsigned handle = Fn<unsigned (*)(void*, int)>("mono_gchandle_new")(
        invoke(methodNamed(ProbeClass("Liveness"), "Setup", 0), nullptr, nullptr, &exception), 0);
    EXPECT_EQ(exception, nullptr);
    std::vector<void*> made = Elements(handle);
    Fn<void (*)(unsigned)>("mono_gchandle_free")(handle);
    ids.clear();
    for (void* object : made)
        ids.push_back(objectClass(object) == thing || isSubclass(objectClass(object), thing, 0) ? IdOf(object, idOffset) : -1);
    return made;
}

// The candidates handed back, checked whole, and the last one (Setup's root object) given as a root.
__attribute__((noinline)) void CheckHandedBack(const std::vector<void*>& made, const std::vector<int>& ids, size_t idOffset)
{
    ASSERT_EQ(made.size(), ids.size());
    for (size_t i = 0; i < made.size(); ++i)
    {
        ASSERT_NE(made[i], nullptr) << i;
        if (ids[i] >= 0)
        {
            EXPECT_EQ(IdOf(made[i], idOffset), ids[i]);
        }
    }
}

__attribute__((noinline)) void GiveLastAsRoot(const std::vector<void*>& made, void* walk)
{
    Fn<void (*)(void*, void*)>("mono_qorva_liveness_calculation_from_root")(made.back(), walk);
}

// The ids of the things Setup's statics reach (all but the weakly held 14, the dropped 15 and 16,
// which only the root object holds).
std::vector<int> ReachedBySetup()
{
    std::vector<int> expected;
    for (int id = 1; id <= 26; ++id)
        if (id != 14 && id != 15 && id != 16)
            expected.push_back(id);
    for (int i = 100; i < 700; ++i)
        expected.push_back(i);
    return expected;
}

// The collector scans thread stacks and registers conservatively: a stale word that happens to
// hold a dropped candidate's address (or a list's) keeps it through that collection, whatever the
// walk does. So a reached candidate must be reported every time, and the dropped ones must go in at
// least one of a few fresh attempts (a walk that keeps them fails every attempt).
constexpr int kLivenessAttempts = 3;

// The ids reported, sorted: every expected one must be there (a reached candidate is never missed);
// answers whether nothing else was.
bool ReachedExactly(std::vector<int> got, const std::vector<int>& expected, const std::string& what)
{
    std::sort(got.begin(), got.end());
    EXPECT_TRUE(std::includes(got.begin(), got.end(), expected.begin(), expected.end())) << what << ": a reached candidate is missing";
    return got == expected;
}

// The liveness calls and the probe's classes the tests use.
struct LivenessCalls
{
    void* (*methodNamed)(void*, const char*, int) = Fn<void* (*)(void*, const char*, int)>("mono_class_get_method_from_name");
    void* (*invoke)(void*, void*, void**, void**) = Fn<void* (*)(void*, void*, void**, void**)>("mono_runtime_invoke");
    void* (*begin)(void*, int, void*, void*, void*, void*) =
        Fn<void* (*)(void*, int, void*, void*, void*, void*)>("mono_qorva_liveness_calculation_begin");
    void (*fromStatics)(void*) = Fn<void (*)(void*)>("mono_qorva_liveness_calculation_from_statics");
    void (*fromRoot)(void*, void*) = Fn<void (*)(void*, void*)>("mono_qorva_liveness_calculation_from_root");
    void* (*candidate)(int, void*) = Fn<void* (*)(int, void*)>("mono_qorva_liveness_calculation_candidate");
    void (*end)(void*) = Fn<void (*)(void*)>("mono_qorva_liveness_calculation_end");
    void (*collect)(int) = Fn<void (*)(int)>("mono_gc_collect");
    void* thing = ProbeClass("Thing");
    void* liveness = ProbeClass("Liveness");
    size_t idOffset = thing != nullptr ? Fn<unsigned (*)(void*)>("mono_field_get_offset")(
                                             Fn<void* (*)(void*, const char*)>("mono_class_get_field_from_name")(thing, "id"))
                                       : 0;
};

TEST(MonoRuntimeLibrary, LivenessReportsTheCandidatesAnyRootStillReaches)
{
    ASSERT_NE(RootDomain(), nullptr);
    const LivenessCalls c;
    ASSERT_TRUE(c.thing && c.liveness && c.idOffset >= 16u);
    void* thing = c.thing;
    LivenessReports reports{c.idOffset, 0, {}};

    std::vector<int> madeIDs;
    std::vector<void*> made = MadeBySetup(thing, reports.idOffset, madeIDs);
    ASSERT_GT(made.size(), 600u);
    std::vector<int> expected = ReachedBySetup();
    const int stopsBefore = gWorldStops;
    const int startsBefore = gWorldStarts;
    auto stop = +[] { ++gWorldStops; };
    auto start = +[] { ++gWorldStarts; };
    void* walk = c.begin(thing, 1000, reinterpret_cast<void*>(CollectThingIDs), &reports, reinterpret_cast<void*>(stop),
                       reinterpret_cast<void*>(start));
    ASSERT_NE(walk, nullptr);
    AddCandidates(walk, made);
    made.clear();
    ClearStack();
    c.fromStatics(walk);
    std::vector<int> got = reports.ids;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_GE(reports.calls, 3) << "reported in batches";

    // Every candidate is handed back whole, reached or not.
    made = TakeBack(walk, madeIDs.size());
    CheckHandedBack(made, madeIDs, reports.idOffset);
    EXPECT_EQ(c.candidate(-1, walk), nullptr);
    EXPECT_EQ(c.candidate((int)made.size(), walk), nullptr);

    // A root given to the walk (the last object Setup made: its list holds thing 16 and thing 1)
    // counts in the next collection.
    GiveLastAsRoot(made, walk);
    reports.ids.clear();
    AddCandidates(walk, made);
    made.clear();
    ClearStack();
    c.fromStatics(walk);
    got = reports.ids;
    std::sort(got.begin(), got.end());
    expected.insert(std::lower_bound(expected.begin(), expected.end(), 16), 16);
    EXPECT_EQ(got, expected);
    made = TakeBack(walk, madeIDs.size());
    CheckHandedBack(made, madeIDs, reports.idOffset);
    c.end(walk);
    EXPECT_EQ(gWorldStops, stopsBefore + 1);
    EXPECT_EQ(gWorldStarts, startsBefore + 1);

    // Once the roots are let go, they reach nothing.
    void* exception = nullptr;
    c.invoke(c.methodNamed(c.liveness, "Clear", 0), nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    reports.ids.clear();
    walk = c.begin(thing, 1000, reinterpret_cast<void*>(CollectThingIDs), &reports, nullptr, nullptr);
    AddCandidates(walk, made);
    made.clear();
    ClearStack();
    c.fromStatics(walk);
    c.end(walk);
    EXPECT_TRUE(reports.ids.empty()) << reports.ids.size() << " first " << (reports.ids.empty() ? 0 : reports.ids[0]);

    // Without a filter class or a callback there is no walk; the calls take a null walk.
    EXPECT_EQ(c.begin(nullptr, 10, reinterpret_cast<void*>(CollectThingIDs), &reports, nullptr, nullptr), nullptr);
    EXPECT_EQ(c.begin(thing, 10, nullptr, &reports, nullptr, nullptr), nullptr);
    c.fromStatics(nullptr);
    c.fromRoot(thing, nullptr);
    EXPECT_EQ(c.candidate(0, nullptr), nullptr);
    EXPECT_EQ(Fn<int (*)(void*, void*)>("mono_qorva_liveness_calculation_add_candidate")(thing, nullptr), -1);
    c.end(nullptr);
}

// Adds the objects in runs (one single object first, then runs of `run`), pinned while they are
// added, and checks that the indices follow on.
__attribute__((noinline)) void AddCandidatesInRuns(void* walk, const std::vector<void*>& objects, size_t run)
{
    auto add = Fn<int (*)(void*, void*)>("mono_qorva_liveness_calculation_add_candidate");
    auto addRun = Fn<int (*)(void* const*, int, void*)>("mono_qorva_liveness_calculation_add_candidates");
    auto pin = Fn<unsigned (*)(void*, int)>("mono_gchandle_new");
    auto unpin = Fn<void (*)(unsigned)>("mono_gchandle_free");
    std::vector<unsigned> pins;
    for (void* object : objects)
        pins.push_back(pin(object, 1));
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(add(objects[0], walk), 0);
    for (size_t at = 1; at < objects.size(); at += run)
    {
        const size_t n = std::min(run, objects.size() - at);
        EXPECT_EQ(addRun(objects.data() + at, (int)n, walk), (int)at);
    }
    for (unsigned handle : pins)
        unpin(handle);
}

// Takes the candidates back in one run past the end, each with a pinned handle of its own; the
// handles' targets are the addresses answered, and the handles are freed.
__attribute__((noinline)) std::vector<void*> TakeBackInOneRun(void* walk, size_t count, size_t extra, int& found, bool& handlesMatch)
{
    auto take = Fn<int (*)(int, int, void**, unsigned*, void*)>("mono_qorva_liveness_calculation_take_candidates");
    auto target = Fn<void* (*)(unsigned)>("mono_gchandle_get_target");
    auto unpin = Fn<void (*)(unsigned)>("mono_gchandle_free");
    std::vector<void*> out(count + extra, reinterpret_cast<void*>(1));
    std::vector<unsigned> handles(count + extra, 1u);
    found = take(0, (int)(count + extra), out.data(), handles.data(), walk);
    handlesMatch = true;
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (i < count)
            handlesMatch = handlesMatch && handles[i] != 0 && target(handles[i]) == out[i];
        else
            handlesMatch = handlesMatch && handles[i] == 0 && out[i] == nullptr;
        if (handles[i] != 0)
            unpin(handles[i]);
    }
    out.resize(count);
    return out;
}

// The same collection with the candidates added in runs and taken back in one: the same
// candidates reached, each handed back whole at its index with a pinned handle on it, nothing for
// indices past the last; a run holding a null object or a missing walk adds nothing.
TEST(MonoRuntimeLibrary, LivenessTakesAndHandsBackCandidatesInRuns)
{
    ASSERT_NE(RootDomain(), nullptr);
    const LivenessCalls c;
    ASSERT_TRUE(c.thing && c.liveness && c.idOffset >= 16u);
    LivenessReports reports{c.idOffset, 0, {}};
    const std::vector<int> expected = ReachedBySetup();
    auto addRun = Fn<int (*)(void* const*, int, void*)>("mono_qorva_liveness_calculation_add_candidates");
    auto take = Fn<int (*)(int, int, void**, unsigned*, void*)>("mono_qorva_liveness_calculation_take_candidates");

    for (size_t run : {size_t(1), size_t(7), size_t(100000)})
    for (int attempt = 0; attempt < kLivenessAttempts; ++attempt)
    {
        std::vector<int> madeIDs;
        std::vector<void*> made = MadeBySetup(c.thing, reports.idOffset, madeIDs);
        void* walk = c.begin(c.thing, 16, reinterpret_cast<void*>(CollectThingIDs), &reports, nullptr, nullptr);
        ASSERT_NE(walk, nullptr);
        reports.ids.clear();
        AddCandidatesInRuns(walk, made, run);
        made.clear();
        ClearStack();
        c.fromStatics(walk);
        const bool exact = ReachedExactly(reports.ids, expected, "runs of " + std::to_string(run));
        if (!exact)
            EXPECT_LT(attempt + 1, kLivenessAttempts) << "runs of " << run << ": a dropped candidate was reached in each of "
                                                      << kLivenessAttempts << " attempts";
        int found = 0;
        bool handlesMatch = false;
        made = TakeBackInOneRun(walk, madeIDs.size(), 3, found, handlesMatch);
        EXPECT_EQ(found, (int)madeIDs.size());
        EXPECT_TRUE(handlesMatch);
        CheckHandedBack(made, madeIDs, reports.idOffset);

        void* objects[2] = {made[0], nullptr};
        EXPECT_EQ(addRun(objects, 2, walk), -1) << "a null object in the run";
        EXPECT_EQ(addRun(objects, 0, walk), -1);
        EXPECT_EQ(addRun(objects, 1, nullptr), -1);
        unsigned handle = 7;
        void* object = made[0];
        EXPECT_EQ(take(-1, 1, &object, &handle, walk), 0);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(take(0, 1, &object, &handle, nullptr), 0) << "no walk";
        c.end(walk);
        made.clear();
        void* exception = nullptr;
        c.invoke(c.methodNamed(c.liveness, "Clear", 0), nullptr, nullptr, &exception);
        ASSERT_EQ(exception, nullptr);
        if (exact)
            break;
    }
}

// Told to expect fewer candidates than it gets (none, one, a few), the walk makes room as they
// come, collections in between included, and answers as it does when told the right number: the
// same candidates reached, every one handed back whole at its index, twice over.
TEST(MonoRuntimeLibrary, LivenessTakesMoreCandidatesThanItWasToldOf)
{
    ASSERT_NE(RootDomain(), nullptr);
    const LivenessCalls c;
    ASSERT_TRUE(c.thing && c.liveness && c.idOffset >= 16u);
    void* thing = c.thing;
    LivenessReports reports{c.idOffset, 0, {}};
    const std::vector<int> expected = ReachedBySetup();

    for (int told : {0, 1, 3})
    {
        bool exact = false;
        for (int attempt = 0; attempt < kLivenessAttempts && !exact; ++attempt)
        {
            exact = true;
            std::vector<int> madeIDs;
            std::vector<void*> made = MadeBySetup(thing, reports.idOffset, madeIDs);
            void* walk = c.begin(thing, told, reinterpret_cast<void*>(CollectThingIDs), &reports, nullptr, nullptr);
            ASSERT_NE(walk, nullptr);
            for (int round = 0; round < 2; ++round)
            {
                reports.ids.clear();
                AddCandidates(walk, made);
                made.clear();
                ClearStack();
                c.collect(0);  // a collection between adding and asking moves nothing the walk lists out of it
                c.fromStatics(walk);
                exact = ReachedExactly(reports.ids, expected, "told of " + std::to_string(told) + ", round " + std::to_string(round)) && exact;
                made = TakeBack(walk, madeIDs.size());
                CheckHandedBack(made, madeIDs, reports.idOffset);
                EXPECT_EQ(c.candidate((int)made.size(), walk), nullptr);
            }
            c.end(walk);
            made.clear();
            void* exception = nullptr;
            c.invoke(c.methodNamed(c.liveness, "Clear", 0), nullptr, nullptr, &exception);
            ASSERT_EQ(exception, nullptr);
        }
        EXPECT_TRUE(exact) << "told of " << told << ": a dropped candidate was reached in each of " << kLivenessAttempts << " attempts";
    }
}
} // namespace
