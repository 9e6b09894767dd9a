/*
 * Puts real shared libraries and hand-made ELF headers into a temporary data folder and checks how
 * plugins are found, loaded, registered, reported and preloaded, also from several threads.
 * Plugins stay registered after a test, because the fixture removes only the files and the folder
 * setting. Tests therefore compare GetNativePluginCount with a value taken beforehand and use
 * plugin names that no other test uses. The test library records the calls it receives, and tests
 * read those records through its exported functions.
 */
#include "GameManagers/BuildSettings.h"
#include "GameManagers/DataFolder.h"
#include "GameManagers/NativePluginLoader.h"
#include "GameManagers/Tests/StandInClasses.h"

#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Plugins/EventQueue.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class NativePluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process ID and the test name keep parallel runs and different tests in separate
        // folders.
        m_Data = fs::path(testing::TempDir()) / ("qorva_plugins_" + std::to_string(getpid()) + "_" +
                                                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process ID may have left; copy_file in
        // Install throws if its target already exists.
        fs::remove_all(m_Data);
        m_Plugins = m_Data / "Plugins" / "x86_64";
        fs::create_directories(m_Plugins);
        SetDataFolderPath(m_Data.string().c_str());
    }
    void TearDown() override
    {
        ReleaseDataFolderPath();
        fs::remove_all(m_Data);
    }
    // Copies a built library to a new name, so one build can serve as several plugins, each with
    // its own counters. Returns the full path that the loader is expected to report.
    std::string Install(const char* name, const char* builtFile = GAMEMANAGERS_TEST_PLUGIN)
    {
        fs::path target = m_Plugins / (std::string(name) + ".so");
        fs::copy_file(builtFile, target);
        return target.string();
    }
    std::string WriteFile(const char* name, const std::string& bytes)
    {
        fs::path target = m_Plugins / (std::string(name) + ".so");
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before the path is returned.
        std::ofstream(target, std::ios::binary) << bytes;
        return target.string();
    }
    // F must match the exported function's real signature, as nothing checks it. A missing symbol
    // gives a null pointer, which the callers here would then call.
    template<class F>
    static F Get(void* module, const char* symbol)
    {
        return reinterpret_cast<F>(dlsym(module, symbol));
    }
    fs::path m_Data;
    fs::path m_Plugins;
};

// A 64-byte ELF header of the given class and machine (little-endian).
std::string ElfHeader(unsigned char elfClass, uint16_t machine)
{
    // All bytes not set below stay zero, so the header describes no segments and can't be loaded
    // even where class and machine fit.
    std::string h(64, '\0');
    h[0] = 0x7f; h[1] = 'E'; h[2] = 'L'; h[3] = 'F';
    // Class 1 means 32-bit and class 2 means 64-bit.
    h[4] = (char)elfClass;
    h[5] = 1;
    h[6] = 1;
    h[16] = 3;  // ET_DYN
    // The low byte comes first: machine 0x1234 is stored as 0x34 and then 0x12.
    h[18] = (char)(machine & 0xff);
    h[19] = (char)(machine >> 8);
    return h;
}
}  // namespace

TEST_F(NativePluginTest, LoadsOnceAndHandsOverQueueAndEvents)
{
    // The queue has to exist before the plugin is loaded, because loading is when it is handed
    // over.
    CreateGlobalEventQueue();
    const std::string path = Install("Recorder");
    const int before = GetNativePluginCount();
    void* module = nullptr;
    const char* resolved = FindAndLoadNativePlugin("Recorder", &module);
    EXPECT_EQ(path, resolved);
    ASSERT_NE(nullptr, module);
    EXPECT_EQ(before + 1, GetNativePluginCount());
    EXPECT_EQ(1, Get<int (*)()>(module, "TestPluginLoadCalls")());
    EXPECT_EQ(GetGlobalEventQueue(), Get<void* (*)()>(module, "TestPluginEventQueue")());

    // A second request returns the same text and registers nothing more.
    void* again = nullptr;
    // Both sides are char pointers, so this compares addresses: the second request returns the
    // very string that the first one did.
    EXPECT_EQ(resolved, FindAndLoadNativePlugin("Recorder", &again));
    EXPECT_EQ(module, again);
    EXPECT_EQ(before + 1, GetNativePluginCount());
    EXPECT_EQ(1, Get<int (*)()>(module, "TestPluginLoadCalls")());

    InvokeNativePluginDeviceEvent(nullptr, 17, 2);
    const int events = Get<int (*)()>(module, "TestPluginDeviceEventCount")();
    ASSERT_GE(events, 1);
    // Loading may already have sent events, so the one just sent is looked up as the last, at
    // events - 1. Fields 0 and 1 are the two numbers passed above.
    EXPECT_EQ(17, Get<int (*)(int, int)>(module, "TestPluginDeviceEvent")(events - 1, 0));
    EXPECT_EQ(2, Get<int (*)(int, int)>(module, "TestPluginDeviceEvent")(events - 1, 1));

    void** definitions = nullptr;
    // Records are numbered from zero, so the count taken before the load is the index of this
    // plugin. An index beyond the end, as below, yields 0.
    EXPECT_EQ(2, GetNativePluginAudioEffectDefinitions(before, &definitions));
    EXPECT_NE(nullptr, definitions);
    EXPECT_EQ(0, GetNativePluginAudioEffectDefinitions(before + 5, &definitions));
    EXPECT_EQ(0, Get<int (*)()>(module, "TestPluginUnloadCalls")());  // never called
    DestroyGlobalEventQueue();
}

TEST_F(NativePluginTest, UnknownNamesResolveToThemselves)
{
    const int before = GetNativePluginCount();
    void* module = nullptr;
    // The name comes back as its own result, so only the null module tells the caller that nothing
    // was loaded.
    EXPECT_STREQ("NotThere", FindAndLoadNativePlugin("NotThere", &module));
    EXPECT_EQ(nullptr, module);
    EXPECT_EQ(before, GetNativePluginCount());
}

TEST_F(NativePluginTest, FailuresNameTheMachineOrTheSystemError)
{
    const std::string old = WriteFile("Old", ElfHeader(1, 3));
    // This header is of the 64-bit class, so only its machine field can make it fail, and the
    // message must name that machine.
    const std::string arm = WriteFile("Arm", ElfHeader(2, 0x28));
    const std::string odd = WriteFile("Odd", ElfHeader(2, 0x1234));
    const std::string text = WriteFile("Text", "MZ not an ELF file at all, long enough");
    const std::string needs = Install("Needs", GAMEMANAGERS_TEST_PLUGIN_NEEDS_DEPENDENCY);
    const int before = GetNativePluginCount();
    // The capture must exist before the loop, since the messages appear during the load attempts.
    LogCapture log;
    for (const char* name : {"Old", "Arm", "Odd", "Text", "Needs"})
    {
        void* module = nullptr;
        FindAndLoadNativePlugin(name, &module);
        EXPECT_EQ(nullptr, module) << name;
    }
    EXPECT_EQ(before, GetNativePluginCount());
    const char* kTail = ". You must recompile your plugin for 64 bit architecture.";
    EXPECT_TRUE(log.Has("Failed to load '" + old + "', expected 64 bit architecture (EM_X86_64), but was EM_386" + kTail));
    EXPECT_TRUE(log.Has("Failed to load '" + arm + "', expected 64 bit architecture (EM_X86_64), but was EM_ARM" + kTail));
    EXPECT_TRUE(log.Has("Failed to load '" + odd +
                        "', expected 64 bit architecture (EM_X86_64), but was unrecognized value 0x1234 (please check elf.h for more details)" + kTail));
    EXPECT_TRUE(log.Has("Can't find ELF header for " + text));
    // A file without an ELF header gives two messages: the missing header, then the architecture
    // mismatch with EM_NONE as the machine.
    EXPECT_TRUE(log.Has("Failed to load '" + text + "', expected 64 bit architecture (EM_X86_64), but was EM_NONE" + kTail));
    // This library has the right architecture, so the system's own error is reported instead,
    // once, and it names the dependency that was not found.
    EXPECT_EQ(1, log.Count("Failed to load '" + needs + "' with error '"));
    EXPECT_EQ(1, log.Count("libgamemanagers_test_plugin_dependency.so"));
}

TEST_F(NativePluginTest, PreloadedPluginsEachGetAnInitialiseEventPerLaterLoad)
{
    const char* names[] = {"First", "Second", "Third"};
    for (const char* name : names)
        Install(name);
    BuildSettings* settings = static_cast<BuildSettings*>(Object::Produce(ClassID(BuildSettings), 0, kMemBaseObject, kCreateObjectDefault));
    for (const char* name : names)
        settings->preloadedPlugins.push_back(name);
    Object* previous = GetManagerPtrFromContext(10);
    SetManagerInContext(10, settings);
    LoadPreloadedNativePlugins();
    // The previous manager is put back before the settings are destroyed, so the context never
    // points at a freed object.
    SetManagerInContext(10, previous);
    DestroySingleObject(settings);

    // Each load sends an event to all plugins loaded so far, the new one included. First sees its
    // own load and the two after it, which makes 3; Third sees only its own.
    const int expected[] = {3, 2, 1};
    for (int i = 0; i < 3; ++i)
    {
        void* module = nullptr;
        // The plugin is already loaded, so this only fetches its module and adds no event to the
        // counts.
        FindAndLoadNativePlugin(names[i], &module);
        ASSERT_NE(nullptr, module);
        EXPECT_EQ(expected[i], Get<int (*)()>(module, "TestPluginDeviceEventCount")()) << names[i];
        EXPECT_EQ(4, Get<int (*)(int, int)>(module, "TestPluginDeviceEvent")(0, 0));
        EXPECT_EQ(0, Get<int (*)(int, int)>(module, "TestPluginDeviceEvent")(0, 1));
    }
}

TEST_F(NativePluginTest, TablesAreSharedSafelyBetweenThreads)
{
    // Names resolve and records are appended from several threads at once (script imports, start-up
    // and the VR module); each library is registered once.
    Install("Shared");
    const int before = GetNativePluginCount();
    std::vector<std::thread> threads;
    std::atomic<int> seen{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
            {
                // Gives each thread its own range of names: thread 0 uses 0 to 49 and thread 3
                // uses 150 to 199, so all 200 lookups are for new names.
                const std::string name = "Missing" + std::to_string(t * 50 + i);
                if (std::string(FindAndLoadNativePlugin(name.c_str(), nullptr)) == name)
                    ++seen;
                FindAndLoadNativePlugin("Shared", nullptr);
                GetNativePluginCount();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(200, seen.load());
    // Shared was requested 200 times by four threads, yet the count rises by one only. The missing
    // names add nothing.
    EXPECT_EQ(before + 1, GetNativePluginCount());
}
