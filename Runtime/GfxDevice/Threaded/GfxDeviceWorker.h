#pragma once

// The owner of the real device. With a threaded client it runs the "QorvaGfxDeviceWorker" thread,
// which reads the client's command stream and replays each command on the real device; without a
// thread it only executes display lists for its client. It also holds the points the client waits
// on (replies, presents, CPU fences), the queue of requests that must run where the real device
// lives, and the statistics the client reads.

#include "Foundation/Containers/AtomicContainers.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/ThreadedStreamBuffer.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GpuProgram.h"

#include <atomic>

class GfxDisplayList;
class GfxDeviceClient;

enum
{
    kGfxWorkerNestingDepth = 4,
    kGfxWorkerSignalPresentDone = 0,
    kGfxWorkerSignalCreated = 1,
    kGfxWorkerSignalFencePassed = 2,
    kGfxWorkerSignalCount = 3
};

// A call that must run on the worker thread: program creation.
struct GfxWorkerRequest
{
    int32_t programType = 0;
    dynamic_array<uint8_t> source;
    CreateGpuProgramOutput* output = nullptr;
    GpuProgram** result = nullptr;
    Semaphore done;
};

class GfxDeviceWorker
{
public:
    GfxDeviceWorker(int depth, ThreadedStreamBuffer* mainStream);
    virtual ~GfxDeviceWorker();
    virtual void ReportUnhandledCommand(int32_t previousCommand, int32_t command, ThreadedStreamBuffer& stream);
    virtual int GetThreadProcessorMask() { return -1; }
    virtual ThreadPriority GetThreadPriority() { return kNormalPriority; }
    virtual void Run();

    // Takes the real device (already made) and, when threaded, starts the thread.
    GfxDevice* Start(GfxDevice* realDevice, bool threaded);

    void RunCommand(ThreadedStreamBuffer& stream);
    // Runs commands from the stream until the worker quits or its current stream changes.
    void RunCommands(ThreadedStreamBuffer& stream);
    void RunDisplayList(GfxDisplayList* list);

    const void* ReadBufferData(uint32_t size, bool byPointer);
    void FreeScratch() { m_Scratch.clear_dealloc(); }

    GfxWorkerRequest* QueueRequest(int programType, const uint8_t* source, uint32_t sourceSize,
                                   CreateGpuProgramOutput* output, GpuProgram** result);
    void ServeRequests();

    void WaitForReply() { m_Reply.WaitForSignal(); }
    void WaitForSignal(int index) { m_Signals[index].WaitForSignal(); }
    // Waits like WaitForSignal; posted window messages have no dispatcher on this platform.
    void WaitForSignalAndPumpMessages(int index) { WaitForSignal(index); }
    void WaitForFence(uint32_t fence);
    // Takes one count of a signal when it was released (diagnostics and tests).
    bool TryTakeSignal(int index) { return m_Signals[index].TryWaitForSignal(); }
    void GetFrameStats(GfxFrameStats& out);

    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    bool IsThreaded() const { return m_Thread != nullptr; }
    uint32_t GetPassedFence() const { return m_PassedFence.load(std::memory_order_acquire); }
    int32_t GetLastPresentedFrame() const { return m_LastPresentedFrame.load(std::memory_order_acquire); }
    bool OwnsDevice() const { return m_OwnsDevice.load(std::memory_order_acquire); }
    int GetDisplayListDepth() const { return m_Depth; }
    bool IsInsideDisplayList() const { return m_Depth > 0; }

    // State used by the command handlers.
    ThreadedStreamBuffer& CurrentStream() { return *m_CurrentStream; }
    void SetCurrentStream(ThreadedStreamBuffer* stream) { m_CurrentStream = stream; }
    ThreadedStreamBuffer* GetMainStream() { return m_MainStream; }
    void ReleaseReply();
    void SignalPresent(bool signal, int32_t frame);
    void PassFence();
    void SetQuit() { m_Quit = true; }
    void SetOwnsDevice(bool owns) { m_OwnsDevice.store(owns, std::memory_order_release); }
    void SynchronizeStats();
    void BeginDisplayList(GfxDisplayList* list);
    void EndDisplayList();

    static int32_t GetPreviousCommand();

private:
    static void* ThreadEntry(void* worker);

    dynamic_array<uint8_t> m_Scratch;
    Semaphore m_Signals[kGfxWorkerSignalCount];
    Semaphore m_Reply;
    Mutex m_StatsLock;
    GfxFrameStats m_Stats;
    GfxDevice* m_RealDevice;
    Thread* m_Thread;
    ThreadedStreamBuffer* m_CurrentStream;
    ThreadedStreamBuffer* m_MainStream;
    int m_Capacity;
    ThreadedStreamBuffer* m_NestedStreams[kGfxWorkerNestingDepth];
    GfxDisplayList* m_DisplayLists[kGfxWorkerNestingDepth];
    int m_Depth;
    ThreadedStreamBuffer* m_StreamBeforeLists;
    std::atomic<uint32_t> m_PassedFence;
    std::atomic<int32_t> m_LastPresentedFrame;
    std::atomic<bool> m_OwnsDevice;
    bool m_Quit;
    AtomicQueue* m_Requests;
};

// Creates a client with its worker and real device for a renderer (direct creation without a
// client when kGfxCreateDirect is given); null when the real device cannot be made.
GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer, uint32_t flags);
// The same with a real device the caller made (tests, tools).
GfxDevice* CreateClientGfxDeviceWithRealDevice(GfxDevice* realDevice, uint32_t flags);

// Job clients for graphics jobs.
GfxDeviceClient* AcquireJobGfxDevice();
void ReleaseJobGfxDevice(GfxDevice* device);
void ReleaseAllJobGfxDevices(GfxDevice* mainDevice);
