#include <gtest/gtest.h>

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
    EXPECT_EQ(sizeof(kEntryPoints) / sizeof(kEntryPoints[0]), 215u);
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
} // namespace
