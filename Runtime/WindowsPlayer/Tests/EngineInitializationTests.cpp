#include "PlayerTestSupport.h"

#include "WindowsPlayer/EngineInitialization.h"
#include "WindowsPlayer/FatalError.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerServiceStubs.h"
#include "Shaders/Materials/SharedMaterialData.h"
#include "Textures/TempBufferPool.h"
#include "WindowsPlayer/EngineServices.h"
#include "WindowsPlayer/Tests/StandInGameManagers.h"

#include "Files/Archive/ArchiveStorageCreator.h"
#include "Files/FileSystem/File.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
int gManagersLoaded = 0;
const char* gLoaderError = "";

class EngineStages : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetPlayerForTest();
        char cwd[4096];
        m_SavedDirectory = getcwd(cwd, sizeof(cwd)) ? cwd : "/";
        m_Data = fs::path(testing::TempDir()) / ("qorva_stages_" + std::to_string(getpid()));
        fs::remove_all(m_Data);
        fs::create_directories(m_Data);
        gManagersLoaded = 0;
        gLoaderError = "";
        GlobalCallbacks::Get().managersLoadedCallbacks.Register([] { gManagersLoaded++; });
        GetEngineServices().loadGlobalGameManagers = [](const char*) { return QorvaStr(gLoaderError); };
        // The class registry is exercised by the object model's own tests.
        EngineServices& s = GetEngineServices();
        s.registerAllClasses = s.initializeAllClasses = s.callInitializeClass = s.callPostInitializeClass =
            s.cleanupAllClasses = s.initializeMessageIdentifiers = s.initializeMessageHandlers = [] {};
    }
    void TearDown() override
    {
        if (chdir(m_SavedDirectory.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_SavedDirectory;
        fs::remove_all(m_Data);
        ResetPlayerForTest();
    }

    std::string m_SavedDirectory;
    fs::path m_Data;
};

TEST_F(EngineStages, EngineWithoutGraphicsNeedsTheGlobalManagers)
{
    struct Case { bool managersFile; const char* loaderError; bool result; const char* printed; const char* details; int loaded; };
    const Case cases[] = {
        {false, "", false, "No GlobalGameManagers file was found, quitting player!\n", "", 0},
        {true, "Invalid serialized file", false, "PlayerInitEngineNoGraphics settings: Invalid serialized file\n",
         "Invalid serialized file", 0},
        {true, "", true, "", "", 1},
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        if (c.managersFile)
            std::ofstream(m_Data / "globalgamemanagers") << "";
        gLoaderError = c.loaderError;
        OutputCapture out;
        EXPECT_EQ(PlayerInitEngineNoGraphics(m_Data.c_str()), c.result) << c.loaderError;
        std::string printed = out.Stop();
        if (c.printed[0] != '\0')
        {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        }
        EXPECT_EQ(std::string(GetFatalErrorDetails().c_str()), c.details);
        EXPECT_EQ(gManagersLoaded, c.loaded);
        // Relative paths now resolve against the data folder; no archive there is no error.
        char cwd[4096];
        EXPECT_EQ(fs::path(getcwd(cwd, sizeof(cwd))), fs::canonical(m_Data));
    }
}

TEST_F(EngineStages, GraphicsStartOnceAndAFailedDeviceIsFatalDetail)
{
    ASSERT_TRUE(InitializeEngine());
    {
        OutputCapture out;
        EXPECT_TRUE(InitializeEngineGraphics());
        EXPECT_TRUE(InitializeEngineGraphics());
        std::string printed = out.Stop();
        std::string line = std::string("Initialize engine version: ") + GetEngineVersionString() + "\n";
        ASSERT_NE(printed.find(line), std::string::npos) << printed;
        EXPECT_EQ(printed.find(line, printed.find(line) + 1), std::string::npos) << "printed twice";
    }
    CleanupEngine();
    EXPECT_TRUE(IsEngineCleanedUp());

    PlayerGfxDeviceInterface failing;
    failing.initializeGfxDevice = [] { return false; };
    SetPlayerGfxDeviceInterface(failing);
    OutputCapture out;
    EXPECT_FALSE(PlayerInitEngineGraphics());
    EXPECT_NE(out.Stop().find("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n"), std::string::npos);
    EXPECT_EQ(std::string(GetFatalErrorDetails().c_str()), "InitializeEngineGraphics failed");
}

TEST_F(EngineStages, AnUnsupportedGPUFailsTheGraphicsStageWithItsReason)
{
    ASSERT_TRUE(InitializeEngine());
    SetPlayerUnsupportedGPUMessageFunction(
        [] { return QorvaStr("OpenGL 3.2 is required. Your GPU (Old GPU) or OpenGL drivers only supports OpenGL 3.1"); });
    OutputCapture out;
    EXPECT_FALSE(PlayerInitEngineGraphics());
    SetPlayerUnsupportedGPUMessageFunction(nullptr);
    EXPECT_NE(out.Stop().find("PlayerInitEngineGraphics: GPU not supported; OpenGL 3.2 is required. Your GPU (Old GPU) "
                                "or OpenGL drivers only supports OpenGL 3.1\n"),
              std::string::npos);
    EXPECT_EQ(std::string(GetFatalErrorDetails().c_str()),
              "OpenGL 3.2 is required. Your GPU (Old GPU) or OpenGL drivers only supports OpenGL 3.1");
}

// The graphics stage announces the device with list 12 and, once the managers' assets are in,
// runs list 0; a failed assets load runs neither list 0 nor anything after it.
TEST_F(EngineStages, GraphicsStageRunsListTwelveThenListZero)
{
    static std::vector<std::string> trace;
    static const char* assetsError = "";
    trace.clear();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.gfxInitializedCallbacks.Register([] { trace.push_back("list12"); });
    callbacks.sceneLoadFinishedCallbacks.Register([] { trace.push_back("list0"); });
    callbacks.engineGraphicsReadyCallbacks.Register([] { trace.push_back("list13"); });
    GetEngineServices().loadGameManagerAssets = [](const char*, const char*) { return QorvaStr(assetsError); };
    ASSERT_TRUE(InitializeEngine());
    EXPECT_TRUE(PlayerInitEngineGraphics());
    EXPECT_EQ(trace, (std::vector<std::string>{"list12", "list0"}));

    trace.clear();
    assetsError = "The file is damaged";
    OutputCapture out;
    EXPECT_FALSE(PlayerInitEngineGraphics());
    EXPECT_NE(out.Stop().find("PlayerInitEngineGraphics: The file is damaged\n"), std::string::npos);
    EXPECT_TRUE(trace.empty()) << "graphics were up already, and the failed load runs no list";
    assetsError = "";
    CleanupEngine();
}

// With "data.qorva3d" in the data folder, "globalgamemanagers" is found and read through the
// engine's file system from the archive, even when only the archive holds it, and in place of a
// loose file of that name.
TEST_F(EngineStages, GlobalManagersComeFromTheDataArchive)
{
    static std::string gRead;
    for (bool looseToo : {false, true})
    {
        SCOPED_TRACE(looseToo ? "loose copy shadowed" : "archive only");
        TearDown();
        SetUp();
        GetEngineServices().loadGlobalGameManagers = [](const char* fileName) {
            File file;
            gRead.clear();
            if (file.Open(fileName, kFilePermissionRead))
            {
                gRead.resize(file.GetFileLength());
                gRead.resize(file.ReadAt(0, gRead.data(), gRead.size()));
            }
            return QorvaStr();
        };
        const std::string archived(5000, 'A');
        ArchiveStorageCreator creator;
        ASSERT_TRUE(creator.Begin((m_Data / "data.qorva3d").c_str(), false));
        ASSERT_TRUE(creator.BeginChunkedBlocks(kCompressionLz4, 1, 1024));
        ASSERT_TRUE(creator.AddData(archived.data(), archived.size()));
        ASSERT_TRUE(creator.AddNode("globalgamemanagers", kNodeSerializedFile, 0, archived.size()));
        uint32_t crc = 0;
        ASSERT_TRUE(creator.Finish(&crc));
        if (looseToo)
            std::ofstream(m_Data / "globalgamemanagers") << "loose";

        OutputCapture out;
        EXPECT_TRUE(PlayerInitEngineNoGraphics(m_Data.c_str()));
        const std::string printed = out.Stop();
        EXPECT_EQ(printed.find("Player data archive"), std::string::npos) << printed;
        EXPECT_EQ(gRead, archived);
        EXPECT_EQ(gManagersLoaded, 1);
    }
}

// After a scene load: the integrated-scene callbacks, a full managed collection, the renderer
// bounds, the physics manager's settings, the delayed calls of mode 16, the quality level again.
TEST_F(EngineStages, PostSceneLoadCleanupRunsItsStepsInOrder)
{
    static std::vector<std::string> trace;
    trace.clear();
    GlobalCallbacks::Get().sceneIntegratedCallbacks.Register([] { trace.push_back("list8"); });
    EngineServices& s = GetEngineServices();
    s.collectManagedGarbage = [] { trace.push_back("collect"); };
    s.delayedCallManagerUpdate = [](int mode) { trace.push_back("delayed" + std::to_string(mode)); };
    s.updateRendererBounds = [] { trace.push_back("bounds"); };
    s.awakePhysicsManager = [] { trace.push_back("physics"); };
    s.applyCurrentQualityLevel = [] { trace.push_back("quality"); };
    PostSceneLoadCleanup();
    GlobalCallbacks::Get().sceneIntegratedCallbacks.Clear();
    const std::vector<std::string> expected = {"list8", "collect", "bounds", "physics", "delayed16", "quality"};
    EXPECT_EQ(trace, expected);
}

// Every service the player calls is now a real subsystem: the list of stubs is empty, and the
// material end of frame (its last entry) destroys the material blocks a render job released last.
TEST_F(EngineStages, NoStubIsLeftAndTheMaterialEndOfFrameDestroysBlocksJobsReleased)
{
    EXPECT_EQ(0, kPlayerServiceStubCount);
    EXPECT_STREQ("", GetPlayerServiceStubName(0));
    EXPECT_STREQ("", GetPlayerServiceStubName(-1));

    SharedMaterialData* block = SharedMaterialData::Create();
    std::thread job([block] { block->Release(); });
    job.join();
    ASSERT_EQ(1, GetPendingMaterialCleanupCount());
    OutputCapture out;
    GetEngineServices().materialEndOfFrame();
    EXPECT_EQ(0, GetPendingMaterialCleanupCount());
    EXPECT_EQ("", out.Stop());
    EXPECT_EQ(0, CountUsedPlayerServiceStubs());
}

// The frame's renderer, texture, quality and input entries call their subsystems by default: with
// nothing loaded (no renderer scene, no quality settings, no input manager) they do nothing, use no
// stub and say nothing but the input manager's one warning.
TEST_F(EngineStages, BuiltSubsystemsEntriesAreDirectCallsThatNeedNothingLoaded)
{
    ResetPlayerServiceStubs();
    OutputCapture out;
    EngineServices& s = GetEngineServices();
    s.updateRendererBounds();
    s.updateSkinnedMeshes();
    s.clearIntermediateRenderers();
    s.reapplyQualitySettings();
    s.releaseUnusedTempBuffers(0);
    s.inputManagerProcess();
    s.inputManagerEndOfFrame();
    EXPECT_FALSE(s.inputManagerTextFieldFocus());
    EXPECT_FALSE(s.remoteInputAvailable());
    const std::string printed = out.Stop();
    EXPECT_EQ(0, CountUsedPlayerServiceStubs());
    EXPECT_EQ(printed.find("is not built into this player yet"), std::string::npos) << printed;
    EXPECT_EQ(0u, GetTempBufferPool().GetInUseCount() + GetTempBufferPool().GetFreeCount());
}
}  // namespace
