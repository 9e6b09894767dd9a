/*
 * Shares the player's picture with another process and takes input from it through a named shared
 * memory block guarded by a mutex. A static record hands the module's callbacks to the module
 * manager; setup creates the bridge when the command line has nscreenid and hooks
 * NScreenFrameExchange into the player loop. Each exchange locks the block, changes the resolution
 * or copies the picture, then applies buttons, keys, mouse position and a reset request. The
 * functions outside the class reach the one bridge through gBridge, which is null outside setup
 * and cleanup.
 */
#include "WindowsPlayer/NScreen/NScreenBridge.h"

#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/EngineServices.h"
#include "WindowsPlayer/ScreenManager.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/NumberConversion.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/Modules/ModuleManager.h"
#include "Platform/Windows/SharedMemory.h"

IMPLEMENT_OBJECT_CLASS(NScreenBridge, "NScreenBridge", false, false)

namespace
{
NScreenBridge* gBridge = nullptr;

// The input manager's key codes: 570 of them, the mouse buttons from 323 on (seven of them).
constexpr int kKeyCodeCount = 570;
constexpr int kFirstMouseButton = 323;
constexpr int kMouseButtonCount = 7;

// Quitting releases the block but leaves the object alive; a later exchange returns early because
// the id is -1.
void CloseOnQuit()
{
    if (gBridge != nullptr)
        gBridge->Close();
}

void RegisterClassesCallback(ClassRegistrationContext&)
{
    NScreenRegisterClasses();
}

// The module's record, filled while the player library initialises.
struct NScreenModuleRecord
{
    NScreenModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterClassesCallback;
        callbacks.setup = NScreenModuleSetup;
        callbacks.cleanup = NScreenModuleCleanup;
        SetModuleCallbacks(kModuleNScreen, callbacks);
    }
} gNScreenModuleRecord;
} // namespace

NScreenBridge::~NScreenBridge()
{
    Close();
}

// Closing first releases an earlier block. The other process finds the block by name: id 3 gives
// QorvaRemoteGameNScreen3. Whether the mapping worked is checked at each exchange.
void NScreenBridge::Open(int bridgeId)
{
    Close();
    m_BridgeId = bridgeId;
    const QorvaStr name = Format("QorvaRemoteGameNScreen%d", bridgeId);
    m_SharedMem = QORVA_NEW(NScreenSharedMem, kMemDefault)(name.c_str(), NScreenSharedMem::kPixelCapacity, false);
}

// Can be called repeatedly, as quit, cleanup, Open and the destructor all come here.
void NScreenBridge::Close()
{
    m_BridgeId = -1;
    if (m_SharedMem != nullptr)
    {
        QORVA_DELETE(m_SharedMem, kMemDefault);
        m_SharedMem = nullptr;
    }
}

// Each problem is a bit in the mask and is logged once per bridge; Open and Close leave the mask
// as it is. Without it, a lasting problem would log a warning at every exchange.
void NScreenBridge::Report(Problem problem, const QorvaStr& message)
{
    if ((m_ReportedProblems & problem) != 0)
        return;
    m_ReportedProblems |= problem;
    WarningString(message);
}

void NScreenBridge::ExchangeFrame()
{
    if (m_BridgeId < 0 || m_SharedMem == nullptr || !m_SharedMem->IsMapped())
        return;
    if (GetScreenManagerWin() == nullptr || !GetEngineServices().remoteInputAvailable())
        return;
    // The handle comes from the other process: the platform checks it; a wait that does not end
    // in time skips this frame instead of stalling the player.
    HANDLE mutex = m_SharedMem->ReadMutexHandle();
    const DWORD wait = WaitForSingleObject(mutex, kMutexTimeoutMs);
    if (wait == WAIT_TIMEOUT)
    {
        Report(kProblemMutexTimeout, Format("NScreen: the shared block stayed locked for %u ms; frames are skipped while it is",
                                            static_cast<unsigned>(kMutexTimeoutMs)));
        return;
    }
    // An abandoned wait still gives this thread the mutex, so the exchange goes on and must
    // release it. After a timeout or a failed wait the mutex is not owned and must not be
    // released.
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED)
    {
        Report(kProblemNoMutex, "NScreen: the shared block names no valid mutex; nothing is exchanged");
        return;
    }
    if (wait == WAIT_ABANDONED)
        Report(kProblemAbandoned, "NScreen: the other process ended while holding the shared block's mutex");
    ExchangeLocked();
    ReleaseMutex(mutex);
}

// Runs with the mutex held. It has no early return, so one bad value does not keep the rest of the
// block from being handled.
void NScreenBridge::ExchangeLocked()
{
    ScreenManagerWin& screen = *GetScreenManagerWin();
    EngineServices& input = GetEngineServices();
    NScreenSharedMem& block = *m_SharedMem;
    const int width = screen.GetWidth();
    const int height = screen.GetHeight();

    const int32_t requestedWidth = block.ReadInt(NScreenSharedMem::kRequestedWidth);
    const int32_t requestedHeight = block.ReadInt(NScreenSharedMem::kRequestedHeight);
    // A picture is copied only when the screen already has the requested size. With a screen of
    // 800 x 600 and a request for 1024 x 768, this exchange changes the resolution and a later one
    // copies, once the sizes agree. Input is handled either way.
    if (width != requestedWidth || height != requestedHeight)
    {
        if (requestedWidth > 0 && requestedHeight > 0 && requestedWidth <= kMaxRequestedSide && requestedHeight <= kMaxRequestedSide)
            screen.SetResolutionImmediate(requestedWidth, requestedHeight, false, 0);
        else
            Report(kProblemBadSize, Format("NScreen: requested screen size %d x %d is refused", requestedWidth, requestedHeight));
    }
    else if (width > 0 && height > 0 && PlayerCanReadBackScreen())
    {
        // Four bytes per pixel: 1920 x 1080 needs 8,294,400. The 64-bit product matters because
        // 32768 x 32768 x 4 does not fit 32 bits.
        const int64_t bytes = static_cast<int64_t>(width) * height * 4;
        if (bytes > block.GetPixelCapacity())
            Report(kProblemPictureTooLarge, Format("NScreen: a %d x %d picture does not fit the shared block; it is not copied", width, height));
        else if (PlayerReadbackScreen(0, 0, width, height, block.GetPixels()))
        {
            uint8_t* pixels = block.GetPixels();
            // Sets the fourth byte of each pixel, at indexes 3, 7, 11 and so on.
            for (int64_t i = 3; i < bytes; i += 4)
                pixels[i] = 255;
        }
    }

    const int32_t buttonState = block.ReadInt(NScreenSharedMem::kMouseButtonState);
    // 0 means pressed and 1 released; other values carry no button event. Button 1 pressed sets
    // key 324 as held.
    if (buttonState == 0 || buttonState == 1)
    {
        const int32_t button = block.ReadInt(NScreenSharedMem::kMouseButton);
        if (button >= 0 && button < kMouseButtonCount)
            input.remoteInputSetKey(kFirstMouseButton + button, buttonState == 0);
        else
            Report(kProblemBadButton, Format("NScreen: mouse button %d is ignored", button));
    }

    int32_t count = block.ReadInt(NScreenSharedMem::kKeyEventCount);
    if (count < 0 || count > NScreenSharedMem::kMaxKeyEvents)
    {
        Report(kProblemBadEventCount, Format("NScreen: key event count %d is out of range; at most %d are read", count,
                                             static_cast<int>(NScreenSharedMem::kMaxKeyEvents)));
        // Clamping keeps the reads below within the block's event arrays, whatever count the other
        // process wrote.
        count = count < 0 ? 0 : NScreenSharedMem::kMaxKeyEvents;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        // Kinds and codes are parallel arrays of 4-byte integers addressed by byte offset, so
        // event 2 lies 8 bytes into each.
        const int32_t kind = block.ReadInt(NScreenSharedMem::kKeyKinds + 4 * i);
        if (kind != NScreenSharedMem::kKeyDownEvent && kind != NScreenSharedMem::kKeyUpEvent)
            continue;
        const int32_t key = block.ReadInt(NScreenSharedMem::kKeyCodes + 4 * i);
        if (key < 0 || key >= kKeyCodeCount)
        {
            Report(kProblemBadKeyCode, Format("NScreen: key code %d is ignored", key));
            continue;
        }
        input.remoteInputSetKey(key, kind == NScreenSharedMem::kKeyDownEvent);
    }
    // Cleared while the mutex is still held, so these events are not applied again and none
    // written later is lost.
    block.WriteInt(NScreenSharedMem::kKeyEventCount, 0);

    const float mouseX = static_cast<float>(block.ReadInt(NScreenSharedMem::kMouseX));
    const float mouseY = static_cast<float>(block.ReadInt(NScreenSharedMem::kMouseY));
    // Position, movement since the last exchange, no scrolling.
    input.remoteInputSetMouse(mouseX, mouseY, mouseX - m_LastMouseX, mouseY - m_LastMouseY);
    m_LastMouseX = mouseX;
    m_LastMouseY = mouseY;

    // Comes last so that the reset also covers keys and buttons set earlier in this exchange.
    // State 2 is neither pressed nor released, so the old button is not applied again, and
    // clearing the flag makes the reset happen once per request.
    if (block.ReadInt(NScreenSharedMem::kResetInput) != 0)
    {
        input.remoteInputReset();
        block.WriteInt(NScreenSharedMem::kMouseButtonState, 2);
        block.WriteInt(NScreenSharedMem::kKeyEventCount, 0);
        block.WriteInt(NScreenSharedMem::kResetInput, 0);
    }
    // The input manager keeps no modifier state of its own: modifiers are read from the held keys
    // when events are made, so the keys set above are all there is to update.
}

// The lookup makes repeated calls harmless: a class already known is not registered again.
void NScreenRegisterClasses()
{
    if (Object::ClassIDToRTTI(kClassIDNScreenBridge) == nullptr)
        NScreenBridge::RegisterClassA();
}

void NScreenModuleSetup()
{
    if (!HasARGV("nscreenid") || gBridge != nullptr)
        return;
    const int bridgeId = StringToInt(GetFirstValueForARGV("nscreenid"));
    gBridge = NewObject<NScreenBridge>(kMemBaseObject);
    if (gBridge == nullptr)
        return;
    gBridge->SetHideFlags(61);
    gBridge->Reset();
    gBridge->AwakeFromLoad(static_cast<AwakeFromLoadMode>(4));
    gBridge->Open(bridgeId);
    // Hooked up after Open, so the player loop first meets a bridge that has its id and block.
    gPlayerLoopCallbacks.nScreen = NScreenFrameExchange;
    CallbackArray& quit = GlobalCallbacks::Get().quitCallbacks;
    // Cleanup leaves this callback registered, so a second setup must not add it twice.
    if (!quit.IsRegistered(CloseOnQuit))
        quit.Register(CloseOnQuit);
}

// The loop and quit callbacks stay installed; setting gBridge to null turns them into no-ops.
void NScreenModuleCleanup()
{
    if (gBridge == nullptr)
        return;
    gBridge->Close();
    DestroySingleObject(gBridge);
    gBridge = nullptr;
}

void NScreenFrameExchange()
{
    if (gBridge != nullptr)
        gBridge->ExchangeFrame();
}

// Null before setup has created the bridge, without nscreenid and after cleanup, so callers must
// check.
NScreenBridge* GetNScreenBridge()
{
    return gBridge;
}
