#include "WindowsPlayer/NScreen/NScreenBridge.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/EngineServices.h"
#include "WindowsPlayer/ScreenManager.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Platform/Windows/NamedMutex.h"
#include "Platform/Windows/SharedMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
// What the bridge hands the input manager, recorded: held keys, the mouse, resets.
struct RemoteInputRecord
{
    std::bitset<570> keys;
    float x = 0, y = 0, deltaX = 0, deltaY = 0;
    int resets = 0;
};
RemoteInputRecord gRemote;

void InstallRemoteInputRecorder()
{
    gRemote = RemoteInputRecord();
    EngineServices& services = GetEngineServices();
    services.remoteInputAvailable = [] { return true; };
    services.remoteInputSetKey = [](int key, bool down) { gRemote.keys.set(static_cast<size_t>(key), down); };
    services.remoteInputSetMouse = [](float x, float y, float deltaX, float deltaY) {
        gRemote.x = x;
        gRemote.y = y;
        gRemote.deltaX = deltaX;
        gRemote.deltaY = deltaY;
    };
    services.remoteInputReset = [] {
        gRemote.keys.reset();
        ++gRemote.resets;
    };
}

// The peer program: the other process of the bridge, started with its standard output on a pipe.
class Peer
{
public:
    Peer(int id, const char* mode)
    {
        int pipes[2];
        if (pipe(pipes) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipes[0]);
        const std::string idText = std::to_string(id);
        char* argv[] = {const_cast<char*>(NSCREEN_PEER), const_cast<char*>(idText.c_str()), const_cast<char*>(mode), nullptr};
        if (posix_spawn(&m_Pid, NSCREEN_PEER, &actions, nullptr, argv, environ) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipes[1]);
        m_Output = pipes[0];
    }
    ~Peer()
    {
        if (m_Pid > 0 && m_Status < 0)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
        if (m_Output >= 0)
            close(m_Output);
    }
    // True once the peer printed the line (within 10 s).
    bool WaitForLine(const std::string& line)
    {
        for (int i = 0; i < 1000 && m_Text.find(line + "\n") == std::string::npos; ++i)
        {
            pollfd p{m_Output, POLLIN, 0};
            if (poll(&p, 1, 10) > 0)
            {
                char buffer[256];
                const ssize_t n = read(m_Output, buffer, sizeof(buffer));
                if (n <= 0)
                    break;
                m_Text.append(buffer, static_cast<size_t>(n));
            }
        }
        return m_Text.find(line + "\n") != std::string::npos;
    }
    bool HasExited()
    {
        int status = 0;
        if (m_Status < 0 && waitpid(m_Pid, &status, WNOHANG) == m_Pid)
            m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_Status >= 0;
    }
    int ExitStatus() const { return m_Status; }
    bool Started() const { return m_Pid > 0; }

private:
    pid_t m_Pid = -1;
    int m_Output = -1;
    int m_Status = -1;
    std::string m_Text;
};

// A device whose back buffer reads back as red = x, green = y, blue = x ^ y, alpha = 7.
bool HasNScreenDevice() { return true; }
bool ReadbackPattern(int x0, int y0, int width, int height, void* rgba)
{
    uint8_t* out = static_cast<uint8_t*>(rgba);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, out += 4)
        {
            out[0] = static_cast<uint8_t>(x0 + x);
            out[1] = static_cast<uint8_t>(y0 + y);
            out[2] = static_cast<uint8_t>((x0 + x) ^ (y0 + y));
            out[3] = 7;
        }
    return true;
}

int UniqueBridgeId()
{
    static int serial = 0;
    return (getpid() % 100000) * 10 + (++serial % 10);
}

bool Logged(const LogCapture& log, const std::string& text)
{
    for (const std::string& m : log.Messages())
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

class NScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Object::StaticInitialize();
        NScreenRegisterClasses();
        m_SavedDevice = GetPlayerGfxDeviceInterface();
        PlayerGfxDeviceInterface device;
        device.hasGfxDevice = HasNScreenDevice;
        device.readbackScreen = ReadbackPattern;
        device.getRenderer = [] { return static_cast<int>(kPlayerRendererD3D11); };
        device.switchResolution = [](HWND, int, int, int, int, int, bool, bool, int, int, int*) { return true; };
        SetPlayerGfxDeviceInterface(device);
        CreateScreenManager();
        InstallRemoteInputRecorder();
        gPlayerLoopCallbacks.nScreen = nullptr;
    }
    void TearDown() override
    {
        RemoveNamesOfKilledPeers();
        NScreenModuleCleanup();
        gPlayerLoopCallbacks.nScreen = nullptr;
        ResetEngineServices();
        ReleaseScreenManager();
        SetPlayerGfxDeviceInterface(m_SavedDevice);
    }
    // A peer that was killed or died leaves its block's and mutex's names behind.
    void RemoveNamesOfKilledPeers()
    {
        NScreenBridge* bridge = GetNScreenBridge();
        if (bridge == nullptr || bridge->GetSharedMem() == nullptr || !bridge->GetSharedMem()->IsMapped())
            return;
        const uint64_t handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(bridge->GetSharedMem()->ReadMutexHandle()));
        const std::string mutexName = "/qorva-mtx-" + std::to_string((handle >> 32) & 0x3FFFFFFFu) + "-" +
                                      std::to_string(handle & 0xFFFFFFFFu);
        shm_unlink(mutexName.c_str());
        shm_unlink(("/qorva-shm-Local_5cQorvaRemoteGameNScreen" + std::to_string(bridge->GetBridgeId())).c_str());
    }
    void SetUpBridge(int id)
    {
        ArgvScope argv({"player", "-nscreenid", std::to_string(id)});
        NScreenModuleSetup();
    }
    // Runs frames until the peer exits (at most 10 s); the observer sees the input after each.
    template<class F>
    void RunFramesUntilExit(Peer& peer, F observe)
    {
        for (int i = 0; i < 10000 && !peer.HasExited(); ++i)
        {
            gPlayerLoopCallbacks.nScreen();
            observe();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    PlayerGfxDeviceInterface m_SavedDevice;
};
} // namespace

TEST_F(NScreenTest, WithoutTheOptionThereIsNoBridge)
{
    ArgvScope argv({"player", "-screen-width", "640"});
    NScreenModuleSetup();
    EXPECT_EQ(GetNScreenBridge(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.nScreen, nullptr);
}

TEST_F(NScreenTest, PeerExchangesAFrameAndKeysWithThePlayer)
{
    const int id = UniqueBridgeId();
    Peer peer(id, "exchange");
    ASSERT_TRUE(peer.Started());
    ASSERT_TRUE(peer.WaitForLine("READY"));
    SetUpBridge(id);
    NScreenBridge* bridge = GetNScreenBridge();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->GetBridgeId(), id);
    EXPECT_EQ(bridge->GetClassID(), 280);
    EXPECT_EQ(bridge->GetHideFlags(), 61);
    ASSERT_NE(bridge->GetSharedMem(), nullptr);
    ASSERT_TRUE(bridge->GetSharedMem()->IsMapped());
    ASSERT_EQ(gPlayerLoopCallbacks.nScreen, &NScreenFrameExchange);
    const RemoteInputRecord& input = gRemote;

    // First frame: the requested size differs from the screen's, so the player switches and
    // copies no picture yet.
    gPlayerLoopCallbacks.nScreen();
    EXPECT_EQ(GetScreenManagerWin()->GetWidth(), 64);
    EXPECT_EQ(GetScreenManagerWin()->GetHeight(), 32);
    EXPECT_EQ(bridge->GetSharedMem()->GetPixels()[3], 0);
    EXPECT_TRUE(input.keys.test(97));        // kind 4: down
    EXPECT_FALSE(input.keys.test(98));       // kind 5: up
    EXPECT_FALSE(input.keys.test(99));       // kind 3: ignored
    EXPECT_TRUE(input.keys.test(323 + 1));   // second mouse button pressed
    EXPECT_TRUE(input.keys.test(304));     // left shift
    EXPECT_EQ(input.x, 10.0f);
    EXPECT_EQ(input.y, 20.0f);
    EXPECT_EQ(input.deltaX, 10.0f);  // from (0, 0)
    EXPECT_EQ(bridge->GetSharedMem()->ReadInt(NScreenSharedMem::kKeyEventCount), 0);

    // Later frames copy the picture (alpha forced to 255), which the peer checks, then carry out
    // the peer's reset request.
    gPlayerLoopCallbacks.nScreen();
    EXPECT_EQ(input.deltaX, 0.0f);
    RunFramesUntilExit(peer, [] {});
    ASSERT_TRUE(peer.HasExited());
    EXPECT_EQ(peer.ExitStatus(), 0);
    EXPECT_FALSE(input.keys.test(97));
    EXPECT_FALSE(input.keys.test(323 + 1));
    EXPECT_FALSE(input.keys.test(304));
    EXPECT_EQ(input.resets, 1) << "the peer's reset request is carried out once";
}

TEST_F(NScreenTest, OutOfRangeFieldsFromThePeerAreRefusedAndLogged)
{
    const int id = UniqueBridgeId();
    Peer peer(id, "garbage");
    ASSERT_TRUE(peer.WaitForLine("READY"));
    LogCapture log;
    SetUpBridge(id);
    RunFramesUntilExit(peer, [] {});
    ASSERT_TRUE(peer.HasExited());
    EXPECT_EQ(peer.ExitStatus(), 0);  // the event count was still cleared
    EXPECT_EQ(GetScreenManagerWin()->GetWidth(), 0);
    EXPECT_TRUE(Logged(log, "NScreen: requested screen size -1 x 70000 is refused"));
    EXPECT_TRUE(Logged(log, "NScreen: key event count 1000 is out of range; at most 32 are read"));
    EXPECT_TRUE(Logged(log, "NScreen: key code -5 is ignored"));
    EXPECT_TRUE(Logged(log, "NScreen: mouse button 99 is ignored"));
    EXPECT_TRUE(gRemote.keys.none());
    // Each problem is logged once, however many frames show it.
    EXPECT_EQ(std::count_if(log.Messages().begin(), log.Messages().end(),
                            [](const std::string& m) { return m.find("is refused") != std::string::npos; }),
              1);
}

TEST_F(NScreenTest, AMutexHeldTooLongSkipsTheFrame)
{
    const int id = UniqueBridgeId();
    Peer peer(id, "hold");
    ASSERT_TRUE(peer.WaitForLine("READY"));
    LogCapture log;
    SetUpBridge(id);
    NScreenSharedMem& block = *GetNScreenBridge()->GetSharedMem();
    block.WriteInt(NScreenSharedMem::kKeyEventCount, 1);  // the frame must not get this far
    gPlayerLoopCallbacks.nScreen();
    EXPECT_TRUE(Logged(log, "NScreen: the shared block stayed locked for 100 ms; frames are skipped while it is"));
    EXPECT_EQ(block.ReadInt(NScreenSharedMem::kKeyEventCount), 1);
}

TEST_F(NScreenTest, APeerThatDiesHoldingTheMutexDoesNotStallThePlayer)
{
    const int id = UniqueBridgeId();
    Peer peer(id, "die-holding");
    ASSERT_TRUE(peer.WaitForLine("READY"));
    for (int i = 0; i < 1000 && !peer.HasExited(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(peer.HasExited());
    LogCapture log;
    SetUpBridge(id);
    NScreenSharedMem& block = *GetNScreenBridge()->GetSharedMem();
    block.WriteInt(NScreenSharedMem::kRequestedWidth, 32);
    block.WriteInt(NScreenSharedMem::kRequestedHeight, 16);
    gPlayerLoopCallbacks.nScreen();
    EXPECT_TRUE(Logged(log, "NScreen: the other process ended while holding the shared block's mutex"));
    EXPECT_EQ(GetScreenManagerWin()->GetWidth(), 32);  // the frame was exchanged
    gPlayerLoopCallbacks.nScreen();  // and the mutex is usable again
    EXPECT_EQ(block.GetPixels()[32 * 16 * 4 - 1], 255);
}

TEST_F(NScreenTest, ABlockWithoutAValidMutexIsNotExchanged)
{
    const int id = UniqueBridgeId();
    LogCapture log;
    SetUpBridge(id);  // the player made the block; nobody stored a mutex
    NScreenSharedMem& block = *GetNScreenBridge()->GetSharedMem();
    block.WriteInt(NScreenSharedMem::kRequestedWidth, 32);
    block.WriteInt(NScreenSharedMem::kRequestedHeight, 16);
    gPlayerLoopCallbacks.nScreen();
    EXPECT_TRUE(Logged(log, "NScreen: the shared block names no valid mutex; nothing is exchanged"));
    EXPECT_EQ(GetScreenManagerWin()->GetWidth(), 0);
}

TEST_F(NScreenTest, ABlockSmallerThanTheLayoutIsNotMapped)
{
    const int id = UniqueBridgeId();
    const std::string name = "Local\\QorvaRemoteGameNScreen" + std::to_string(id);
    HANDLE small = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    ASSERT_NE(small, nullptr);
    OutputCapture out;
    SetUpBridge(id);
    const std::string text = out.Stop();
    EXPECT_NE(text.find("NScreenSharedMem: Unable to map view of file: "), std::string::npos) << text;
    ASSERT_NE(GetNScreenBridge(), nullptr);
    EXPECT_EQ(GetNScreenBridge()->GetBridgeId(), id);
    EXPECT_FALSE(GetNScreenBridge()->GetSharedMem()->IsMapped());
    gPlayerLoopCallbacks.nScreen();  // nothing to exchange
    CloseHandle(small);
}

TEST_F(NScreenTest, QuitClosesTheBlockAndCleanupDestroysTheBridge)
{
    const int id = UniqueBridgeId();
    SetUpBridge(id);
    NScreenBridge* bridge = GetNScreenBridge();
    ASSERT_NE(bridge, nullptr);
    const int instanceID = bridge->GetInstanceID();
    GlobalCallbacks::Get().quitCallbacks.Invoke();
    EXPECT_EQ(bridge->GetBridgeId(), -1);
    EXPECT_EQ(bridge->GetSharedMem(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.nScreen, &NScreenFrameExchange);  // stays, does nothing
    gPlayerLoopCallbacks.nScreen();
    NScreenModuleCleanup();
    EXPECT_EQ(GetNScreenBridge(), nullptr);
    EXPECT_EQ(Object::IDToPointer(instanceID), nullptr);
}
