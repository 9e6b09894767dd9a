#pragma once
// The frame machinery of the Direct3D 12 device: the frame fence (starting at 3) and the ring of three
// frame slots (each starting at 3) that keeps the processor at most two frames ahead of the graphics
// processor, the shared pool of per-frame resources, the pool of command contexts and the one being
// recorded, the upload heap on the copy queue and the submission thread. The device object holds one;
// everything here runs on the thread that records the device's commands.

#include "GfxDevice/d3d12/D3D12CommandList.h"
#include "GfxDevice/d3d12/D3D12Fence.h"
#include "GfxDevice/d3d12/D3D12FencedPool.h"
#include "GfxDevice/d3d12/D3D12FrameResources.h"
#include "GfxDevice/d3d12/D3D12SubmissionThread.h"
#include "GfxDevice/d3d12/D3D12UploadHeap.h"

#include <mutex>

class D3D12DeviceFrames
{
public:
    // threaded: the submission thread runs (false with "force-gfx-direct"). Lists run on the device's
    // direct queue unless another is given.
    explicit D3D12DeviceFrames(bool threaded, void (*present)(void* swapChain) = nullptr, d3d12::ID3D12CommandQueue* directQueue = nullptr);
    ~D3D12DeviceFrames();
    D3D12DeviceFrames(const D3D12DeviceFrames&) = delete;
    D3D12DeviceFrames& operator=(const D3D12DeviceFrames&) = delete;

    // False, with a "d3d12: " line and the code, when a fence, the upload heap or the first command
    // context could not be made; nothing here is used then.
    bool Initialize();
    // What the submission thread hands graphics-jobs devices back to (set before Initialize).
    void SetJobDeviceReturn(void (*returnJobDevice)(void* jobDevice)) { m_ReturnJobDevice = returnJobDevice; }

    D3D12Fence& GetFrameFence() { return m_FrameFence; }
    D3D12UploadHeap& GetUploadHeap() { return *m_UploadHeap; }
    D3D12SubmissionThread& GetSubmissionThread() { return *m_Submission; }
    D3D12FrameResources& GetSharedPool() { return m_SharedPool; }
    D3D12FrameResources& GetCurrentFrame() { return m_Slots[m_CurrentSlot].resources; }
    int GetCurrentSlot() const { return m_CurrentSlot; }
    uint64_t GetSlotFenceValue(int slot) const { return m_Slots[slot].fenceValue; }
    // The command context being recorded (a D3D12CommandContext).
    D3D12CommandList* GetCurrentContext() { return m_CurrentContext; }

    // Upload memory for the current context (per-list allocation).
    D3D12UploadAllocation AllocateUpload(uint32_t size, uint32_t alignment);

    // Hands the current context to the submission thread, tagged with the next frame-fence value, and
    // takes a fresh one.
    void SubmitCurrentContext();
    // Graphics jobs: contexts owned per thread. A job takes one of its own thread's contexts (or a new
    // one; null when none can be made) and resets it there, freeing what that thread allocated for its
    // last recording, so that the resets of a batch run side by side on the threads that record. The
    // job devices' contexts go to the submission thread in one call, in job order, tagged with the
    // next frame-fence value, and return to their threads' pools when it has passed. A thread's pool
    // is used by that thread while jobs run and by the core's thread between batches; `owners` are
    // the takers' OwnJobContextSlot values. Threads past the pools' number share the core's pool
    // under a lock.
    static int OwnJobContextSlot();
    D3D12CommandList* TakeOwnJobContext(int slot);
    void SubmitOwnJobContexts(D3D12CommandList* const* contexts, const int* owners, uint32_t count);

    // The end of a frame: signal the next value after the frame's lists, advance the slot, wait for
    // the frame two back when the graphics processor has not finished it, recycle the new slot.
    // `frameWork` runs between the signal and the wait (the caches' and parameter blocks' end of
    // frame); `beforeWait` sees the value about to be waited for. Returns that value, 0 without a wait.
    uint64_t EndFrame(void (*frameWork)(void* user) = nullptr, void (*beforeWait)(void* user, uint64_t value) = nullptr,
                      void* user = nullptr);

    // Waits for everything recorded so far (before read-backs): submit, signal, wait.
    void WaitForGPU();

private:
    struct Slot
    {
        uint64_t fenceValue = 3;
        D3D12FrameResources resources;
    };
    D3D12CommandList* AcquireContext();

    bool m_Threaded;
    d3d12::ID3D12CommandQueue* m_DirectQueue;
    D3D12Fence m_FrameFence;
    Slot m_Slots[3];
    int m_CurrentSlot = 0;
    D3D12FrameResources m_SharedPool;
    D3D12FencedPool<D3D12CommandList> m_Contexts;
    enum { kJobContextOwners = 64 };
    D3D12FencedPool<D3D12CommandList>* m_OwnedJobContexts[kJobContextOwners] = {};   // made by their threads
    std::mutex m_SharedJobContextLock;
    D3D12CommandList* m_CurrentContext = nullptr;
    D3D12UploadHeap* m_UploadHeap = nullptr;
    D3D12SubmissionThread* m_Submission = nullptr;
    void (*m_Present)(void*) = nullptr;
    void (*m_ReturnJobDevice)(void*) = nullptr;
};

// Copies data into a default-heap resource: through the upload heap on the copy queue when asked for
// and on the main thread (the next graphics submission then waits for the copy on the graphics
// processor), else through the current context's upload memory on the direct queue.
class D3D12BufferUpload
{
public:
    D3D12BufferUpload(D3D12DeviceFrames& frames, d3d12::ID3D12Resource* target, bool allowCopyQueue, uint32_t currentState,
                      uint32_t finalState);

    bool UsesCopyQueue() const { return m_UseCopyQueue; }
    D3D12UploadAllocation Allocate(uint32_t size, uint32_t alignment);
    void CopyBufferRegion(uint64_t destinationOffset, d3d12::ID3D12Resource* source, uint64_t sourceOffset, uint64_t bytes);
    void CopyTextureRegion(const d3d12::D3D12_TEXTURE_COPY_LOCATION& destination, uint32_t x, uint32_t y, uint32_t z,
                           const d3d12::D3D12_TEXTURE_COPY_LOCATION& source, const d3d12::D3D12_BOX* box);
    void Finish();

private:
    d3d12::ID3D12GraphicsCommandList* CopyList();

    D3D12DeviceFrames& m_Frames;
    d3d12::ID3D12Resource* m_Target;
    uint32_t m_FinalState;
    bool m_UseCopyQueue;
};
