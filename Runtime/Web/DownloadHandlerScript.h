#pragma once
// The download handler of a managed subclass of QorvaEngine.Networking.DownloadHandler: the job
// thread puts the body into a 64 KiB ring, and the main thread hands it to the managed object's
// "ReceiveData" once per frame (the web request pump), before the frame's scripts run. Completion
// waits on the job thread until the main thread has run "CompleteContent".

#include "Mono/ScriptingAPI.h"
#include "Web/DownloadHandler.h"

#include <atomic>
#include <cstdint>

class DownloadHandlerScript : public DownloadHandler
{
public:
    enum { kRingSize = 65536 };

    DownloadHandlerScript();
    ~DownloadHandlerScript() override;

    void OnBindScriptingObject(MonoObject* object) override;
    void OnUnbindScriptingObject() override;
    size_t OnReceiveData(const void* data, size_t length) override;
    void OnReceiveContentLength(uint64_t length) override;
    void OnCompleteContent() override;
    const uint8_t* GetData() const override { return nullptr; }
    size_t GetExpectedLength() const override { return 0; }
    size_t GetDataLength() const override { return 0; }
    float GetProgress() const override;
    bool HasPendingData() const override;

    // Later deliveries reuse this managed byte array (null: a new array per delivery).
    void SetPreallocatedBuffer(MonoArray* buffer);
    // Main thread, once per frame: true when the handler leaves the pump list.
    bool Pump();
    bool IsStopped() const { return m_Stopped.load(std::memory_order_acquire) != 0; }

    // The handlers the pump delivers for, in binding order (main thread only).
    static size_t GetPumpListSize();
    static void PumpAll();
    // At shutdown, when nothing pumps any more: every listed handler stops (its ring is dropped and a
    // writer waiting for room gives up), and the list is emptied.
    static void StopAll();

private:
    static void RunCompleteContent(void* handler);
    void Stop();

    ScriptingMethodMono m_ReceiveData;
    ScriptingMethodMono m_GetProgress;
    ScriptingMethodMono m_ReceiveContentLength;
    ScriptingMethodMono m_CompleteContent;
    MonoArray* m_Preallocated = nullptr;
    ScriptingGCHandle m_PreallocatedHandle = 0;
    int32_t m_PreallocatedLength = 0;
    uint8_t* m_Ring;
    std::atomic<uint32_t> m_Read{0};
    std::atomic<uint32_t> m_Write{0};
    std::atomic<uint32_t> m_PendingContentLength{0};
    std::atomic<int32_t> m_Completed{0};
    std::atomic<int32_t> m_Stopped{0};
    bool m_InPumpList = false;
};
