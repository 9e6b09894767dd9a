// The demo game run as a user runs it: the real player executable on the demo's data folder, in
// batch mode, its log checked line by line.

#include "WindowsPlayer/ManagedStackCapture.h"
#include "WindowsPlayer/Tests/PlayerProcess.h"
#include "DemoBindingsCheckExpectations.h"
#include "Foundation/Tests/TestRegex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const fs::path kDemoFolder = QORVA_DEMO_FOLDER;

// A copy of the demo in a scratch folder, so that a test may damage its files.
struct DemoCopy
{
    fs::path root;
    fs::path exe;
    fs::path data;

    explicit DemoCopy(const char* name)
    {
        root = fs::path(testing::TempDir()) / ("qorva_demo_" + std::string(name) + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::copy(kDemoFolder, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        exe = root / "Demo";
        data = root / "Demo_Data";
    }
    ~DemoCopy()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// Starts the player without a display; its log file is read with its output.
void Start(PlayerRun& run, const fs::path& exe, const fs::path& outputDir, const std::vector<std::string>& args)
{
    run.outputPath = outputDir / "output.txt";
    run.logPath = exe.parent_path() / (exe.filename().string() + "_Data") / "output_log.txt";
    run.pid = SpawnPlayer(exe, run.outputPath, outputDir, args);
}

// Each text must appear after the previous one; returns the first that does not.
std::string FirstMissingInOrder(const std::string& log, const std::vector<std::string>& texts)
{
    size_t at = 0;
    for (const std::string& text : texts)
    {
        size_t found = log.find(text, at);
        if (found == std::string::npos)
            return text;
        at = found + text.size();
    }
    return "";
}
}  // namespace

TEST(DemoGame, RunsItsSceneAndScriptsAndQuitsCleanly)
{
    DemoCopy demo("road");
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "5"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    const std::vector<std::string> road = {
        "Mono path[0] = '" + (demo.data / "Managed").string() + "'",
        "Initialize engine version: ",
        // The path resolved against the file system's current directory, the data folder.
        "Loading " + (demo.data / "Managed" / "Assembly-CSharp.dll").string() + " into Qorva Child Domain",
        "DemoMover: Awake",
        "DemoMover: Start at (0.0, 1.0, 0.0), quitting after 5 frames",
        "DemoMover: resource DemoGreeting 'Hello from a project resource', built-in resource GUISkin",
        "DemoMover: Update 1 at (0.5, 1.0, 0.0)",
        "DemoMover: Update 2 at (1.0, 1.0, 0.0)",
        "DemoMover: Update 5 at (2.5, 1.0, 0.0)",
        "DemoMover: quitting after 5 frames",
    };
    EXPECT_EQ("", FirstMissingInOrder(log, road)) << log;
    EXPECT_EQ(std::string::npos, log.find("DemoMover: Update 6")) << log;
    // Every manager the demo writes is a class of this player: none is skipped. The graphics
    // settings are read from the game's managers (the default sprite material and the shaders the
    // game always includes) and said once when the device is up.
    EXPECT_EQ(std::string::npos, log.find("Skipping ")) << log;
    const std::string graphics = "GraphicsSettings: 4 always-included shaders, 0 preloaded shader collections, default sprite material set";
    const size_t graphicsAt = log.find(graphics);
    EXPECT_NE(std::string::npos, graphicsAt) << log;
    EXPECT_EQ(std::string::npos, log.find(graphics, graphicsAt + 1)) << log;
    EXPECT_EQ(std::string::npos, log.find("the game has no GraphicsSettings")) << log;
    // The quality levels are read from the game's managers, and the shell reads them there.
    EXPECT_EQ(std::string::npos, log.find("Skipping QualitySettings")) << log;
    EXPECT_EQ(std::string::npos, log.find("This player has no quality settings")) << log;
    // The input manager is read from the game's managers.
    EXPECT_EQ(std::string::npos, log.find("Skipping InputManager")) << log;
    EXPECT_EQ(std::string::npos, log.find("No InputManager was loaded")) << log;
    // The built-in error and clear shaders load from the built-in resources through the Shader
    // class, are parsed at graphics start-up and run on the device the batch run gets (the GL core
    // device on Mesa, or the null device): their programs are created and nothing falls back; the
    // shader registry is read from the managers.
    EXPECT_EQ(std::string::npos, log.find("could not be loaded from the resource file")) << log;
    EXPECT_NE(std::string::npos, log.find("Shaders: internal error shader 'Hidden/InternalErrorShader' ready (1 "
                                          "sub-shaders, programs created); clear shader Hidden/Internal-Clear "
                                          "(programs created)"))
        << log;
    EXPECT_EQ(std::string::npos, log.find("Unsupported")) << log;
    EXPECT_EQ(std::string::npos, log.find("Skipping ScriptMapper")) << log;
    // Every block the run frees goes back to the allocator that made it.
    EXPECT_EQ(std::string::npos, log.find("Releasing a pointer that no allocator owns")) << log;
}

// The player echoes its command line, one argument per line, before anything else of the run (the
// log file opens once the player settings exist, so the echo is on the standard output); in batch
// mode the GL core device runs behind a device client on the main thread. A game that makes no web
// request never loads libcurl, and one that offers no web-socket host never loads libwebsockets;
// SDL2 is opened by the player, not needed by it, and the decoders of clips and movies the game
// does not play are never opened: the dynamic loader's own record of the files it opened says so.
TEST(DemoGame, BatchLogEchoesTheCommandLineAndRunsTheDeviceClientOnTheMainThread)
{
    DemoCopy demo("batchlog");
    PlayerRun run;
    run.outputPath = demo.root / "output.txt";
    run.logPath = demo.data / "output_log.txt";
    const fs::path loaderRecord = demo.root / "loader";
    run.pid = SpawnPlayer(demo.exe, run.outputPath, demo.root, {"-batchmode", "-no-dialogs", "-frames", "2"},
                          {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + loaderRecord.string()});
    ASSERT_EQ(0, run.Wait(60)) << run.Output();
    const std::string log = run.Output();
    const std::string echo = demo.exe.string() + "\n-batchmode\n-no-dialogs\n-frames\n2\n";
    EXPECT_NE(std::string::npos, log.find(echo)) << log;
    EXPECT_NE(std::string::npos, log.find("GfxDevice: creating device client; threaded=0\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("threaded=1")) << log;
    std::string loaded;
    for (const fs::directory_entry& entry : fs::directory_iterator(demo.root))
        if (entry.path().filename().string().rfind("loader.", 0) == 0)
        {
            std::ifstream in(entry.path());
            loaded.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    EXPECT_NE(std::string::npos, loaded.find("file=libQorvaPlayer.so")) << loaded;
    EXPECT_EQ(std::string::npos, loaded.find("file=libcurl")) << loaded;
    EXPECT_EQ(std::string::npos, loaded.find("file=libwebsockets")) << loaded;
    // The audio starts on SDL2's devices, which the player opens itself rather than linking them.
    EXPECT_NE(std::string::npos, loaded.find("file=libSDL2-2.0.so.0 [0];  dynamically loaded by ")) << loaded;
    EXPECT_EQ(std::string::npos, loaded.find("file=libSDL2-2.0.so.0 [0];  needed by ")) << loaded;
    // No clip of the first frames is a tracker module or an Ogg Vorbis file: their decoders stay unopened.
    EXPECT_EQ(std::string::npos, loaded.find("file=libopenmpt")) << loaded;
    EXPECT_EQ(std::string::npos, loaded.find("file=libvorbisfile")) << loaded;
    // Nor does it play a movie: libtheora (and the libcairo it brings) stay unopened.
    EXPECT_EQ(std::string::npos, loaded.find("file=libtheora")) << loaded;
    EXPECT_EQ(std::string::npos, loaded.find("file=libcairo")) << loaded;
}

// The scene's camera loads with it, joins the render manager, and the end-of-frame step reaches the
// manager every frame (in batch mode it keeps the cameras without drawing).
TEST(DemoGame, SceneCameraJoinsTheRenderManager)
{
    DemoCopy demo("camera");
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "3"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    const size_t at = log.find("Render manager: 1 on-screen and 1 off-screen cameras");
    EXPECT_NE(std::string::npos, at) << log;
    EXPECT_EQ(std::string::npos, log.find("Render manager:", at + 1)) << log;
    EXPECT_EQ(std::string::npos, log.find("This player has no render manager")) << log;
    EXPECT_EQ(std::string::npos, log.find("Could not produce")) << log;
    // Nothing draws in batch mode, so no script hears OnRenderObject.
    EXPECT_EQ(std::string::npos, log.find("DemoVisibility: OnRenderObject")) << log;
}

// The scene's texture (in its shared-assets file) loads with the scene and is uploaded to the
// device the player runs; it is not readable, so the player keeps no CPU copy of its pixels. Its
// pixels lie in the resource file beside the shared assets (after 48 bytes of another resource)
// and reach the device through the asynchronous upload.
TEST(DemoGame, SceneTextureLoadsAndReachesTheDevice)
{
    DemoCopy demo("texture");
    ASSERT_EQ(48u + 1364u, fs::file_size(demo.data / "sharedassets0.assets.resS"));
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "3"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    EXPECT_NE(std::string::npos, log.find("Textures: first upload 'DemoChecker' 16x16 format 4, 5 mips, to the device texture "))
        << log;
    EXPECT_EQ(std::string::npos, log.find("corrupt image data")) << log;
    EXPECT_EQ(std::string::npos, log.find("No texture data available to upload")) << log;
    EXPECT_EQ(std::string::npos, log.find("Could not produce")) << log;
    EXPECT_EQ(std::string::npos, log.find("async texture load")) << log;
}

// Without its resource file the texture cannot be read: the player says so once, the texture stays
// without device data, and the game runs on and quits normally.
TEST(DemoGame, MissingTextureResourceFileIsReportedAndTheGameRuns)
{
    DemoCopy demo("noresource");
    ASSERT_TRUE(fs::remove(demo.data / "sharedassets0.assets.resS"));
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "3"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    const std::string line = "async texture load: failed to load DemoChecker from " +
                             (demo.data / "sharedassets0.assets.resS").string() + "\n";
    const size_t at = log.find(line);
    EXPECT_NE(std::string::npos, at) << log;
    EXPECT_EQ(at, log.rfind(line)) << log;
    EXPECT_NE(std::string::npos, log.find("DemoMover: quitting after 3 frames")) << log;
}

// The scene's material (in its shared-assets file) loads as a Material: it finds its shader by
// reference, takes its saved values and keywords, and graphics start-up made the default material.
TEST(DemoGame, SceneMaterialLoadsAndBuildsWithItsShader)
{
    DemoCopy demo("material");
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "2"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    EXPECT_NE(std::string::npos, log.find("Materials: default material '")) << log;
    const size_t at = log.find("Materials: loaded 'DemoMaterial' built with shader 'Standard'");
    ASSERT_NE(std::string::npos, at) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(std::string::npos, line.find("queue 2000, keywords '_EMISSION'")) << line;
    EXPECT_EQ(std::string::npos, log.find("Materials: loaded 'DemoMaterial'", at + 1)) << "said once";
    EXPECT_EQ(std::string::npos, log.find("Skipping Material")) << log;
    EXPECT_EQ(std::string::npos, log.find("Could not produce")) << log;
    EXPECT_EQ(std::string::npos, log.find("Skipping Shader")) << log;
}

// A scene whose stored hierarchy is broken (two transforms naming each other as father, and a
// child whose own father is missing from the file) loads: the broken links are dropped with one
// error naming the file, and the rest of the scene runs as usual.
TEST(DemoGame, SceneWithABrokenHierarchyIsRepairedAndRuns)
{
    DemoCopy demo("brokenhierarchy");
    const std::string command = std::string(QORVA_DEMOGAME_TOOL) + " '" + demo.data.string() + "' --broken-hierarchy";
    ASSERT_EQ(0, std::system(command.c_str()));
    PlayerRun run;
    KillOnExit guard{run};
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "5"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    const size_t first = log.find("The transform hierarchy in \"");
    ASSERT_NE(std::string::npos, first) << log;
    const std::string line = log.substr(first, log.find('\n', first) - first);
    EXPECT_NE(std::string::npos, line.find("level0\" is broken")) << line;
    EXPECT_EQ(std::string::npos, log.find("The transform hierarchy in", first + 1)) << log;  // one line only
    EXPECT_NE(std::string::npos, log.find("the broken links of 3 transforms were dropped", first)) << log;
    const std::vector<std::string> road = {
        "DemoMover: Awake",
        "DemoMover: Start at (0.0, 1.0, 0.0), quitting after 5 frames",
        "DemoMover: Update 5 at (2.5, 1.0, 0.0)",
        "DemoMover: quitting after 5 frames",
    };
    EXPECT_EQ("", FirstMissingInOrder(log, road)) << log;
}

// A scene with cameras and renderers whose game object or transform did not survive the read (no
// transform, a transform entry naming nothing or naming the camera, no game object) loads: each
// such object is dropped before anything awakes, with a line naming it, and the rest of the scene
// runs and draws as usual.
TEST(DemoGame, SceneObjectsWithoutAGameObjectOrTransformAreDroppedAndTheRestRuns)
{
    DemoCopy demo("brokenobjects");
    const std::string command = std::string(QORVA_DEMOGAME_TOOL) + " '" + demo.data.string() + "' --broken-objects";
    ASSERT_EQ(0, std::system(command.c_str()));
    PlayerRun run;
    KillOnExit guard{run};
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "5"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    const std::vector<std::string> dropped = {
        "The game object \"Camera Without Transform\" in \"level0\" has no transform: it was dropped with its components: Camera.",
        "The game object \"Renderer Without Transform\" in \"level0\" has no transform: it was dropped with its components: MeshFilter, MeshRenderer.",
        "The game object \"Renderer With A Missing Transform\" in \"level0\" has no transform: it was dropped with its components: MeshFilter, MeshRenderer.",
        "The game object \"Camera Listed As Transform\" in \"level0\" has no transform: it was dropped with its components: Camera.",
        "A Transform component in \"level0\" belongs to no game object: it was dropped.",
        "A Camera component in \"level0\" belongs to no game object: it was dropped.",
        "A MeshRenderer component in \"level0\" belongs to no game object: it was dropped.",
    };
    // Each once: the player's log file repeats its output, so count in the log file alone.
    std::ifstream logFile(run.logPath);
    const std::string fileLog((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    for (const std::string& line : dropped)
    {
        const size_t at = fileLog.find(line);
        EXPECT_NE(std::string::npos, at) << line << "\n" << log;
        EXPECT_EQ(std::string::npos, fileLog.find(line, at + 1)) << line;
    }
    EXPECT_EQ("", FirstMissingInOrder(log, {"DemoMover: Awake", "DemoMover: Start at (0.0, 1.0, 0.0), quitting after 5 frames",
                                            "DemoMover: Update 5 at (2.5, 1.0, 0.0)", "DemoMover: quitting after 5 frames"}))
        << log;
    EXPECT_EQ(std::string::npos, log.find("Crash")) << log;
}

// The scene file gives the settings component its serialized field values: every one arrives.
TEST(DemoGame, SceneFileSetsTheSerializedFieldsOfItsScripts)
{
    DemoCopy demo("fields");
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "2"});
    EXPECT_EQ(0, run.Wait(60)) << run.Output();
    const std::string log = run.Output();
    const std::string expected =
        "DemoSettings: greeting='Welcome to the Qorva demo' lives=3 speed=2.5 showHud=True spawnPoint=(1.0, 2.0, -4.0) "
        "mode=Frantic levels=4,8,15,16 tags=calm,blue credits=Qorva Samples/2026 precision=0.125";
    const size_t at = log.find(expected);
    EXPECT_NE(std::string::npos, at) << log;
    EXPECT_EQ(std::string::npos, log.find(expected, at + 1)) << log;
    // The same values as the engine's JSON serializer writes them from the script.
    const std::string json =
        "DemoSettings JSON: {\"greeting\":\"Welcome to the Qorva demo\",\"lives\":3,\"speed\":2.5,\"showHud\":true,"
        "\"spawnPoint\":{\"x\":1.0,\"y\":2.0,\"z\":-4.0},\"mode\":2,\"levels\":[4,8,15,16],\"tags\":[\"calm\",\"blue\"],"
        "\"credits\":{\"author\":\"Qorva Samples\",\"year\":2026},\"precision\":0.125}";
    EXPECT_NE(std::string::npos, log.find(json)) << log;
    EXPECT_EQ(std::string::npos, log.find("corrupted")) << log;
    EXPECT_EQ(std::string::npos, log.find("different serialization layout")) << log;
}

// Without "globalgamemanagers" the folder is no data folder at all; with the archive's name as its
// marker it is one, and the missing managers end the start-up. Both quit with status 1.
TEST(DemoGame, WithoutGlobalGameManagersItQuitsWithStatusOne)
{
    struct Case
    {
        const char* name;
        bool archiveMarker;
        const char* message;
    };
    const Case cases[] = {
        {"nomanagers", false, "There should be 'Demo_Data'\r\nfolder next to the executable"},
        {"archivemarker", true, "No GlobalGameManagers file was found, quitting player!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DemoCopy demo(c.name);
        fs::remove(demo.data / "globalgamemanagers");
        if (c.archiveMarker)
            std::ofstream(demo.data / "data.qorva3d");
        PlayerRun run;
        Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs"});
        EXPECT_EQ(1, run.Wait(30)) << run.Output();
        EXPECT_NE(std::string::npos, run.Output().find(c.message)) << run.Output();
    }
}

// A damaged scene file is reported in the log; the player keeps running (no crash, no script) and
// still quits cleanly when asked to close.
TEST(DemoGame, DamagedSceneFileIsReportedWithoutACrash)
{
    struct Case
    {
        const char* name;
        void (*damage)(const fs::path& level0);
    };
    const Case cases[] = {
        {"truncated", [](const fs::path& level0) { fs::resize_file(level0, fs::file_size(level0) / 2); }},
        {"random", [](const fs::path& level0) {
             const auto size = fs::file_size(level0);
             std::mt19937 random(1234);
             std::ofstream out(level0, std::ios::binary | std::ios::trunc);
             for (uintmax_t i = 0; i < size; ++i)
                 out.put(static_cast<char>(random() & 0xFF));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DemoCopy demo(c.name);
        c.damage(demo.data / "level0");
        PlayerRun run;
        KillOnExit guard{run};
        Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "5"});
        ASSERT_TRUE(run.WaitForOutput("level0", 30)) << run.Output();
        // It must keep running frames without the scene's script, until the frame limit ends it.
        EXPECT_EQ(0, run.Wait(30)) << run.Output();
        const std::string log = run.Output();
        EXPECT_NE(std::string::npos, log.find("DemoFrameClock: quitting after 5 frames")) << log;
        EXPECT_EQ(std::string::npos, log.find("DemoMover: Awake")) << log;
        EXPECT_NE(std::string::npos, log.find("Initialize engine version: ")) << log;
    }
}

// Without "-frames" a batch run ends by itself after a second and at least 2000 frames. Thousands of frames
// of script calls make the managed heap collect many times while the player's own threads sit
// attached to the domain; the run must still reach its quit.
TEST(DemoGame, BatchRunWithoutAFrameLimitQuitsByItself)
{
    DemoCopy demo("timed");
    PlayerRun run;
    KillOnExit guard{run};
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs"});
    EXPECT_EQ(0, run.Wait(180)) << run.Output().substr(0, 4000);
    const std::string log = run.Output();
    EXPECT_EQ("", FirstMissingInOrder(log, {"DemoMover: Update 10 at", "DemoMover: Update 1000 at",
                                            "DemoMover: quitting after"}))
        << log.substr(0, 4000);
}

namespace
{
// Packs the copy's data folder into "data.qorva3d" with blocks of both LZMA and LZ4 (the packer
// writes the archive format on its own); the loose serialized files go unless kept.
void PackDataArchive(const DemoCopy& demo, bool keepLoose)
{
    std::string command = std::string("python3 '") + QORVA_DEMO_PACKER + "' '" + demo.data.string() + "'";
    if (keepLoose)
        command += " --keep-loose";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    ASSERT_TRUE(fs::is_regular_file(demo.data / "data.qorva3d"));
}
}  // namespace

// The demo shipped as one data archive: the serialized files come from "data.qorva3d" (their loose
// copies are gone), while "Managed", "Mono" and "lib" stay loose. It starts, runs its scripts with
// the scene's field values and quits with status 0.
TEST(DemoGame, RunsFromThePlayerDataArchive)
{
    DemoCopy demo("archive");
    PackDataArchive(demo, false);
    for (const char* packed : {"globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets",
                               "resources.assets"})
        ASSERT_FALSE(fs::exists(demo.data / packed)) << packed;
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "3"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    EXPECT_EQ("", FirstMissingInOrder(log, {"Initialize engine version: ", "DemoMover: Awake",
                                            "DemoSettings: greeting='Welcome to the Qorva demo' lives=3",
                                            "DemoMover: Update 3 at (1.5, 1.0, 0.0)", "DemoMover: quitting after 3 frames"}))
        << log;
    // The project resource comes from the archive's "resources.assets", the scene texture's pixels
    // from the archive's resource file, read by the asynchronous read thread.
    EXPECT_NE(std::string::npos, log.find("DemoMover: resource DemoGreeting 'Hello from a project resource'")) << log;
    // The demo's clip, its rotation keys stored packed: an eighth of a turn about y at 0.5 s
    // (sin 22.5° = 0.3827) within the packing's steps.
    EXPECT_EQ("", FirstMissingInOrder(log, {"Animation: first clip 'DemoClip' loaded, legacy, compressed rotations, 1 rotation "
                                            "curves (3 keys), 1 position curves, 1 events, range 0.000 to 1.000 s at 30 fps",
                                            "Animation: clip 'DemoClip' rotation key 1 at 0.50 s is (-0.0020, 0.382", "DemoMover: resource clip DemoClip"}))
        << log;
    // The demo's avatar, built by the AvatarBuilder at tool time, read back by the player.
    EXPECT_EQ("", FirstMissingInOrder(log, {"Animation: first avatar 'DemoAvatar' loaded, generic, 3 nodes, 3 paths, root motion "
                                            "'Body/Pelvis' at local (0.00, 0.50, 0.00)", "DemoMover: resource avatar DemoAvatar valid True human False"}))
        << log;
    EXPECT_FALSE(fs::exists(demo.data / "sharedassets0.assets.resS"));
    EXPECT_NE(std::string::npos, log.find("Textures: first upload 'DemoChecker' 16x16 format 4, 5 mips")) << log;
    EXPECT_EQ(std::string::npos, log.find("async texture load")) << log;
    EXPECT_EQ(std::string::npos, log.find("Failed to install Player data archive")) << log;
    EXPECT_EQ(std::string::npos, log.find("corrupted")) << log;
}

// With the archive mounted, a loose file of the same name is shadowed: the damaged loose copies of
// the managers and the scene are never read.
TEST(DemoGame, ArchiveCopiesShadowLooseFiles)
{
    DemoCopy demo("shadow");
    PackDataArchive(demo, true);
    for (const char* loose : {"globalgamemanagers", "level0"})
    {
        std::ofstream out(demo.data / loose, std::ios::binary | std::ios::trunc);
        out << "not a serialized file";
    }
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "2"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    EXPECT_EQ("", FirstMissingInOrder(log, {"DemoMover: Awake", "DemoMover: quitting after 2 frames"})) << log;
    EXPECT_EQ(std::string::npos, log.find("corrupted")) << log;
}

// An archive that cannot be mounted is reported; start-up goes on with the loose files.
TEST(DemoGame, BrokenDataArchiveFallsBackToLooseFiles)
{
    DemoCopy demo("brokenarchive");
    {
        std::ofstream out(demo.data / "data.qorva3d", std::ios::binary);
        out << "QorvaFS";
    }
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "2"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    EXPECT_NE(std::string::npos, log.find("Failed to install Player data archive: " + (demo.data / "data.qorva3d").string() + "!"))
        << log;
    EXPECT_NE(std::string::npos, log.find("DemoMover: quitting after 2 frames")) << log;
}

// The player's messages reach the scripts: pause and focus when the first scene starts, quit when
// the game quits. A script that cancels the quit keeps the player running (it asks again each
// frame); the third request goes ahead.
TEST(DemoGame, ScriptsReceiveApplicationMessagesAndMayCancelTheQuit)
{
    DemoCopy demo("quit");
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "3", "-cancel-quits", "2"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    EXPECT_EQ("", FirstMissingInOrder(log, {"DemoMover: Awake", "DemoMover: OnApplicationPause False",
                                            "DemoMover: OnApplicationFocus ", "DemoMover: Update 3 at",
                                            "DemoMover: OnApplicationQuit cancelled at frame 3", "DemoMover: Update 4 at",
                                            "DemoMover: OnApplicationQuit cancelled at frame 4", "DemoMover: Update 5 at",
                                            "DemoMover: OnApplicationQuit at frame 5"}))
        << log;
    EXPECT_EQ(std::string::npos, log.find("DemoMover: Update 6")) << log;
}

// The system's requests to end (SIGTERM, SIGINT, SIGHUP) quit the game as its window's close does:
// the scripts hear OnApplicationQuit and the player exits 0.
TEST(DemoGame, TerminationSignalsQuitTheGameAsUsual)
{
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int signal : signals)
    {
        SCOPED_TRACE(strsignal(signal));
        DemoCopy demo("signalquit");
        PlayerRun run;
        KillOnExit guard{run};
        Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "100000000"});
        ASSERT_TRUE(run.WaitForOutput("DemoMover: Update 3 at", 60)) << run.Output();
        kill(run.pid, signal);
        EXPECT_EQ(run.Wait(60), 0) << run.Output();
        const std::string log = run.Output();
        EXPECT_NE(log.find("DemoMover: OnApplicationQuit at frame "), std::string::npos) << log;
        EXPECT_EQ(log.find("did not answer the termination request"), std::string::npos) << log;
    }
}

// A script caught in an endless loop never lets the main loop take the request: the player still
// ends of each signal, after logging that the main thread did not answer, its stack (the script's
// method, then the player loop that called it) and the method it is stuck in, and without running
// the quit (the scripts are not called again).
TEST(DemoGame, AScriptInAnEndlessLoopStillEndsOnATerminationSignal)
{
    struct Case
    {
        int signal;
        const char* name;
    };
    const Case cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DemoCopy demo("scripthang");
        PlayerRun run;
        KillOnExit guard{run};
        Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "100000000", "-hang-at-frame", "3"});
        ASSERT_TRUE(run.WaitForOutput("DemoMover: hanging in Update at frame 3", 60)) << run.Output();
        kill(run.pid, c.signal);
        // Generous: the bound is the player's own (a few seconds), this only keeps a broken run short.
        EXPECT_EQ(run.Wait(30), 128 + c.signal) << run.Output();
        const std::string log = run.Output();
        EXPECT_EQ("", FirstMissingInOrder(log, {"DemoMover: hanging in Update at frame 3",
                                                std::string("The main thread did not answer the termination request (") + c.name +
                                                    ") within 2 seconds; its stack:",
                                                "\n========== OUTPUTING STACK TRACE ==================\n\n",
                                                " (Mono JIT Code) DemoMover:HangForEver ()\n",
                                                " (Mono JIT Code) DemoMover:Update ()\n",
                                                "] PlayerLoop(bool) \n",
                                                "] PlayerWinMain \n",
                                                "\n========== END OF STACKTRACE ===========\n\n",
                                                "The main thread is stuck in DemoMover:HangForEver () (Mono JIT Code); "
                                                "ending the player without quitting\n"}))
            << log;
        EXPECT_EQ(log.find("DemoMover: OnApplicationQuit"), std::string::npos) << log;
        EXPECT_EQ(log.find("DemoMover: the hang ended"), std::string::npos) << log;
        // The runtime was asked about the stack only on the main thread, which it knows.
        EXPECT_EQ(log.find("prematurely finalized"), std::string::npos) << log;
        // The preference the stuck script set without saving was written as the player ended.
        std::ifstream prefs(demo.root / "qorva" / "HKEY_CURRENT_USER.reg");
        const std::string text((std::istreambuf_iterator<char>(prefs)), std::istreambuf_iterator<char>());
        const size_t name = text.find("\"hang frame_h");
        ASSERT_NE(name, std::string::npos) << text;
        EXPECT_EQ(text.substr(text.find('=', name), 15), "=dword:00000003") << text;
    }
}

// A script held in a runtime call that does not return (its Update calls a method that sleeps for a
// minute, directly, through the engine's SendMessage, or under a deep recursion) is named in the
// watchdog's report: the
// stack goes from the sleep's native wait through the managed frames (the sleep, the script's
// methods, and through SendMessage the engine's native frames between two runs of managed frames)
// down to the player loop and the player's entry, and the line names the script's method that
// sleeps. The main thread names its own frames: the runtime is never asked from the watchdog's
// thread, which it does not know (it would say so in the log).
TEST(DemoGame, AScriptAsleepInARuntimeCallIsNamedWhenTheGameDoesNotEnd)
{
    const std::string kTrace = "\n========== OUTPUTING STACK TRACE ==================\n\n";
    const std::string kTraceEnd = "\n========== END OF STACKTRACE ===========\n\n";
    const std::string kSleep = " (Mono JIT Code) System.Threading.Thread:Sleep (int)\n";
    const std::string kSleeper = " (Mono JIT Code) DemoMover:SleepForAMinute ()\n";
    const std::string kRecursion = " (Mono JIT Code) DemoMover:SleepAfter (int)\n";
    const std::string kUpdate = " (Mono JIT Code) DemoMover:Update ()\n";
    // The report holds this many managed frames; the innermost three are the sleep's wrapper, the
    // sleep and the method that sleeps.
    const int kCapturedRecursion = ManagedStackCapture::kMaxFrames - 3;
    const std::string kLeftOut =
        "(the managed frames past the first " + std::to_string(ManagedStackCapture::kMaxFrames) + " are left out)\n";
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> frames; // in order, from the innermost
        int recursion;                   // the frames of the method that calls itself
    };
    const Case cases[] = {
        {"called directly", {}, {kSleep, kSleeper, kUpdate, "] PlayerLoop(bool) \n", "] PlayerWinMain \n"}, 0},
        {"through SendMessage",
         {"-sleep-by-message"},
         {kSleep, kSleeper, " mono_runtime_invoke\n", "] SendMessageToScripts(GameObject&, char const*, MonoObject*) \n",
          " (Mono JIT Code) QorvaEngine.Component:SendMessage (string)\n", kUpdate, " mono_runtime_invoke\n",
          "] PlayerLoop(bool) \n", "] PlayerWinMain \n"},
         0},
        // Deep stacks: all the frames; more than the report holds: those it holds, the note, and
        // the native frames below still.
        {"under 100 calls", {"-sleep-depth", "100"}, {kSleep, kSleeper, kRecursion, kUpdate, "] PlayerLoop(bool) \n"}, 100},
        {"under 300 calls",
         {"-sleep-depth", "300"},
         {kSleep, kSleeper, kRecursion, kLeftOut, "] PlayerLoop(bool) \n", "] PlayerWinMain \n"},
         kCapturedRecursion},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DemoCopy demo("scriptsleep");
        std::vector<std::string> args = {"-batchmode", "-no-dialogs", "-frames", "100000000", "-sleep-at-frame", "3"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        PlayerRun run;
        KillOnExit guard{run};
        Start(run, demo.exe, demo.root, args);
        ASSERT_TRUE(run.WaitForOutput("DemoMover: sleeping in Update at frame 3", 60)) << run.Output();
        kill(run.pid, SIGTERM);
        // Generous: the bound is the player's own (a few seconds), this only keeps a broken run short.
        EXPECT_EQ(run.Wait(30), 128 + SIGTERM) << run.Output();
        const std::string log = run.Output();
        const size_t begin = log.find(kTrace, log.find("The main thread did not answer the termination request (SIGTERM) within 2 seconds; its stack:"));
        ASSERT_NE(begin, std::string::npos) << log;
        const size_t end = log.find(kTraceEnd, begin);
        ASSERT_NE(end, std::string::npos) << log;
        const std::string trace = log.substr(begin, end - begin);
        // The innermost frames are the wait in native code, above the first managed one.
        EXPECT_LT(trace.find("(libc.so.6)"), trace.find("(Mono JIT Code)")) << trace;
        EXPECT_EQ("", FirstMissingInOrder(trace, c.frames)) << trace;
        // The recursion's frames, all of them between the method that sleeps and the next frame.
        int recursion = 0;
        for (size_t at = trace.find(kRecursion); at != std::string::npos; at = trace.find(kRecursion, at + 1))
        {
            ++recursion;
            EXPECT_LT(trace.find(kSleeper), at);
        }
        EXPECT_EQ(recursion, c.recursion) << trace;
        EXPECT_EQ(trace.find(kLeftOut) != std::string::npos, c.recursion == kCapturedRecursion) << trace;
        EXPECT_EQ(trace.find("<Missing stacktrace information>"), std::string::npos) << trace;
        EXPECT_NE(log.find("The main thread is stuck in DemoMover:SleepForAMinute () (Mono JIT Code); "
                           "ending the player without quitting\n",
                           end),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("prematurely finalized"), std::string::npos) << log;
        EXPECT_EQ(log.find("DemoMover: the sleep ended"), std::string::npos) << log;
        EXPECT_EQ(log.find("DemoMover: OnApplicationQuit"), std::string::npos) << log;
    }
}

// The methods the game marks to run on load run once each around the first scene's awake; a scene
// added from a coroutine that yields the load resumes it only once the load is done (the added
// scene's script has woken), with isDone and progress read from C#; the added scene runs no
// marked method again.
TEST(DemoGame, RuntimeInitializeMethodsAndAsyncSceneLoadFromACoroutine)
{
    DemoCopy demo("asyncload");
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "6", "-load-scene-async"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    EXPECT_EQ("", FirstMissingInOrder(log, {"DemoMover: runtime initialize before scene load, instances 0",
                                            "DemoMover: Awake",
                                            "DemoMover: runtime initialize after scene load, instances 1",
                                            "DemoMover: scene load requested, isDone False, progress below 1 True",
                                            "DemoMover: Awake",
                                            "DemoMover: scene load resumed, isDone True, progress 1.0, instances 2"}))
        << log;
    for (const char* once : {"runtime initialize before scene load", "runtime initialize after scene load",
                             "scene load resumed"})
    {
        const size_t at = log.find(once);
        EXPECT_NE(std::string::npos, at) << once;
        EXPECT_EQ(std::string::npos, log.find(once, at + 1)) << once << "\n" << log;
    }
}

// A game plug-in in the data folder's "Plugins", imported by a script under its bare name, is
// found through the engine's plug-in lookup and called.
TEST(DemoGame, ScriptCallsAGamePluginFromThePluginsFolder)
{
    DemoCopy demo("plugin");
    fs::create_directories(demo.data / "Plugins");
    fs::copy_file(QORVA_DEMO_PLUGIN, demo.data / "Plugins" / "libqorvademoplugin.so");
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "3", "-call-plugin"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    // The plug-in got the engine's event queue when it was loaded; the event it queues waits for
    // the player loop, which delivers it to the plug-in's handler in the next frame.
    EXPECT_EQ("", FirstMissingInOrder(log, {"DemoMover: plug-in answered 42",
                                            "DemoMover: plug-in event posted True, delivered now -1",
                                            "DemoMover: plug-in event delivered 7 by frame 1"}))
        << log;
}

// The core bindings as a game script meets them in the real player: its transform, the clock, the
// random generator, the math helpers and the layer names, with their refusals.
TEST(DemoGame, ScriptUsesTheCoreBindings)
{
    DemoCopy demo("bindings");
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "3", "-check-bindings"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    EXPECT_EQ("", FirstMissingInOrder(log, {
        "DemoMover: bindings transform forward 1 0 0 euler 0 90 0 point 0 0 1",
        // The demo's mover has a parent and one child.
        "DemoMover: bindings look at 0 0 1 root has no parent True child of self True child of root True root child of self False "
        "children 1 child's parent is self True sibling 0 hierarchy 3 find True",
        "DemoMover: bindings GetChild(childCount) QorvaException: Transform child out of bounds",
        "DemoMover: bindings lossy scale 2 2 2",
        "DemoMover: bindings random seed 42 repeats True range ",
        " in range True",
        "DemoMover: bindings math 8 8 True 1 0.4653 1 1 0 0",
        "DemoMover: bindings layers [Default] -1",
        // Each primitive has its built-in mesh and the default material, whose shader is "Standard".
        "DemoMover: bindings primitives Sphere:Sphere/Standard Capsule:Capsule/Standard Cylinder:Cylinder/Standard "
        "Cube:Cube/Standard Plane:Plane/Standard Quad:Quad/Standard null",
        "DemoMover: bindings objects [New Game Object] [Made by script] found by name True True True tag Untagged compares True movers 1",
        " active True True self True transform True Mover (DemoMover)",
        "DemoMover: bindings tag refused: QorvaException: Tag: No such tag is not defined.",
        "DemoMover: bindings destroyed at once False",
        "DemoMover: bindings invoke refused: QorvaException: Invoke repeat rate has to be larger than 0.00001F)",
        "DemoMover: bindings prefs 7 h\u00e9llo \U0001F600 True False -3 []",
        "DemoMover: bindings application WindowsPlayer editor False data True streaming True version 1.0.0f1 playing True "
        "reachability ReachableViaLocalAreaNetwork",
        "DemoMover: bindings utilities levels True False hash 00112233445566778899aabbccddeeff colour True 336699FF "
        "heard [Warning DemoMover: probe] reports 0",
        // A resource found by a path in capitals; LoadAll takes "" (everything), not "demo" (no "/" after it).
        "DemoMover: bindings scenes 1 of 1 active [Demo] loaded True index 0 roots True resources 1 0 bytes 29",
        "DemoMover: bindings more curve 1 keys 2 gradient 2 sorting layers 1 device Desktop processors True profiler True "
        "ping 127.0.0.1 gyro 1",
        "Time.timeScale is out of range. Needs to be between 0 and 100.",
        "DemoMover: bindings time scale kept True fixed step 0.0001 frame ",
        // The Standard shader: its base pass, its additive pass and its shadow caster pass.
        "DemoMover: bindings rendering cameras 2 fov 60 shader True passes 3 blue 1 planes 6 ahead visible True behind visible False "
        "buffers 2 then 0 screen True",
        // A recorded global value and clear (12 + 32 bytes), held once by the sun.
        "DemoMover: bindings graphics recorded 44 bytes, sun buffers 1 then 0",
        // The rendering classes: the scene's sun and settings, quality levels, and script-made objects.
        "DemoMover: rendering lights 1 [Directional Light] intensity 1 colour g 0.956 range 10 strength 2 gives 1 ambient Trilight "
        "fog True",
        "DemoMover: rendering quality levels ", " cascades 3 gives 2",
        "DemoMover: rendering texture pixel 255,", " mips 4 mip 3 1 png True locked QorvaException",
        "DemoMover: rendering mesh vertices 4 triangles 2 bounds 1 2 0 normal 0 0 ",
        "DemoMover: rendering render texture 64x32 depth 16 power of two True",
        // A probe at (0, 1, 0) with a 4 x 2 x 4 box; two LOD levels, the first clamped to 1; two quads 3 apart.
        "DemoMover: rendering probe bounds 0 1 0 extent 2 1 2 render again same True volume supported ",
        "DemoMover: rendering LOD levels 2 first 1 [Demo LOD 1] combined vertices 8 bounds 0.5 0.5 1.5",
        "DemoMover: rendering static batch True vertices 8 sub-meshes 2 readable False",
        // Rendering the camera culls the script's group: the sphere ahead becomes visible (one event).
        "DemoMover: rendering culling group ahead True behind False events 1",
        // Off the axis, against the side planes of the camera's field of view and aspect: a sphere
        // wholly outside the right, top or bottom plane is hidden; one whose centre is half a radius
        // outside the right or top plane still crosses it, and one half a radius inside the left
        // plane is in view (a test of the centre alone, of a wrong aspect or of no side planes at all
        // gives another row).
        "DemoMover: rendering culling group sides right out, across, left in, top out, across, bottom out: False True True False True False",
        // A thousand spheres 2 + i / 20 along the axis, odd ones behind, bands at 10 and 40: bands of
        // 161, 600 and 239 spheres; the even ones up to 760 visible (381); every sphere but the
        // 80 hidden ones of band 0 changed (920 events), the visible ones first.
        "DemoMover: rendering culling group of 1000 bands 161 600 239 visible 381 events 920 visible first 381 True",
        "DemoMover: rendering buffers made surfaces True variants True 1 warmed True",
        // A 4 x 4 sprite at 2 pixels a unit with its pivot at the corner; flipped in x by its renderer.
        "DemoMover: rendering sprite [Could not create sprite (0.000000, 0.000000, 5.000000, 4.000000) from a 4x4 texture.] rect 4x4 "
        "bounds 1 1 0 vertices 4 triangles 6 outer 1 min 2 renderer True flipped True world bounds -1 1 0",
        // The scene's lightmap settings (written by the demo builder with no lightmaps, mode 1).
        "DemoMover: rendering lightmaps 0 mode 1 set 1 same True mode now 2 [Invalid value for lightmaps mode]",
        // The game's graphics settings (every step on the built-in shader, no custom shaders).
        "DemoMover: rendering graphics settings modes 11111111 depth normals Disabled custom none False set True cleared True restored True",
        // A lens flare, occlusion area and portal, a probe's sums, and the sphere's reflection probes (none in the scene).
        "DemoMover: rendering flare 2 4 area 2 3 4 portal False sh 0.5 0.25 0.125 probes 0",
        // The invoke made at start runs with the frame's first delayed calls, after the destruction.
        "DemoMover: bindings invoked once, made object gone True",
        "DemoMover: bindings frame 1 deltaTime positive",
        "DemoMover: bindings frame 2 deltaTime positive True time not behind realtime True",
        "DemoMover: bindings frame 3 deltaTime positive True time not behind realtime True"})) << log;
    EXPECT_EQ("", FirstMissingInOrder(log, demobindingscheck::BindingsLines())) << log;
    // The demo's managers hold no physics manager: the player makes one with the default settings,
    // which scripts read, set and restore; queries find nothing where nothing is, and the script's
    // cube and ball where they are.
    EXPECT_EQ("", FirstMissingInOrder(log, {
        "DemoPhysicsCheck: defaults gravity 0 -9.81 0 bounce 2 sleep 0.005 offset 0.01 solver 6 1 triggers True ignored False",
        "The default contact offset must be greater than zero",
        "DemoPhysicsCheck: set gravity 1 2 3 bounce 3 sleep 0.1 offset 0.02 solver 1 255 triggers False ignored True restored True",
        "DemoPhysicsCheck: nothing ray False all 0 nonalloc 0 sphere False capsule 0 box False overlap 0 0 check False zero direction 0",
        "DemoPhysicsCheck: made ray True Physics Check Ball 4.5 all 2 overlap 1 sweep Physics Check Cube 4 sweep all 1",
        "DemoPhysicsCheck: gone ray False"})) << log;
    // A permission beyond the two granted ones: in batch mode nobody can be asked, so the player
    // refuses it at its next frame (making no dialog object) and the waiting coroutine resumes.
    EXPECT_EQ("", FirstMissingInOrder(log, {"DemoMover: authorization asked, done False web cam True",
                                            "User authorization request refused: there is no one to ask.",
                                            "DemoMover: authorization answered, done True granted False",
                                            "DemoMover: authorization dialog scripts 0 done True"})) << log;
    // Every block the run frees (the script's operations, the skinned renderers' buffers) goes back
    // to the allocator that made it.
    EXPECT_EQ(std::string::npos, log.find("Releasing a pointer that no allocator owns")) << log;
}

// A script gives every writable property of the physics components (bodies, colliders, joints, a
// character controller, a wheel, cloth, a constant force, a material) NaN, infinite, huge and
// negative values, out-of-range enums and zero rotations, NaN forces and moves, destroys objects
// that living ones use, and sets a NaN gravity; the world steps 60 times with what is left (one
// fixed step a frame) and the player ends normally.
TEST(DemoGame, PhysicsEdgeValuesNeverEndThePlayer)
{
    DemoCopy demo("physics_edges");
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs", "-frames", "80", "-physics-edges"});
    const int status = run.Wait(60);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    EXPECT_EQ("", FirstMissingInOrder(log, {"DemoPhysicsEdgeProbe: ", " values set, ", "DemoPhysicsEdgeProbe: stepped 60 times, objects gone",
                                            "DemoMover: quitting after 80 frames"}))
        << log;
}

// The demo's files as an independent reader of the format sees them: each script type has its own
// type entry with a script-type hash, and every object's stored type tree describes exactly its
// bytes (the settings component's tree holds the script's fields).
TEST(DemoGame, AnIndependentReaderAgreesWithEveryObjectsSize)
{
    const fs::path data = kDemoFolder / "Demo_Data";
    const fs::path output = fs::path(testing::TempDir()) / ("qorva_demo_reader_" + std::to_string(getpid()) + ".txt");
    std::string command = std::string("python3 '") + QORVA_DEMO_READER + "'";
    for (const char* file : {"level0", "globalgamemanagers", "globalgamemanagers.assets", "sharedassets0.assets",
                             "resources.assets", "Resources/qorva default resources"})
        command += " '" + (data / file).string() + "'";
    command += " > '" + output.string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(output);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(output);
    EXPECT_EQ(0, status) << report;
    EXPECT_EQ(std::string::npos, report.find("MISMATCH")) << report;
    // Two script types in the scene, each with its own entry and a non-zero hash; the settings
    // component's tree is more than the component's own fields.
    const std::string level0 = (data / "level0").string();
    EXPECT_NE(std::string::npos, report.find(level0 + " type 114 script 0 hash ")) << report;
    EXPECT_NE(std::string::npos, report.find(level0 + " type 114 script 1 hash ")) << report;
    EXPECT_EQ(std::string::npos, report.find(" hash 00000000000000000000000000000000")) << report;
    EXPECT_NE(std::string::npos, report.find(level0 + " object 8 class 114 script 1 size 164 tree 164 ok")) << report;
    // The scene's camera: the behaviour part and the camera's fields, 117 bytes.
    EXPECT_NE(std::string::npos, report.find(level0 + " object 12 class 20 script -1 size 117 tree 117 ok")) << report;
    // The sun (the behaviour part and the light's 16 fields) and the scene's render settings.
    EXPECT_NE(std::string::npos, report.find(level0 + " object 23 class 108 script -1 size 136 tree 136 ok")) << report;
    EXPECT_NE(std::string::npos, report.find(level0 + " object 24 class 104 script -1 size 316 tree 316 ok")) << report;
    // Every global manager a built game carries, at local id slot + 1 with the slot's class: player
    // settings, input, tags, audio, script mapper, mono, graphics, time, delayed calls, physics,
    // build, quality, resources, network, master server, navigation areas, 2D physics, ads, cluster
    // input, runtime initialise-on-load, cloud services, analytics, connect.
    const int slotClasses[] = {129, 13, 78, 11, 94, 116, 30, 5, 98, 55, 141, 47, 147, 149, 155, 126, 19, 292, 236, 300, 301, 303, 310};
    const std::string managers = (data / "globalgamemanagers").string();
    for (size_t slot = 0; slot < std::size(slotClasses); ++slot)
    {
        const std::string object = managers + " object " + std::to_string(slot + 1) + " class " + std::to_string(slotClasses[slot]) + " script -1 ";
        EXPECT_NE(std::string::npos, report.find(object)) << object << "\n" << report;
    }
}

namespace
{
// One line of the demo's timer script: "DemoTimer: <event> at <ms> ms, frame <n>, game time <s> s".
struct TimerLine
{
    std::string event;
    double ms = -1.0;
    int frame = -1;
    double gameTime = -1.0;
    size_t position = std::string::npos;
};

TimerLine FindTimerLine(const std::string& log, const std::string& event)
{
    TimerLine line;
    const std::string prefix = "DemoTimer: " + event + " at ";
    line.position = log.find(prefix);
    if (line.position == std::string::npos)
        return line;
    line.event = event;
    std::istringstream rest(log.substr(line.position + prefix.size()));
    std::string ms, frameWord, comma, gameWord, timeWord;
    rest >> line.ms >> ms >> frameWord >> line.frame >> comma >> gameWord >> timeWord >> line.gameTime;
    if (comma != "," || gameWord != "game" || timeWord != "time")
        line.gameTime = -1.0;
    return line;
}

size_t CountOccurrences(const std::string& log, const std::string& text)
{
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}
}  // namespace

// The engine's clock reaches scripts: a coroutine resumes one frame after yielding null and a
// quarter second after a WaitForSeconds, an Invoke fires once half a second after it was
// scheduled, and fixed steps run. Delays are read off the engine's game time, which the script
// prints with each line: the script's real-time stamps are taken wherever in its frame the script
// happens to run, so on a loaded machine they say nothing exact about the engine's delays.
TEST(DemoGame, EngineClockDrivesCoroutinesInvokeAndFixedSteps)
{
    DemoCopy demo("clock");
    PlayerRun run;
    KillOnExit guard{run};
    Start(run, demo.exe, demo.root, {"-batchmode", "-no-dialogs"});
    EXPECT_EQ(0, run.Wait(180)) << run.Output().substr(0, 4000);
    const std::string log = run.Output();

    const TimerLine fixed = FindTimerLine(log, "first FixedUpdate");
    const TimerLine scheduled = FindTimerLine(log, "Invoke(\"Fire\", 0.5) scheduled");
    const TimerLine started = FindTimerLine(log, "coroutine started");
    const TimerLine afterYield = FindTimerLine(log, "coroutine resumed after yield null");
    const TimerLine afterWait = FindTimerLine(log, "coroutine resumed after WaitForSeconds(0.25)");
    const TimerLine fired = FindTimerLine(log, "Invoke fired");
    const TimerLine* order[] = {&fixed, &scheduled, &started, &afterYield, &afterWait, &fired};
    for (size_t i = 0; i < std::size(order); ++i)
    {
        ASSERT_NE(std::string::npos, order[i]->position) << i << "\n" << log.substr(0, 6000);
        if (i > 0)
        {
            EXPECT_LT(order[i - 1]->position, order[i]->position) << order[i]->event;
        }
    }
    for (const TimerLine* line : order)
    {
        EXPECT_GE(line->gameTime, 0.0) << line->event << ": no game time in its line";
    }
    // Game time is printed to 0.1 ms; a wait may end on the first frame whose time reaches its end.
    const double kPrinted = 0.0001;
    EXPECT_EQ(1, started.frame);
    EXPECT_EQ(started.frame + 1, afterYield.frame);
    EXPECT_GT(afterYield.gameTime, started.gameTime);
    EXPECT_GE(afterWait.gameTime - afterYield.gameTime, 0.25 - kPrinted) << log.substr(afterYield.position, 400);
    EXPECT_GT(afterWait.frame, afterYield.frame);
    EXPECT_GE(fired.gameTime - scheduled.gameTime, 0.5 - kPrinted) << log.substr(scheduled.position, 800);
    // The script's own clock runs forward across the waits (it only orders the lines here).
    EXPECT_GT(afterWait.ms, afterYield.ms);
    EXPECT_GT(fired.ms, scheduled.ms);
    EXPECT_EQ(1u, CountOccurrences(log, "DemoTimer: Invoke fired"));
    EXPECT_EQ(std::string::npos, log.find("no time manager")) << log.substr(0, 4000);
    EXPECT_EQ(std::string::npos, log.find("No TimeManager was loaded")) << log.substr(0, 4000);
}

// Scripts that change what the engine walks while it walks it, in the real player rendering without
// a display: OnGUI destroys, disables, enables and adds GUI behaviours in the layout and repaint
// passes and destroys its own behaviour and draws on; a canvas's layout callback and the camera's
// callbacks destroy, disable, enable and add canvases; OnWillRenderObject destroys a mesh renderer
// and a particle renderer the camera sees (immediately: refused; at the frame's end); the mesh of a mesh-mode particle renderer is
// edited and destroyed before the frame renders. The player runs every step and quits cleanly (in the
// address-sanitizer tree, without a report).
TEST(DemoGame, ScriptsChangingWhatTheEngineWalksLeaveItRunning)
{
    DemoCopy demo("lifetime");
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-no-dialogs", "-frames", "600", "-lifetime-probe"});
    const int status = run.Wait(120);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    EXPECT_EQ("", FirstMissingInOrder(log, {"DemoLifetimeProbe: set up"})) << log;
    for (const char* line : {"DemoLifetimeProbe: OnGUI destroyed, disabled, enabled and added GUI behaviours in the layout pass",
                             "DemoLifetimeProbe: OnGUI destroyed a GUI behaviour in the repaint pass",
                             "DemoLifetimeProbe: OnGUI destroyed its own behaviour and drew on",
                             "DemoLifetimeProbe: particle mesh destroyed, meshes left 1",
                             "DemoLifetimeProbe: a layout callback destroyed, disabled, enabled and added canvases",
                             "DemoLifetimeProbe: camera callbacks destroyed, disabled, enabled and added canvases",
                             "DemoLifetimeProbe: OnWillRenderObject destroyed visible renderers",
                             "DemoLifetimeProbe: done, steps 7"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Inside OnWillRenderObject an immediate destruction is refused (the camera holds its visible
    // renderers until it has drawn).
    EXPECT_NE(log.find("Destroying GameObjects immediately is not permitted"), std::string::npos) << log;
    EXPECT_EQ(log.find("DemoMover: quitting after 600 frames"), std::string::npos) << "the probe quits first\n" << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}

// Game time across level loads, with the clock at 30 frames a second and the fixed step at 0.02 s, so
// that the loads come with fixed steps still owed to the old level. A probe that outlives the loads
// and one in each new level log Time.time and Time.timeSinceLevelLoad from Awake, Start, FixedUpdate
// and Update: no reading of a new level is below one of the level before; in the new level's first
// frame the time since the load is 0, every reading but the fixed steps the old level's clock still
// owed is the load's time (those run at their own times, before it), and later the time since the
// load counts from there.
TEST(DemoGame, GameTimeNeverGoesBackAcrossLevelLoads)
{
    DemoCopy demo("time_loads");
    PlayerRun run;
    Start(run, demo.exe, demo.root, {"-no-dialogs", "-frames", "24", "-capture-framerate", "30", "-time-across-loads"});
    const int status = run.Wait(120);
    const std::string log = run.Output();
    ASSERT_EQ(0, status) << log;
    struct Reading
    {
        std::string probe;
        int level, frame;
        std::string stage;
        double time, sinceLoad;
    };
    std::vector<Reading> readings;
    const std::regex line("DemoTimeProbe: (persistent|scene) level (\\d) frame (\\d+) (\\w+) time (\\S+) since load (\\S+)");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        readings.push_back({(*it)[1], std::stoi((*it)[2]), std::stoi((*it)[3]), (*it)[4], std::stod((*it)[5]), std::stod((*it)[6])});
    ASSERT_FALSE(readings.empty()) << log;
    EXPECT_EQ(3u, CountOccurrences(log, "DemoTimeProbe: loading the first scene again")) << log;
    // Per level: the frame and time of its first reading.
    std::vector<std::pair<int, double>> firsts;
    int fixedInFirstFrames = 0, startsInFirstFrames = 0;
    double lastOfLevel = 0, previousLevel = 0;  // the latest reading so far, and the latest before the level's load
    for (size_t i = 0; i < readings.size(); ++i)
    {
        const Reading& r = readings[i];
        SCOPED_TRACE("reading " + std::to_string(i) + ": " + r.probe + " level " + std::to_string(r.level) + " frame " + std::to_string(r.frame) +
                     " " + r.stage);
        if (i > 0)
        {
            EXPECT_GE(r.frame, readings[i - 1].frame);
            EXPECT_GE(r.level, readings[i - 1].level);
        }
        EXPECT_GE(r.sinceLoad, 0.0);
        if (r.level == 0)
        {
            lastOfLevel = std::max(lastOfLevel, r.time);
            continue;
        }
        if (static_cast<int>(firsts.size()) < r.level)
        {
            firsts.push_back({r.frame, r.time});
            previousLevel = lastOfLevel;
        }
        EXPECT_GE(r.time, previousLevel) << "game time went back across the load";
        lastOfLevel = std::max(lastOfLevel, r.time);
        ASSERT_EQ(static_cast<int>(firsts.size()), r.level);
        const auto [firstFrame, loadTime] = firsts.back();
        if (r.frame == firstFrame)
        {
            EXPECT_EQ(0.0, r.sinceLoad) << "the first frame of a new level";
            if (r.stage == "FixedUpdate")
            {
                EXPECT_LE(r.time, loadTime);
            }
            else
            {
                EXPECT_EQ(loadTime, r.time);
            }
            fixedInFirstFrames += r.stage == "FixedUpdate";
            startsInFirstFrames += r.stage == "Start" && r.probe == "scene";
        }
        else
            EXPECT_NEAR(r.sinceLoad, r.time - loadTime, 1e-5) << "the time since the load counts from the load's time";
    }
    EXPECT_EQ(3u, firsts.size());
    EXPECT_GT(fixedInFirstFrames, 0) << "the new levels' first fixed steps run in their first frames";
    EXPECT_EQ(3, startsInFirstFrames) << "each level's own probe starts in its first frame";
    EXPECT_NE(log.find("DemoFrameClock: quitting after 24 frames"), std::string::npos) << log;
}

// Fixed steps keep their beat across level loads: a 0.037 s step with the clock at 50 frames a
// second (frame F at game time 0.02 F), levels of 21 frames. The persistent probe's FixedUpdate
// times are one accumulator from its first step to the end, loads or not: each 0.037 s after the
// one before, each run in the first frame whose game time reaches it, every frame's steps before
// its Update. So the first 20 frames of a level get the steps that fall in their 0.4 s: level k
// starts in frame 21 k + 1, its frames cover (0.42 k, 0.42 k + 0.4], with the steps 0.444 ... 0.814
// (11), 0.851 ... 1.221 (11) and 1.295 ... 1.628 (10); a clock moved to the load would give the
// third level 11 (1.28, 1.317 ... 1.65). The time since the load is never negative.
TEST(DemoGame, FixedStepsKeepTheirBeatAcrossLevelLoads)
{
    DemoCopy demo("fixed_beat");
    PlayerRun run;
    Start(run, demo.exe, demo.root,
          {"-no-dialogs", "-frames", "100", "-capture-framerate", "50", "-time-across-loads", "-time-probe-step", "0.037", "-time-probe-frames", "21"});
    const int status = run.Wait(120);
    const std::string log = run.Output();
    ASSERT_EQ(0, status) << log;
    const float kStep = 0.037f, kFrame = 1.0f / 50.0f;
    struct Reading
    {
        int level, frame;
        std::string stage;
        float time, sinceLoad;
    };
    std::vector<Reading> readings;
    const std::regex line("DemoTimeProbe: persistent level (\\d) frame (\\d+) (\\w+) time (\\S+) since load (\\S+)");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        readings.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), (*it)[3], std::stof((*it)[4]), std::stof((*it)[5])});
    ASSERT_FALSE(readings.empty()) << log;
    EXPECT_EQ(3u, CountOccurrences(log, "DemoTimeProbe: loading the first scene again")) << log;

    // Game time per frame, from the Update readings: whole frames of 0.02 s, added up in double
    // precision as the clock does.
    std::map<int, double> frameTime;
    for (const Reading& r : readings)
        if (r.stage == "Update")
        {
            const long frames = std::lround(double(r.time) / double(kFrame));
            double t = 0;
            for (long i = 0; i < frames; ++i)
                t += double(kFrame);
            ASSERT_EQ(r.time, float(t)) << "frame " << r.frame << ": not a whole number of 0.02 s frames";
            frameTime[r.frame] = t;
        }
    // The accumulator, from the first step the probe saw.
    double next = -1;
    std::map<int, int> stepsInFrame;
    std::vector<std::pair<int, double> > steps;  // (frame, accumulator time)
    int lastFrame = 0;
    for (const Reading& r : readings)
    {
        SCOPED_TRACE("level " + std::to_string(r.level) + " frame " + std::to_string(r.frame) + " " + r.stage);
        EXPECT_GE(r.sinceLoad, 0.0f);
        if (r.stage != "FixedUpdate")
            continue;
        ASSERT_TRUE(frameTime.count(r.frame)) << "a frame without its Update";
        if (next < 0)
            next = r.time;
        EXPECT_EQ(float(next), r.time) << "the step after the one before";
        EXPECT_LE(next, frameTime[r.frame]) << "a step before its time";
        if (frameTime.count(r.frame - 1))
        {
            EXPECT_GT(next, frameTime[r.frame - 1]) << "a step a frame late";
        }
        ++stepsInFrame[r.frame];
        steps.push_back({r.frame, next});
        lastFrame = r.frame;
        next += double(kStep);
    }
    ASSERT_GT(lastFrame, 0);
    // No frame left a step it owed (up to the last one logged).
    for (const auto& [frame, t] : frameTime)
        if (frame < lastFrame)
        {
            double due = -1;
            for (const auto& [stepFrame, at] : steps)
                if (stepFrame > frame)
                {
                    due = at;
                    break;
                }
            if (due >= 0)
            {
                EXPECT_GT(due, t) << "frame " << frame << " kept a step it owed";
            }
        }
    // Per level: its first frame (the one whose Update reads 0 since the load) and its 20 frames'
    // steps, as many as the accumulator puts in their game time.
    std::vector<int> counts;
    for (int level = 1; level <= 3; ++level)
    {
        int first = 0;
        for (const Reading& r : readings)
            if (r.level == level && r.stage == "Update" && r.sinceLoad == 0.0f)
            {
                first = r.frame;
                break;
            }
        ASSERT_GT(first, 0) << "level " << level;
        ASSERT_TRUE(frameTime.count(first - 1) && frameTime.count(first + 19)) << "level " << level;
        int inLevel = 0, expected = 0;
        for (int f = first; f < first + 20; ++f)
            inLevel += stepsInFrame.count(f) ? stepsInFrame[f] : 0;
        // The steps the accumulator has in (time before the level's first frame, its 20th frame].
        for (double step = steps.front().second; step <= frameTime[first + 19]; step += double(kStep))
            expected += step > frameTime[first - 1];
        EXPECT_EQ(expected, inLevel) << "level " << level;
        counts.push_back(inLevel);
    }
    EXPECT_EQ((std::vector<int>{11, 11, 10}), counts);
}
