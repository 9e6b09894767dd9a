// Choosing and creating the device: command-line options, threading, the fall-back order, the
// per-thread current device and the real device's owner.
#include <gtest/gtest.h>

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "GfxDevice/TextureIdMap.h"
#include "TestDevices.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Keeps an argument vector alive for the command line.
class CommandLineScope
{
public:
    // Installs the options and parses them at once, so an instance must exist before the device is
    // initialized and stay alive while the options are read.
    explicit CommandLineScope(const std::vector<std::string>& options)
    {
        m_Texts.push_back("");
        m_Texts.push_back("Game");
        for (const std::string& o : options)
            m_Texts.push_back(o);
        // The pointers are taken in a second loop, once m_Texts has stopped growing. Taken during
        // the first loop, they could dangle when the vector reallocates and moves its strings.
        for (const std::string& t : m_Texts)
            m_Argv.push_back(t.c_str());
        SetupARGV(static_cast<int>(m_Argv.size()), m_Argv.data());
        // Parsing starts from cleared options, so nothing set by an earlier command line carries
        // over.
        ResetGfxDeviceOptions();
        ParseGfxDeviceOptions();
    }
    ~CommandLineScope()
    {
        // The global command line is detached before the members it points into are destroyed, and
        // the parsed options go back to their defaults for the next case.
        SetupARGV(0, nullptr);
        ResetGfxDeviceOptions();
    }

private:
    std::vector<std::string> m_Texts;
    // Points into the strings of m_Texts, which must not change after construction.
    std::vector<const char*> m_Argv;
};

// One call to the creation function. Equality lets a whole sequence of attempts be compared in one
// check, and the stream operator below makes a mismatch readable.
struct Attempt
{
    GfxDeviceRenderer renderer;
    uint32_t flags;
    bool operator==(const Attempt& o) const { return renderer == o.renderer && flags == o.flags; }
};
std::ostream& operator<<(std::ostream& out, const Attempt& a)
{
    return out << "(" << a.renderer << ", " << a.flags << ")";
}

// A plain creation function has no fixture to reach, so the tests talk to it through these
// globals: gAvailable is its input, gAttempts its output. SetUp empties both.
std::vector<Attempt> gAttempts;
std::vector<GfxDeviceRenderer> gAvailable;

// Creates a device only for the renderers a case makes available, and records every attempt.
GfxDevice* FakeCreate(GfxDeviceRenderer renderer, uint32_t flags)
{
    // Recorded before availability is checked, so failed attempts show up in the sequence too.
    gAttempts.push_back(Attempt{renderer, flags});
    // Whatever the renderer, the result is the same kind of test device. A renderer not in the
    // list gives null, which stands for a device that could not be created.
    for (GfxDeviceRenderer available : gAvailable)
        if (available == renderer)
            return QORVA_NEW(BaseTestDevice, kMemGfxDevice)();
    return nullptr;
}

std::string gFatal;
void CaptureFatal(const char* text)
{
    // Copied so that the text can be compared after initialization returns. An empty string
    // afterwards means that no fatal text was reported.
    gFatal = text;
}

class GfxDeviceSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gAttempts.clear();
        gAvailable.clear();
        gFatal.clear();
        // From here on, selection runs against the fake and needs no graphics hardware or driver.
        SetGfxDeviceCreateFunc(FakeCreate);
    }
    void TearDown() override
    {
        // Cleans up after tests that leave their device in place. Some tests have already
        // destroyed it, so this call must also work with no device left.
        DestroyGfxDevice();
        // Null brings back the built-in creation, which one test below also uses on purpose.
        SetGfxDeviceCreateFunc(nullptr);
    }
    // As a fixture member it is constructed before SetUp and destroyed after TearDown, so it
    // covers the whole life of the device.
    CapsScope m_Caps;
};

// Compared byte for byte, so the carriage returns and the places of the line breaks count.
const char* const kFatalText =
    "Failed to initialize Direct3D.\r\nMake sure you have at least DirectX 9.0c installed, have drivers for your\r\n"
    "graphics card and have not disabled 3D acceleration\r\nin display settings.";
// A game whose build settings list the GL core device.
GfxDeviceEnvironment GLCoreGame()
{
    // Processor count and session kind keep their defaults here, so the threading bits are not
    // fixed by this helper. Tests using it should check single flags, not the whole value.
    GfxDeviceEnvironment environment;
    environment.hasBuildSettings = true;
    environment.graphicsAPIs = {kGfxRendererOpenGLCore};
    return environment;
}
}  // namespace

TEST_F(GfxDeviceSetupTest, OptionsSetRendererLevelThreadingAndReferenceDevice)
{
    struct Case
    {
        std::vector<std::string> options;
        GfxDeviceRenderer renderer;
        GfxDeviceLevelGL level;
        int threading;
        bool reference;
    };
    // Renderer -1 with level 0 means nothing was forced. Of two threading options, these rows keep
    // the first; of two renderer options, the second. A level outlives a change of renderer: after
    // -force-glcore33 and -force-d3d12 the renderer is 18, but level 7 remains. Without a version,
    // -force-glcore gives the same level 13 as -force-glcore45. Case is ignored, but the rest must
    // match exactly: a second dash, a missing dash or an added =1 leaves the option without
    // effect. The reference option sets its own flag and does not force Direct3D 9.
    const Case cases[] = {
        {{}, -1, 0, kGfxForcedNone, false},
        {{"-force-gfx-direct"}, -1, 0, kGfxForcedDirect, false},
        {{"-force-gfx-st", "-force-gfx-mt"}, -1, 0, kGfxForcedSingleThreaded, false},
        {{"-force-gfx-mt"}, -1, 0, kGfxForcedMultiThreaded, false},
        {{"-force-gfx-direct", "-force-gfx-st"}, -1, 0, kGfxForcedDirect, false},
        {{"-force-d3d9"}, 1, 0, kGfxForcedNone, false},
        {{"-force-d3d11"}, 2, 0, kGfxForcedNone, false},
        {{"-FORCE-D3D11"}, 2, 0, kGfxForcedNone, false},
        {{"-force-d3d9", "-force-d3d11"}, 2, 0, kGfxForcedNone, false},
        {{"-force-d3d12"}, 18, 0, kGfxForcedNone, false},
        {{"-force-glcore32"}, 17, 6, kGfxForcedNone, false},
        {{"-force-glcore45"}, 17, 13, kGfxForcedNone, false},
        {{"-force-glcore"}, 17, 13, kGfxForcedNone, false},
        {{"-force-glcore", "-force-glcore41"}, 17, 9, kGfxForcedNone, false},
        {{"-force-gles20"}, 8, 1, kGfxForcedNone, false},
        {{"-force-gles30", "-force-gles31"}, 11, 3, kGfxForcedNone, false},
        {{"-force-gles31aep"}, 11, 4, kGfxForcedNone, false},
        {{"-force-gles"}, 11, 4, kGfxForcedNone, false},
        {{"-force-opengl"}, 17, 13, kGfxForcedNone, false},
        {{"-force-glcore33", "-force-d3d12"}, 18, 7, kGfxForcedNone, false},
        {{"-force-d3d9-ref"}, -1, 0, kGfxForcedNone, true},
        {{"--force-d3d11", "force-d3d9", "-force-d3d11=1"}, -1, 0, kGfxForcedNone, false},
    };
    for (const Case& c : cases)
    {
        // Scoped to one pass of the loop: the destructor resets the options before the next row is
        // parsed.
        CommandLineScope commandLine(c.options);
        const GfxDeviceOptions& o = GetGfxDeviceOptions();
        std::string what;
        for (const std::string& s : c.options)
            what += s + " ";
        EXPECT_EQ(c.renderer, o.forcedRenderer) << what;
        EXPECT_EQ(c.level, o.forcedGLLevel) << what;
        EXPECT_EQ(c.threading, o.forcedThreadingMode) << what;
        EXPECT_EQ(c.reference, o.referenceDevice) << what;
    }
}

TEST_F(GfxDeviceSetupTest, ThreadingFlagsFollowForcedModeProcessorsAndSession)
{
    struct Case
    {
        int mode;
        int processors;
        bool interactive;
        uint32_t flags;
    };
    // With nothing forced, threading needs both more than one processor and an interactive
    // session. Forcing multi-threading overrides both conditions, as the row with one processor
    // and no session shows. Direct mode adds its flag to the result of those conditions instead of
    // replacing it: four processors give both flags, one processor gives only the direct flag.
    const Case cases[] = {
        {kGfxForcedNone, 4, true, kGfxCreateThreaded},
        {kGfxForcedNone, 4, false, 0},
        {kGfxForcedNone, 1, true, 0},
        {kGfxForcedMultiThreaded, 1, false, kGfxCreateThreaded},
        {kGfxForcedSingleThreaded, 8, true, 0},
        {kGfxForcedDirect, 4, true, kGfxCreateDirect | kGfxCreateThreaded},
        {kGfxForcedDirect, 1, true, kGfxCreateDirect},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.flags, GetGfxDeviceThreadingFlags(c.mode, c.processors, c.interactive))
            << c.mode << " " << c.processors << " " << c.interactive;
}

// Direct3D 11 and 9 exist here only as in-memory runtimes that record and do not draw: a game gets
// one when it forces or lists it (with one line saying so), never as a silent fall-back.
TEST_F(GfxDeviceSetupTest, SelectionTriesForcedThenBuildSettingsAndNeverFallsBackToARecordingDevice)
{
    // Short names keep the table readable: threaded, direct and reference device.
    const uint32_t T = kGfxCreateThreaded, D = kGfxCreateDirect, R = kGfxCreateReferenceDevice;
    struct Case
    {
        const char* what;
        std::vector<std::string> options;
        std::vector<GfxDeviceRenderer> buildAPIs;  // empty: no build settings
        int processors;
        bool interactive;
        std::vector<GfxDeviceRenderer> available;
        // The exact calls expected, in order, including those that fail.
        std::vector<Attempt> attempts;
        const char* forcingLog;  // the name logged, or null
        const char* recordingLog;  // the in-memory device named in its one line, or null
    };
    // Attempts end at the first success: with {8, 4, 2} listed and 4 and 2 available, 8 fails, 4
    // succeeds and 2 is not tried. A forced renderer comes before the build settings and is not
    // skipped when they list it too, so a failing 17 is tried twice before 4. Renderers 4 and 18
    // get the direct flag even when no option asks for it, and 18 keeps it when multi-threading is
    // forced. With neither a forced renderer nor build settings, nothing is tried.
    const Case cases[] = {
        {"listed Direct3D 11: threaded, and said to record", {}, {2}, 4, true, {2}, {{2, T}}, nullptr, "Direct3D 11"},
        {"batch mode is not threaded", {}, {17}, 4, false, {17}, {{17, 0}}, nullptr, nullptr},
        {"one processor is not threaded", {}, {17}, 1, true, {17}, {{17, 0}}, nullptr, nullptr},
        {"no build settings: no recording device is chosen for the game", {}, {}, 4, true, {1, 2}, {}, nullptr,
         nullptr},
        {"the listed GL fails: no fall-back to Direct3D 11 or 9", {}, {17}, 4, true, {1, 2}, {{17, T}}, nullptr,
         nullptr},
        {"forced Direct3D 11", {"-force-d3d11"}, {}, 4, true, {2}, {{2, T}}, "Direct3D 11", "Direct3D 11"},
        {"forced Direct3D 12 is always direct", {"-force-d3d12", "-force-gfx-mt"}, {}, 2, true, {18},
         {{18, T | D}}, "Direct3D 12", nullptr},
        {"forced OpenGL core may be wrapped", {"-force-opengl"}, {}, 2, true, {17}, {{17, T}}, "OpenGL Core",
         nullptr},
        {"forced renderer fails: build settings", {"-force-glcore"}, {17, 4}, 2, true, {4},
         {{17, T}, {17, T}, {4, T | D}}, "OpenGL Core", nullptr},
        {"build settings in order; null is direct", {}, {8, 4, 2}, 4, true, {4, 2}, {{8, T}, {4, T | D}}, nullptr,
         nullptr},
        {"listed Direct3D 9 after a failing GL", {}, {17, 1}, 4, true, {1}, {{17, T}, {1, T}}, nullptr,
         "Direct3D 9"},
        {"forced direct threading", {"-force-gfx-direct"}, {17}, 4, true, {17}, {{17, T | D}}, nullptr, nullptr},
        {"single-threaded client", {"-force-gfx-st", "-force-gfx-mt"}, {17}, 8, true, {17}, {{17, 0}}, nullptr,
         nullptr},
        {"reference device flag reaches Direct3D 9", {"-force-d3d9", "-force-d3d9-ref"}, {}, 1, true, {1},
         {{1, R}}, "Direct3D 9", "Direct3D 9"},
        {"nothing available", {}, {4}, 4, true, {}, {{4, T | D}}, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        // SetUp runs once per test, not once per row, so each row has to clear the shared state
        // itself.
        gAttempts.clear();
        gAvailable = c.available;
        gFatal.clear();
        CommandLineScope commandLine(c.options);
        GfxDeviceEnvironment environment;
        // An empty list in the table stands for a game without build settings, not for settings
        // with an empty list.
        environment.hasBuildSettings = !c.buildAPIs.empty();
        environment.graphicsAPIs = c.buildAPIs;
        environment.processorCount = c.processors;
        environment.interactiveSession = c.interactive;
        environment.appendFatalErrorDetails = CaptureFatal;

        // Capturing starts just before initialization and stops right after it, so the log holds
        // only what the selection printed.
        OutputCapture output;
        GfxDevice* device = InitializeGfxDevice(0, environment);
        const std::string log = output.Stop();

        EXPECT_EQ(c.attempts, gAttempts) << c.what;
        // Whether a device is expected follows from the table: one of the expected attempts must
        // name an available renderer. Attempts 17, 17, 4 with 4 available give a device; attempt
        // 17 with only 1 and 2 available gives none.
        bool expectDevice = false;
        for (const Attempt& attempt : c.attempts)
            for (GfxDeviceRenderer available : c.available)
                expectDevice = expectDevice || attempt.renderer == available;
        EXPECT_EQ(expectDevice, device != nullptr) << c.what;
        // On success the returned device is also the published one; on failure both are null.
        EXPECT_EQ(device, GetGfxDevice()) << c.what;
        EXPECT_EQ(device != nullptr, HasGfxDevice()) << c.what;
        // The fatal text must appear exactly when no device was made, so a success after failed
        // attempts reports nothing.
        EXPECT_EQ(device ? std::string() : std::string(kFatalText), gFatal) << c.what;
        const std::string forcing = c.forcingLog ? std::string("Forcing GfxDevice: ") + c.forcingLog + "\n" : "";
        // The forcing line has to be the very first output, hence the comparison with the start of
        // the log.
        EXPECT_EQ(forcing, log.substr(0, forcing.size())) << c.what;
        // With no expected line the prefix check compares two empty strings and passes whatever
        // was printed, so its absence needs a search of its own.
        if (!c.forcingLog)
        {
            EXPECT_EQ(std::string::npos, log.find("Forcing GfxDevice")) << c.what;
        }
        const std::string recording =
            c.recordingLog ? std::string("GfxDevice: ") + c.recordingLog +
                                 " on this machine is an in-memory runtime that records every call and does not draw; "
                                 "the devices that draw here are OpenGL Core (-force-glcore) and Direct3D 12 "
                                 "(-force-d3d12)\n"
                           : std::string();
        // Searched for anywhere in the log, because a forcing line may come before it.
        if (c.recordingLog)
            EXPECT_NE(std::string::npos, log.find(recording)) << c.what << "\n" << log;
        else
            EXPECT_EQ(std::string::npos, log.find("in-memory runtime")) << c.what;
        // Each row must start without a device. In rows where creation failed, this call runs with
        // nothing to destroy.
        DestroyGfxDevice();
        EXPECT_FALSE(HasGfxDevice());
        EXPECT_EQ(nullptr, GetGfxDevice()) << c.what;
    }
}

TEST_F(GfxDeviceSetupTest, JobClientsAreNotPublished)
{
    gAvailable = {17};
    CommandLineScope commandLine({});
    GfxDeviceEnvironment environment = GLCoreGame();
    GfxDevice* client = InitializeGfxDevice(kGfxCreateJobClient, environment);
    ASSERT_NE(nullptr, client);
    // Only this bit is checked, since the threading flags depend on the environment's defaults.
    EXPECT_EQ(kGfxCreateJobClient, gAttempts[0].flags & kGfxCreateJobClient);
    EXPECT_FALSE(HasGfxDevice());
    EXPECT_EQ(nullptr, GetGfxDevice());
    // The client was not published, so the caller owns it and must delete it; the fixture's
    // cleanup works on the published device.
    QORVA_DELETE(client, kMemGfxDevice);
}

TEST_F(GfxDeviceSetupTest, ForceGfxJobsTurnsOnTheGraphicsJobsSetting)
{
    gAvailable = {17};
    CommandLineScope commandLine({"-force-gfx-jobs"});
    bool graphicsJobs = false;
    GfxDeviceEnvironment environment = GLCoreGame();
    // The setting stays the caller's: initialization writes through this pointer, here turning
    // false into true.
    environment.graphicsJobs = &graphicsJobs;
    ASSERT_NE(nullptr, InitializeGfxDevice(0, environment));
    EXPECT_TRUE(graphicsJobs);
}

// The GL core/ES device (8, 11, 17) draws on Mesa; its own tests create it (gfxdevicegles_tests).
TEST_F(GfxDeviceSetupTest, OnThisPlatformOnlyTheNullAndGLDevicesAreCreatedDirectly)
{
    // Takes the fake out, so the calls below reach the built-in creation.
    SetGfxDeviceCreateFunc(nullptr);
    // The legacy OpenGL device (0) exists too; its creation is tested on a real context with the GL devices.
    const GfxDeviceRenderer renderers[] = {1, 2, 3, 5, 16, 18, 21, -1};
    for (GfxDeviceRenderer r : renderers)
        EXPECT_EQ(nullptr, CreateGfxDeviceOfType(r, false)) << r;

    CommandLineScope commandLine({});
    GfxDeviceEnvironment environment;
    environment.hasBuildSettings = true;
    // Renderer 2 cannot be created directly, as the loop above checks, so the selection moves on
    // to 4, the null device.
    environment.graphicsAPIs = {2, 4};
    OutputCapture output;
    GfxDevice* device = InitializeGfxDevice(0, environment);
    // The text is dropped; this test looks at the device and not at the log.
    output.Stop();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxRendererNull, device->GetRenderer());
    // No option asked for direct mode; it comes with the null device.
    EXPECT_EQ(kGfxThreadingModeDirect, GetGfxThreadingMode());
    // The texture id map shares the device's lifetime: it is ready after initialization and gone
    // after destruction.
    EXPECT_TRUE(TextureIdMap::IsInitialized());
    DestroyGfxDevice();
    EXPECT_FALSE(TextureIdMap::IsInitialized());
    EXPECT_EQ(nullptr, GetGraphicsCapabilities().rendererString) << "the capability texts are released";
}

TEST(GfxDeviceNames, RendererNamesAndUnknownIds)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        const char* name;
    };
    // Two kinds of unknown id are told apart: gaps inside the range (5, 7, 9, 10) give an empty
    // name, while ids outside it (-1 and 21) give the unknown text.
    const Case cases[] = {{0, "OpenGL"},       {1, "Direct3D 9"},     {2, "Direct3D 11"}, {3, "PS3"},
                          {4, "Null"},         {5, ""},               {6, "Xbox 360"},    {7, ""},
                          {8, "OpenGL ES 2"},  {9, ""},               {10, ""},           {11, "OpenGL ES 3"},
                          {12, "PS Vita"},     {13, "PS4"},           {14, "Xbox One"},   {15, "PSM"},
                          {16, "Metal"},       {17, "OpenGL Core"},   {18, "Direct3D 12"}, {19, "Nintendo 3DS"},
                          {20, "Wii U"},       {21, "Unknown device type"}, {-1, "Unknown device type"}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, GetGfxDeviceTypeName(c.renderer)) << c.renderer;

    const GfxDeviceRenderer wrappable[] = {1, 2, 6, 8, 11, 12, 13, 14, 16, 17, 20};
    // The sweep takes in one id beyond each end of the range, so ids absent from the list are
    // checked to be refused. Among them are 4 and 18, the two that the selection creates as
    // direct.
    for (GfxDeviceRenderer r = -1; r <= 21; ++r)
    {
        const bool expected = std::find(std::begin(wrappable), std::end(wrappable), r) != std::end(wrappable);
        EXPECT_EQ(expected, CanRendererUseDeviceClient(r)) << r;
    }
}

TEST_F(GfxDeviceSetupTest, DestroyingTheDeviceClearsEveryThreadsSlot)
{
    gAvailable = {17};
    CommandLineScope commandLine({});
    GfxDevice* device = InitializeGfxDevice(0, GLCoreGame());
    ASSERT_NE(nullptr, device);

    // Orders the two threads: 1 means the worker has filled and read its slot, 2 means the main
    // thread has destroyed the device.
    std::atomic<int> step{0};
    GfxDevice* seenBefore = nullptr;
    // Starts as a non-null marker that is not dereferenced, so a null at the end can only come
    // from the worker's second read.
    GfxDevice* seenAfter = reinterpret_cast<GfxDevice*>(1);
    std::thread worker([&] {
        SetGfxDeviceForCurrentThread(device);  // a job thread holding the device in its slot
        seenBefore = GetGfxDevice();
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        seenAfter = GetGfxDevice();
    });
    // Destruction has to happen while the worker is alive with the device in its slot; without
    // this wait the slot might still be empty and the test would prove nothing.
    while (step.load() != 1)
        std::this_thread::yield();
    DestroyGfxDevice();
    step = 2;
    // The two results are plain pointers, so they may be read only after the join.
    worker.join();
    // Compares addresses only; the device no longer exists at this point.
    EXPECT_EQ(device, seenBefore);
    EXPECT_EQ(nullptr, seenAfter) << "a destroyed device is never handed out";
    EXPECT_EQ(nullptr, GetGfxDevice());
    EXPECT_EQ(nullptr, GetThreadOrMainGfxDevice());
}

TEST_F(GfxDeviceSetupTest, RealDeviceAndItsOwnerThread)
{
    EXPECT_EQ(nullptr, GetRealGfxDevice());
    // With no real device stored, ownership is not restricted and any thread counts as the owner.
    EXPECT_TRUE(IsRealGfxDeviceThread());
    gAvailable = {17};
    CommandLineScope commandLine({});
    GfxDevice* main = InitializeGfxDevice(0, GLCoreGame());
    EXPECT_EQ(main, GetRealGfxDevice()) << "without a client the main device is the real one";

    // Each flag starts as the opposite of what is expected, so a worker that failed to write it
    // would be noticed.
    bool otherThreadOwnsBefore = false, otherThreadOwnsAfter = true, otherThreadSeesMain = false;
    std::thread([&] {
        otherThreadOwnsBefore = IsRealGfxDeviceThread();
        // A new thread has an empty slot, so the plain getter gives null while the other one falls
        // back to the main device.
        otherThreadSeesMain = GetThreadOrMainGfxDevice() == main && GetGfxDevice() == nullptr;
    }).join();
    EXPECT_TRUE(otherThreadOwnsBefore) << "no real device stored: every thread may use it";
    EXPECT_TRUE(otherThreadSeesMain);

    GfxDevice* real = QORVA_NEW(BaseTestDevice, kMemGfxDevice)();
    // Storing the device also makes the calling thread its owner, which the next checks confirm
    // from both sides.
    SetRealGfxDevice(real);
    EXPECT_EQ(real, GetRealGfxDevice());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    std::thread([&] { otherThreadOwnsAfter = IsRealGfxDeviceThread(); }).join();
    EXPECT_FALSE(otherThreadOwnsAfter);

    // Ownership moves to whichever thread makes this call. It stays there after that thread has
    // ended, so the main thread is still refused below.
    std::thread([&] { SetRealGfxDeviceThread(); }).join();
    EXPECT_FALSE(IsRealGfxDeviceThread()) << "the worker took ownership";
    // This deletes the stored device, so the test does not delete it itself. The second call finds
    // none and must do nothing.
    DestroyRealGfxDevice();
    DestroyRealGfxDevice();
    // With the real device gone, the getter falls back to the main device and the ownership
    // restriction is lifted, as before it was stored.
    EXPECT_EQ(main, GetRealGfxDevice());
    EXPECT_TRUE(IsRealGfxDeviceThread());
}
