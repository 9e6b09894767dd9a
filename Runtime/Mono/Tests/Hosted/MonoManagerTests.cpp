#include "Mono/Tests/Hosted/HostedTestSupport.h"

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
// A second manager with its own assembly list; the process's manager comes back afterwards.
struct ScopedManager
{
    MonoManager* previous = GetMonoManagerPtr();
    MonoManager* manager;
    explicit ScopedManager(std::vector<QorvaStr> names)
    {
        manager = static_cast<MonoManager*>(Object::Produce(kClassIDMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
        manager->GetAssemblyNames() = std::move(names);
    }
    ~ScopedManager()
    {
        DestroySingleObject(manager);
        SetManagerInContext(kMonoManager, previous);
    }
};

// Records the path of every image the engine asks the runtime to open from bytes, then lets the
// runtime open it.
struct OpenedImageRecorder
{
    static inline std::vector<std::string> paths;
    static inline decltype(mono_image_open_from_data_with_name) original = nullptr;
    static MonoImage* Open(char* data, guint32 length, gboolean needCopy, int* status, gboolean refOnly, const char* name)
    {
        paths.push_back(name ? name : "");
        return original(data, length, needCopy, status, refOnly, name);
    }
    OpenedImageRecorder()
    {
        paths.clear();
        original = mono_image_open_from_data_with_name;
        mono_image_open_from_data_with_name = Open;
    }
    ~OpenedImageRecorder() { mono_image_open_from_data_with_name = original; }
};

TEST(MonoManagerAssemblies, TheEngineAndScriptAssembliesAreLoadedInListOrder)
{
    MonoManager& manager = GetMonoManager();
    ASSERT_EQ(manager.GetAssemblyCount(), 3);
    EXPECT_NE(manager.GetAssembly(0), nullptr);
    EXPECT_EQ(manager.GetAssembly(1), nullptr); // the reserved slot is never loaded
    EXPECT_NE(manager.GetAssembly(2), nullptr);
    EXPECT_STREQ(manager.GetAssemblyName(2).c_str(), "MonoTestScripts.dll");
    EXPECT_STREQ(manager.GetAssemblyName(1).c_str(), "");
    EXPECT_EQ(manager.GetAssemblyIndexFromImage(manager.GetEngineImage()), 0);
    EXPECT_EQ(manager.GetAssemblyIndexFromAssemblyName("QorvaEngine.dll"), 0);
    EXPECT_EQ(manager.GetAssemblyIndexFromAssemblyName("qorvaengine.dll"), -1); // case-sensitive
    EXPECT_STREQ(manager.GetAssemblyPath(0).c_str(), "Managed/QorvaEngine.dll");
    EXPECT_STREQ(manager.GetAssemblyIdentifierFromImage(manager.GetEngineImage()).c_str(), "QorvaEngine.dll");
    EXPECT_TRUE(manager.IsThisFileAnAssemblyThatCouldChange("Managed/MonoTestScripts.dll"));
    EXPECT_FALSE(manager.IsThisFileAnAssemblyThatCouldChange("Managed/QorvaEngine.dll"));
}

TEST(MonoManagerAssemblies, MasksLeaveTheReservedSlotClearAndSkipMissingFiles)
{
    ScopedManager scoped({"QorvaEngine.dll", "", "MonoTestScripts.dll", "Absent.dll"});
    std::vector<bool> system = scoped.manager->GetSystemAssemblyMask(true);
    EXPECT_EQ(system, (std::vector<bool>{true, false}));
    EXPECT_EQ(scoped.manager->GetAvailableDllAssemblyMask(), (std::vector<bool>{true, false, true, false}));

    HostedLogCapture log;
    EXPECT_EQ(scoped.manager->ReloadAssembly(), MonoManager::kEverythingLoaded);
    EXPECT_NE(scoped.manager->GetAssembly(0), nullptr);
    EXPECT_NE(scoped.manager->GetAssembly(2), nullptr);
    EXPECT_EQ(scoped.manager->GetAssembly(3), nullptr);
    EXPECT_EQ(log.Count("Loading script assembly"), 0) << log.All();
}

TEST(MonoManagerAssemblies, AnInvalidScriptAssemblyIsReportedAndTheOthersStillLoad)
{
    std::ofstream(HostedDataFolder() + "/Managed/Broken.dll") << "this is not an assembly";
    ScopedManager scoped({"QorvaEngine.dll", "", "Broken.dll", "MonoTestScripts.dll"});
    HostedLogCapture log;
    EXPECT_EQ(scoped.manager->ReloadAssembly(), MonoManager::kFailedLoadingScriptAssemblies);
    // "Failed loading assembly %s" goes to the console only; the error entry names the path.
    EXPECT_EQ(log.Count("Loading script assembly \"Managed/Broken.dll\" failed!"), 1) << log.All();
    EXPECT_EQ(scoped.manager->GetAssembly(2), nullptr);
    EXPECT_STREQ(scoped.manager->GetAssemblyName(2).c_str(), ""); // known name, no image
    EXPECT_NE(scoped.manager->GetAssembly(3), nullptr);
    EXPECT_NE(scoped.manager->ClassIDToScriptingClass(kClassIDGameObject), nullptr);
    std::filesystem::remove(HostedDataFolder() + "/Managed/Broken.dll");
}

TEST(MonoManagerAssemblies, AReloadOpensOnlyTheFilesTheRuntimeDoesNotHoldYet)
{
    // The process's manager loaded the engine and the test scripts at start-up; a second manager
    // with the same files uses those assemblies again and hands the runtime no second copy of their
    // bytes. A file that never loaded is read and offered again on every reload.
    std::ofstream(HostedDataFolder() + "/Managed/Unreadable.dll") << "not an assembly either";
    MonoManager& process = GetMonoManager();
    OpenedImageRecorder recorder;
    {
        ScopedManager scoped({"QorvaEngine.dll", "", "MonoTestScripts.dll", "Unreadable.dll"});
        HostedLogCapture log;
        EXPECT_EQ(scoped.manager->ReloadAssembly(), MonoManager::kFailedLoadingScriptAssemblies);
        EXPECT_EQ(log.Count("Loading script assembly \"Managed/Unreadable.dll\" failed!"), 1) << log.All();
        EXPECT_EQ(scoped.manager->GetAssembly(0), process.GetAssembly(0));
        EXPECT_EQ(scoped.manager->GetAssembly(2), process.GetAssembly(2));
        EXPECT_EQ(scoped.manager->GetAssembly(3), nullptr);
        EXPECT_NE(scoped.manager->ClassIDToScriptingClass(kClassIDGameObject), nullptr);
    }
    {
        ScopedManager again({"QorvaEngine.dll", "", "Unreadable.dll"});
        EXPECT_EQ(again.manager->ReloadAssembly(), MonoManager::kFailedLoadingScriptAssemblies);
        EXPECT_EQ(again.manager->GetAssembly(0), process.GetAssembly(0));
    }
    const std::string unreadable = HostedDataFolder() + "/Managed/Unreadable.dll";
    EXPECT_EQ(OpenedImageRecorder::paths, (std::vector<std::string>{unreadable, unreadable}));
    std::filesystem::remove(unreadable);
}

TEST(MonoManagerAssemblies, AMissingEngineAssemblyLeavesEmptyMapsAndNoScriptAssembly)
{
    ScopedManager scoped({"NoEngine.dll", "", "MonoTestScripts.dll"});
    HostedLogCapture log;
    EXPECT_EQ(scoped.manager->ReloadAssembly(), MonoManager::kFailedLoadingEngineOrEditorAssemblies);
    EXPECT_EQ(scoped.manager->GetAssembly(2), nullptr);
    EXPECT_EQ(scoped.manager->GetClassTableSize(), 0);
    EXPECT_EQ(log.Count("Loading script assembly \"Managed/NoEngine.dll\" failed!"), 1) << log.All();
}

TEST(MonoManagerAssemblies, AnEmptyListLoadsNothingAndASecondReloadIsReported)
{
    ScopedManager scoped({});
    EXPECT_FALSE(scoped.manager->LoadAssemblies(std::vector<bool>{true}));
    EXPECT_EQ(scoped.manager->ReloadAssembly(), MonoManager::kEverythingLoaded);
    EXPECT_EQ(scoped.manager->GetImageCount(), 0);

    scoped.manager->GetAssemblyNames() = {"QorvaEngine.dll"};
    EXPECT_EQ(scoped.manager->ReloadAssembly(), MonoManager::kEverythingLoaded);
    HostedLogCapture log;
    EXPECT_EQ(scoped.manager->ReloadAssembly(), MonoManager::kEverythingLoaded);
    EXPECT_EQ(log.Count("Reload Assembly may not be called multiple times in the player"), 1);
    EXPECT_NE(scoped.manager->GetAssembly(0), nullptr);
}

TEST(MonoManagerClasses, LookupsSearchTheCoreLibraryFirstThenTheImagesInOrder)
{
    MonoManager& manager = GetMonoManager();
    MonoClass* string = manager.GetMonoClass("String", "System");
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(mono_class_get_image(string), mono_get_corlib());
    EXPECT_NE(manager.GetMonoClass("Recorder"), nullptr);
    EXPECT_EQ(manager.GetMonoClassCaseInsensitive("String", "System"), nullptr); // the core library is not searched
    EXPECT_EQ(manager.GetMonoClassCaseInsensitive("recorder"), manager.GetMonoClass("Recorder"));
    EXPECT_EQ(manager.GetMonoClassesCaseInsensitive("RECORDER").size(), 1u);
    EXPECT_NE(manager.GetBuiltinMonoClass("MonoBehaviour"), nullptr);
    HostedLogCapture log;
    EXPECT_EQ(manager.GetBuiltinMonoClass("Recorder"), nullptr); // not in the engine image
    EXPECT_EQ(log.Count("Mono Class Recorder couldn't be found! This might lead to random crashes later on!"), 1);
    EXPECT_EQ(manager.GetBuiltinMonoClass("Recorder", true), nullptr);
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST(MonoManagerClasses, AssemblyNamesSelectTheImage)
{
    MonoManager& manager = GetMonoManager();
    EXPECT_EQ(mono_class_get_image(manager.GetMonoClassWithAssemblyName("Int32", "System", "mscorlib.dll")), mono_get_corlib());
    EXPECT_NE(manager.GetMonoClassWithAssemblyName("Recorder", "", "MonoTestScripts.dll"), nullptr);
    // Not in the list: taken as a runtime assembly name, ".dll" cut off.
    // Upper case: not the core library's name, and ".DLL" keeps its extension, so no such assembly.
    EXPECT_EQ(manager.GetMonoClassWithAssemblyName("Int32", "System", "MSCORLIB.DLL"), nullptr);
    EXPECT_NE(manager.GetMonoClassWithAssemblyName("Int32", "System", "mscorlib"), nullptr);
    EXPECT_EQ(manager.GetMonoClassWithAssemblyName("Int32", "System", "NotLoaded.dll"), nullptr);
    EXPECT_EQ(manager.GetMonoClassWithAssemblyName("Recorder", "", ""), nullptr); // the reserved slot has no image
}

TEST(ScriptingManagerMaps, EngineClassesMapBothWaysAndInternalClassesToTheirNearestAncestor)
{
    MonoManager& manager = GetMonoManager();
    MonoClass* gameObject = manager.ClassIDToScriptingClass(kClassIDGameObject);
    ASSERT_NE(gameObject, nullptr);
    EXPECT_STREQ(mono_class_get_name(gameObject), "GameObject");
    EXPECT_EQ(manager.ClassIDForScriptingClass(gameObject), kClassIDGameObject);
    EXPECT_STREQ(mono_class_get_name(manager.ClassIDToScriptingClass(kClassIDMonoBehaviour)), "MonoBehaviour");
    // EditorExtension has no managed class of its own: its nearest ancestor's, and no reverse entry.
    EXPECT_STREQ(mono_class_get_name(manager.ClassIDToScriptingClass(kClassIDEditorExtension)), "Object");
    EXPECT_EQ(manager.ClassIDForScriptingClass(manager.GetCommonClasses().int32), 100000);
    EXPECT_EQ(manager.ClassIDForScriptingClass(manager.GetCommonClasses().boolean), 100001);
    EXPECT_EQ(manager.ClassIDForScriptingClass(TestScriptClass("Recorder")), -1);
    // The native class id is stored in the class's user data: (id << 2) | 1, | 2 when sealed.
    EXPECT_EQ(reinterpret_cast<intptr_t>(mono_class_get_userdata(gameObject)), (kClassIDGameObject << 2) | 1);
    EXPECT_NE(manager.GetClassVTable(kClassIDGameObject), nullptr);
}
} // namespace
