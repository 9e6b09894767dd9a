// Graphics jobs: with graphics jobs on, the core device records render jobs on the job system's worker
// threads, each on a job device (a standalone GfxDeviceD3D12Base) that starts from the core's state and
// records into a command context of its own. The submission thread executes the core's list first,
// then the job lists in job order, and returns the job devices to the idle pool once it has passed
// them. ExecuteAsync returns when every job of the batch has recorded, and only then hands the job
// lists over: the submission thread never waits for a job.
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"

#include <cstring>

namespace
{
// Job arrays of up to this many bytes live on the stack.
constexpr size_t kStackArrayLimit = 2000;

struct RenderJobRecord
{
    GfxAsyncCommandFunc function;
    GfxAsyncCommand* command;
    ThreadSharedObject* userData;
    GfxDeviceD3D12Base* device;
    bool* noContext;   // set when the thread could make no context: the job is left to the caller
};

// Runs on a worker (or the waiting thread): the job device records into a context of this thread's
// own and is the thread's device while the job runs.
void RunRenderJobOnJobDevice(void* data)
{
    RenderJobRecord* record = static_cast<RenderJobRecord*>(data);
    GfxDeviceD3D12Base* device = record->device;
    if (!device->TakeOwnJobContext())
    {
        *record->noContext = true;
        QORVA_DELETE(record, kMemTempJobAlloc);
        return;
    }
    GfxDevice* previous = GetGfxDevice();
    SetGfxDeviceForCurrentThread(device);
    record->function(record->command, record->userData);
    record->command->device = nullptr;
    if (record->command->DropRef())
        QORVA_DELETE(record->command, kMemGfxDevice);
    if (record->userData && record->userData->DropRef())
        QORVA_DELETE(record->userData, kMemGfxDevice);
    SetGfxDeviceForCurrentThread(previous);
    QORVA_DELETE(record, kMemTempJobAlloc);
}

}  // namespace

void ReturnD3D12JobDeviceToCore(void* device)
{
    if (GfxDeviceD3D12* core = GetD3D12CoreDevice())
        core->ReturnJobDeviceToPool(static_cast<GfxDeviceD3D12Base*>(device));
}

// ---------------------------------------------------------------------------------------------
// Job devices

void GfxDeviceD3D12Base::PrepareAsJobDevice(GfxDeviceD3D12& core)
{
    m_IsJobDevice = true;
    GfxDevice::CopyContextDataFrom(core);
    // The whole binding state: requested graphics state, user rectangles, texture slots, programs and
    // their tables; then the parameter blocks copied into this device's own map and the stages'
    // buffers looked up there.
    m_Requested = core.m_Requested;
    m_UserViewport = core.m_UserViewport;
    m_UserScissor = core.m_UserScissor;
    std::memcpy(m_BoundTextures, core.m_BoundTextures, sizeof(m_BoundTextures));
    std::memcpy(m_BoundSamplers, core.m_BoundSamplers, sizeof(m_BoundSamplers));
    m_BindingEpoch = core.m_BindingEpoch;
    m_Binding = core.m_Binding;
    m_ParameterBlocks.CopyFrom(core.m_ParameterBlocks);
    ResolveConstantBuffers();
    ForgetLastLookups();
    m_NullConstantsFrame = ~uint64_t(0);
    m_Frames = core.m_Frames;
    // The context is taken by the thread that runs the job (TakeOwnJobContext).
    m_Context = nullptr;
    m_JobContextOwner = -1;
    // Counted while the core's statistics run, and added to them once the job has recorded.
    m_Stats.ResetCounters();
    m_Stats.running = core.GetFrameStats().running;
}

void GfxDeviceD3D12Base::MoveJobStatsInto(GfxFrameStats& into)
{
    // Every counter of the two blocks is a 32-bit count.
    static_assert(sizeof(GfxStateChangeStats) % 4 == 0 && sizeof(GfxDrawCallStats) % 4 == 0, "32-bit counters");
    auto add = [](void* to, const void* from, size_t bytes) {
        for (size_t i = 0; i < bytes / 4; ++i)
        {
            int32_t a, b;
            std::memcpy(&a, static_cast<const uint8_t*>(to) + 4 * i, 4);
            std::memcpy(&b, static_cast<const uint8_t*>(from) + 4 * i, 4);
            a += b;
            std::memcpy(static_cast<uint8_t*>(to) + 4 * i, &a, 4);
        }
    };
    add(&into.stateChanges, &m_Stats.stateChanges, sizeof(GfxStateChangeStats));
    add(&into.drawCalls, &m_Stats.drawCalls, sizeof(GfxDrawCallStats));
    m_Stats.ResetCounters();
}

bool GfxDeviceD3D12Base::TakeOwnJobContext()
{
    m_JobContextOwner = D3D12DeviceFrames::OwnJobContextSlot();
    m_Context = static_cast<D3D12CommandContext*>(m_Frames->TakeOwnJobContext(m_JobContextOwner));
    return m_Context != nullptr;
}

void GfxDeviceD3D12Base::ReturnFromJob()
{
    m_Context = nullptr;
    m_JobContextOwner = -1;
    m_Frames = nullptr;
    ForgetLastLookups();
}

// ---------------------------------------------------------------------------------------------
// The core device's side

void GfxDeviceD3D12::CopyContextDataFrom(const GfxDevice&)
{
    ErrorString("d3d12: CopyContextDataFrom call is invalid on core device.");
}

GfxDeviceD3D12Base* GfxDeviceD3D12::TakeJobDevice()
{
    if (AtomicNode* node = m_IdleJobDevices->Dequeue())
    {
        GfxDeviceD3D12Base* device = static_cast<GfxDeviceD3D12Base*>(node->GetData(0));
        m_IdleJobNodes->Push(node);
        m_IdleJobDeviceCount.fetch_sub(1, std::memory_order_relaxed);
        return device;
    }
    GfxDeviceD3D12Base* device = QORVA_NEW(GfxDeviceD3D12Base, kMemGfxDevice)();
    std::lock_guard<std::mutex> lock(m_JobDeviceLock);
    m_AllJobDevices.push_back(device);
    return device;
}

void GfxDeviceD3D12::ReturnJobDeviceToPool(GfxDeviceD3D12Base* device)
{
    if (device == nullptr)
        return;
    device->ReturnFromJob();
    AtomicNode* node = m_IdleJobNodes->Pop();
    if (node == nullptr)
        node = CreateAtomicNode();
    node->SetData(0, device);
    m_IdleJobDeviceCount.fetch_add(1, std::memory_order_relaxed);
    m_IdleJobDevices->Enqueue(node);
}

int GfxDeviceD3D12::GetIdleJobDeviceCount()
{
    return m_IdleJobDeviceCount.load(std::memory_order_relaxed);
}

void GfxDeviceD3D12::DestroyJobDevices()
{
    std::lock_guard<std::mutex> lock(m_JobDeviceLock);
    for (GfxDeviceD3D12Base* device : m_AllJobDevices)
        QORVA_DELETE(device, kMemGfxDevice);
    m_AllJobDevices.clear();
    // The queue's nodes and the pool's, then the two containers.
    if (m_IdleJobDevices)
    {
        while (AtomicNode* node = m_IdleJobDevices->Dequeue())
            FreeWithThreadLabel(node);
        DestroyAtomicQueue(m_IdleJobDevices);
        m_IdleJobDevices = nullptr;
    }
    if (m_IdleJobNodes)
    {
        while (AtomicNode* node = m_IdleJobNodes->Pop())
            FreeWithThreadLabel(node);
        m_IdleJobNodes->~AtomicStack();
        FreeWithThreadLabel(m_IdleJobNodes);
        m_IdleJobNodes = nullptr;
    }
    m_IdleJobDeviceCount.store(0, std::memory_order_relaxed);
}

void GfxDeviceD3D12::ExecuteAsync(int count, GfxAsyncCommandFunc function, GfxAsyncCommand** commands, ThreadSharedObject* userData,
                                  GfxJobDependency dependency)
{
    if (!m_GraphicsJobs || !JobSystemExists() || m_Frames == nullptr || count <= 0)
    {
        GfxDevice::ExecuteAsync(count, function, commands, userData, dependency);
        return;
    }
    if (!m_JobsAnnounced)
    {
        printf_console("d3d12: render jobs are recorded on graphics-jobs devices by %u job workers\n", GetJobQueueThreadCount());
        m_JobsAnnounced = true;
    }
    // What the core recorded so far runs before the jobs' lists; the core goes on in a new context.
    m_Frames->SubmitCurrentContext();

    // The job devices and their contexts, on the stack for few jobs.
    const size_t bytes = size_t(count) * 8 + 15;
    m_LastJobArraysAllocated = bytes >= kStackArrayLimit;
    void* stackMemory[2][kStackArrayLimit / 8];
    GfxDeviceD3D12Base** devices = m_LastJobArraysAllocated
                                       ? static_cast<GfxDeviceD3D12Base**>(QORVA_MALLOC(kMemTempAlloc, sizeof(void*) * size_t(count)))
                                       : reinterpret_cast<GfxDeviceD3D12Base**>(stackMemory[0]);
    D3D12CommandList** contexts = m_LastJobArraysAllocated
                                      ? static_cast<D3D12CommandList**>(QORVA_MALLOC(kMemTempAlloc, sizeof(void*) * size_t(count)))
                                      : reinterpret_cast<D3D12CommandList**>(stackMemory[1]);
    dynamic_array<JobFence> fences(size_t(count), JobFence(), kMemTempAlloc);
    // Each job takes a context its own thread recorded before and resets it there: a reset frees the
    // last recording's memory, which the recording thread allocated; freed on another thread while
    // that one records again, every free waits for its allocator (a sleep on its lock about once a
    // draw). The resets of a batch so run side by side, each on the thread that then records.
    dynamic_array<bool> noContext(size_t(count), false, kMemTempAlloc);
    dynamic_array<GfxAsyncCommand*> jobCommands(kMemTempAlloc);
    jobCommands.resize_uninitialized(size_t(count));
    int scheduled = 0;
    {
        JobBatchDispatcher batch(0, JobBatchDispatcher::kKickManually);
        for (int i = 0; i < count; ++i)
        {
            GfxDeviceD3D12Base* device = TakeJobDevice();
            device->InvalidateState();
            device->PrepareAsJobDevice(*this);
            RenderJobRecord* record = QORVA_NEW(RenderJobRecord, kMemTempJobAlloc)();
            *record = RenderJobRecord{function, commands[i], userData, device, &noContext[size_t(scheduled)]};
            jobCommands[size_t(scheduled)] = commands[i];
            if (userData)
                userData->AddRef();
            commands[i]->device = device;
            devices[scheduled] = device;
            // The record and the command belong to the job from here on (but for a job that could
            // make no context).
            batch.ScheduleJobDepends(fences[scheduled], RunRenderJobOnJobDevice, record, dependency);
            ++scheduled;
        }
        batch.KickJobs();
    }
    // The submission thread is not asked to wait for the jobs: this call waits for them and hands their
    // lists over afterwards, and the submission thread's wait (a spin off the main thread) took a
    // processor from the recording jobs.
    D3D12SubmissionThread& submission = m_Frames->GetSubmissionThread();
    // The callers keep what their jobs read on their own stacks and go on with the core device's state
    // as the jobs leave it to them: the jobs record side by side on the workers (this thread helps),
    // and the call returns once all have recorded.
    // Waited for from the last job back: a wait runs its job here when no worker has taken it yet, so
    // this thread takes jobs from the end while the workers take them from the front.
    for (int i = scheduled - 1; i >= 0; --i)
    {
        JobFence done = fences[i];
        SyncFence(done);
    }
    // A job whose thread could make no context runs here, on the core device, as it would have been
    // run when scheduled; the others' lists go over in job order.
    int recorded = 0;
    dynamic_array<int> owners(kMemTempAlloc);
    owners.resize_uninitialized(size_t(scheduled));
    for (int i = 0; i < scheduled; ++i)
    {
        if (noContext[size_t(i)])
        {
            GfxAsyncCommand* command = jobCommands[size_t(i)];
            command->device = nullptr;
            ReturnJobDeviceToPool(devices[i]);
            if (userData)
                userData->DropRef();   // the job's reference; the caller holds its own
            GfxDevice::ExecuteAsync(1, function, &command, userData, dependency);
            continue;
        }
        devices[recorded] = devices[i];
        contexts[recorded] = devices[i]->GetCurrentContext();
        owners[size_t(recorded)] = devices[i]->GetJobContextOwner();
        ++recorded;
    }
    // What the job devices counted is the core's frame's: the same counts as serial recording gives.
    for (int i = 0; i < recorded; ++i)
        devices[i]->MoveJobStatsInto(m_Stats);
    m_Frames->SubmitOwnJobContexts(contexts, owners.data(), static_cast<uint32_t>(recorded));
    for (int i = 0; i < recorded; ++i)
        submission.ReturnJobDevice(devices[i]);
    if (m_LastJobArraysAllocated)
    {
        QORVA_FREE(kMemTempAlloc, devices);
        QORVA_FREE(kMemTempAlloc, contexts);
    }
}
