#pragma once
// The NScreen bridge: with "-nscreenid <n>" the player renders for another local process. Every
// frame it copies its picture into the shared block "Local\QorvaRemoteGameNScreen<n>" and takes
// the mouse and key input that process wrote there. Everything read from the block comes from
// the other process and is checked before use.

#include "Objects/BaseClasses/Object.h"
#include "WindowsPlayer/NScreen/NScreenSharedMem.h"

class NScreenBridge : public Object
{
    DECLARE_OBJECT_CLASS(NScreenBridge, Object)
public:
    enum : uint32_t { kMutexTimeoutMs = 100 };
    // Block sides a resolution request may ask for; larger or non-positive requests are refused.
    enum : int32_t { kMaxRequestedSide = 16384 };

    NScreenBridge(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~NScreenBridge() override;

    void Open(int bridgeId);
    void Close();
    // One frame's exchange with the other process; nothing while closed or unmapped.
    void ExchangeFrame();

    int GetBridgeId() const { return m_BridgeId; }
    NScreenSharedMem* GetSharedMem() const { return m_SharedMem; }

private:
    // The problems the other process's data can show; each is logged once per bridge.
    enum Problem : uint32_t
    {
        kProblemMutexTimeout = 1,
        kProblemNoMutex = 2,
        kProblemAbandoned = 4,
        kProblemBadSize = 8,
        kProblemPictureTooLarge = 16,
        kProblemBadButton = 32,
        kProblemBadEventCount = 64,
        kProblemBadKeyCode = 128,
    };
    void Report(Problem problem, const QorvaStr& message);
    void ExchangeLocked();

    int m_BridgeId = -1;
    NScreenSharedMem* m_SharedMem = nullptr;
    float m_LastMouseX = 0.0f;
    float m_LastMouseY = 0.0f;
    uint32_t m_ReportedProblems = 0;
};

// The module: RegisterModule_NScreen's four callbacks.
void NScreenRegisterClasses();
void NScreenModuleSetup();
void NScreenModuleCleanup();
// The hook in the player loop's NScreen slot.
void NScreenFrameExchange();
// The bridge the module set up, or null.
NScreenBridge* GetNScreenBridge();
