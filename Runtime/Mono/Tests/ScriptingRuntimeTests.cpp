/*
 * Exercises loading, starting and stopping the scripting runtime, along with its path and fallback
 * library helpers. Loading is tried with a fake library that lacks two functions, with a path that
 * does not exist and with the real library. The entry point table is global state: its slots must
 * be null before a load and again after a failed load or an unload, so a test that leaves them
 * filled would upset others. Error texts reach the tests through a reporter that appends them to a
 * global list.
 */
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::vector<std::string> gReported;
// The text is copied into a string, so the list does not depend on how long the caller's buffer
// lives.
void RecordError(const char* text) { gReported.push_back(text); }

struct TempFolder
{
    fs::path path;
    TempFolder()
    {
        // mkdtemp writes the folder's final name over the X characters, so the pattern has to be a
        // writable array and not a literal.
        char pattern[] = "/tmp/qorva-mono-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder()
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Each slot is the address of a function pointer, so the pointer behind it is what gets tested.
bool AllEntryPointsNull()
{
    for (int i = 0; i < kMonoEntryPointCount; ++i)
        if (*kMonoEntryPoints[i].slot != nullptr)
            return false;
    return true;
}

struct ScriptingRuntimeTest : ::testing::Test
{
    void SetUp() override
    {
        gReported.clear();
        SetScriptingRuntimeErrorReporter(RecordError);
    }
    // Removing the reporter keeps errors of later tests out of the list.
    void TearDown() override { SetScriptingRuntimeErrorReporter(nullptr); }
};

TEST_F(ScriptingRuntimeTest, TheTableHoldsEveryEntryPointOnceInResolutionOrder)
{
    // The count is pinned, so adding or removing an entry point means changing this number as
    // well.
    ASSERT_EQ(kMonoEntryPointCount, 220);
    EXPECT_STREQ(kMonoEntryPoints[0].name, "mono_thread_suspend_all_other_threads");
    EXPECT_STREQ(kMonoEntryPoints[kMonoEntryPointCount - 1].name, "mono_trace_set_mask_string");
    std::vector<std::string> names;
    for (int i = 0; i < kMonoEntryPointCount; ++i)
        names.push_back(kMonoEntryPoints[i].name);
    std::sort(names.begin(), names.end());
    // Sorting brings equal names together, so one pass over neighbours finds any duplicate.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_TRUE(AllEntryPointsNull());
}

TEST_F(ScriptingRuntimeTest, MissingEntryPointsAreReportedInTableOrderAndNothingStarts)
{
    ScriptingPathList folders{"Managed"};
    EXPECT_FALSE(LoadScriptingRuntime(folders, "etc", QORVA_FAKE_RUNTIME, 0, 0));
    // The second missing name is the last in the table, so resolution must go on to the end after
    // the first failure and not stop there. The slots that did resolve have to be cleared again as
    // well.
    EXPECT_EQ(gReported, (std::vector<std::string>{"mono: function mono_jit_exec not found",
                                                   "mono: function mono_trace_set_mask_string not found"}));
    EXPECT_TRUE(AllEntryPointsNull());
    EXPECT_FALSE(IsScriptingRuntimeLoaded());
    // The library is released again; had start-up run, it would have counted a root-domain creation.
    void* fake = dlopen(QORVA_FAKE_RUNTIME, RTLD_NOW | RTLD_NOLOAD);
    // With RTLD_NOLOAD a handle comes back only if the library is still in the process. Null is
    // thus a good outcome, and a handle adds a reference that dlclose gives back.
    if (fake != nullptr)
    {
        EXPECT_EQ(*static_cast<int*>(dlsym(fake, "gFakeInitCalls")), 0);
        dlclose(fake);
    }
}

TEST_F(ScriptingRuntimeTest, AMissingLibraryIsReportedWithTheSystemError)
{
    EXPECT_FALSE(LoadScriptingRuntime({}, "etc", "/nonexistent/Mono/mono.dll", 0, 0));
    ASSERT_EQ(gReported.size(), 1u);
    EXPECT_EQ(gReported[0], "Unable to load mono library from \"/nonexistent/Mono/mono.dll\" (error = 126).");
}

TEST(ScriptingPaths, AssemblyFoldersJoinWithColonsInOrder)
{
    // Colons stand only between folders, so an empty list gives an empty string and a single
    // folder is unchanged.
    struct Case { ScriptingPathList folders; const char* expected; };
    const Case cases[] = {
        {{}, ""},
        {{"Data/Managed"}, "Data/Managed"},
        {{"Data/Managed", "Data/Mono"}, "Data/Managed:Data/Mono"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(BuildAssembliesPath(c.folders).c_str(), c.expected);
}

// The folder hook is a plain function without captures, so the temporary path has to reach it
// through a global.
QorvaStr gDataFolder;
QorvaStr DataFolder() { return gDataFolder; }

TEST(ScriptingPaths, NativePluginsComeFromTheArchitectureFolderWhenItExists)
{
    TempFolder data;
    gDataFolder = data.path.string().c_str();
    SetScriptingDataFolderFunction(DataFolder);
    fs::create_directories(data.path / "Plugins");
    std::ofstream(data.path / "Plugins" / "native.so") << "x";
    // The lookup adds the folder and the .so ending. A name without a matching file comes back as
    // it was given.
    EXPECT_EQ(GetNativePluginPath("native").c_str(), (data.path / "Plugins" / "native.so").string());
    EXPECT_STREQ(GetNativePluginPath("absent").c_str(), "absent");
    EXPECT_STREQ(GetNativePluginPath("native.so").c_str(), "native.so"); // "native.so.so" does not exist

    // An empty architecture folder is enough to change the search: Plugins/native.so still exists,
    // yet the plain name comes back.
    fs::create_directories(data.path / "Plugins" / "x86_64");
    EXPECT_STREQ(GetNativePluginPath("native").c_str(), "native"); // only the sub-folder is searched now
    std::ofstream(data.path / "Plugins" / "x86_64" / "native.so") << "x";
    EXPECT_EQ(GetNativePluginPath("native").c_str(), (data.path / "Plugins" / "x86_64" / "native.so").string());
    SetScriptingDataFolderFunction(nullptr);
}

TEST(ScriptingFallback, AbsoluteNamesAreNotHandledAndFolderLibrariesLoad)
{
    SetScriptingFallbackLibraryFolder("/usr/lib/x86_64-linux-gnu");
    char* error = nullptr;
    // A null result here means that the handler declines the absolute name, not that the file is
    // missing.
    EXPECT_EQ(FallbackLoadLibrary("/usr/lib/x86_64-linux-gnu/libm.so.6", 0, &error, nullptr), nullptr);
    void* libm = FallbackLoadLibrary("libm.so.6", 0, &error, nullptr);
    ASSERT_NE(libm, nullptr);
    EXPECT_NE(FallbackLoadSymbol(libm, "cos", &error, nullptr), nullptr);
    EXPECT_EQ(FallbackLoadSymbol(libm, "no_such_symbol", &error, nullptr), nullptr);
    EXPECT_EQ(error, nullptr); // the handlers never hand errors back, they only log
    FallbackCloseLibrary(libm, nullptr);
    // The error argument is optional, so a failed load must cope with a null pointer there.
    EXPECT_EQ(FallbackLoadLibrary("libnot-there.so", 0, nullptr, nullptr), nullptr);
}

int NativeAdd(int a, int b) { return a + b; }
// Passed as a callback before the load, because the runtime function it calls is usable only once
// the library is loaded. The registered name must match the managed namespace, class and method
// exactly.
void RegisterProbeCalls() { mono_add_internal_call("Probe.Entry::NativeAdd", reinterpret_cast<const void*>(NativeAdd)); }

// The real runtime library from a data folder laid out as a game's: "Managed" with the class
// library and the game's assembly, "Mono" with the library and its configuration.
TEST_F(ScriptingRuntimeTest, StartsTheRootDomainFromADataFolderAndCallsAnInternalCall)
{
    TempFolder data;
    // copy_file does not create parent folders, so the whole layout is made first.
    fs::create_directories(data.path / "Managed");
    fs::create_directories(data.path / "Mono" / "etc" / "mono");
    fs::copy_file("/usr/lib/mono/4.5/mscorlib.dll", data.path / "Managed" / "mscorlib.dll");
    fs::copy_file("/etc/mono/config", data.path / "Mono" / "etc" / "mono" / "config");
    fs::copy_file(QORVA_PROBE_ASSEMBLY, data.path / "Managed" / "Probe.dll");
    fs::copy_file(QORVA_MONO_RUNTIME, data.path / "Mono" / "mono.dll");

    SetRegisterAllInternalCalls(RegisterProbeCalls);
    std::string root = data.path.string();
    ScriptingPathList folders{(root + "/Managed").c_str(), (root + "/Mono").c_str()};
    ASSERT_TRUE(LoadScriptingRuntime(folders, (root + "/Mono/etc").c_str(), (root + "/Mono/mono.dll").c_str(), 0, 0))
        << (gReported.empty() ? "" : gReported[0]);
    EXPECT_TRUE(gReported.empty());
    EXPECT_EQ(GetScriptingPlatformFolders(), folders);

    MonoDomain* domain = mono_get_root_domain();
    ASSERT_NE(domain, nullptr);
    // Shows that the class library came from the game's own Managed folder and not from the system
    // folder it was copied from.
    EXPECT_EQ(std::string(mono_image_get_filename(mono_get_corlib())), root + "/Managed/mscorlib.dll");
    MonoAssembly* assembly = mono_domain_assembly_open(domain, (root + "/Managed/Probe.dll").c_str());
    ASSERT_NE(assembly, nullptr);
    MonoClass* entry = mono_class_from_name(mono_assembly_get_image(assembly), "Probe", "Entry");
    ASSERT_NE(entry, nullptr);
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(mono_class_get_method_from_name(entry, "Run", 0), nullptr, nullptr, &exception);
    // The result is unboxed only after this check, since a call that threw has no value to read.
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(result)), 42);

    // Shutting down needs the library's functions, so it must come before the unload that clears
    // them.
    ShutdownScriptingRuntime();
    UnloadScriptingRuntime();
    EXPECT_TRUE(AllEntryPointsNull());
    SetRegisterAllInternalCalls(nullptr);
}
} // namespace
