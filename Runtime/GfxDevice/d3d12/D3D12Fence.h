#pragma once
// A fence of the Direct3D 12 device with its event: the value handed out last for signalling, signals
// on a queue, and waits that poll first and arm the event only when the value is not reached yet.
// A wait that times out (3 s, or 60 s on a software adapter) means the device is lost: the line
// "D3D12Fence::Wait(%llu) error: got %llu. Possible device removal.\n" is logged and the process stops.
//
// Every value signalled on a queue also registers a completion mark with the fence. vkd3d's fence
// thread can deliver the completions of two values of one fence out of order when both finish between
// its checks, and the later delivery then sets the fence back to the older value: the newer one is
// never seen again and a wait for it would time out. The marks keep the highest value that vkd3d has
// reported, and the completed value is never less than it. (A queue completes its signals in order,
// so a value once reported stays reached.)

#include "Platform/Direct3D12/D3D12.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class D3D12Fence
{
public:
    // Creates the fence at the initial value (also the stored value) and its event. IsValid says
    // whether both exist; the result of creation is kept for the caller's failure line.
    explicit D3D12Fence(uint64_t initialValue);
    ~D3D12Fence();
    D3D12Fence(const D3D12Fence&) = delete;
    D3D12Fence& operator=(const D3D12Fence&) = delete;

    bool IsValid() const { return m_Fence != nullptr && m_Event != nullptr; }
    int32_t GetCreationResult() const { return m_CreationResult; }
    d3d12::ID3D12Fence* GetFence() const { return m_Fence; }

    // Asks the queue to signal the value (registering its completion mark first); the stored value is
    // unchanged.
    void Signal(uint64_t value, d3d12::ID3D12CommandQueue* queue);
    // Increments the stored value and returns it.
    uint64_t NextValue() { return ++m_Value; }
    uint64_t GetValue() const { return m_Value; }
    // The fence's completed value, or the highest value a completion mark saw if that is more.
    uint64_t GetCompletedValue() const;
    // Returns the completed value once it is at least the awaited one (see above for the time-out).
    uint64_t Wait(uint64_t value);
    // How often a wait had to arm the event.
    int GetEventWaitCount() const { return m_EventWaits; }
    // How often the fence's own value was found below what a mark had seen.
    uint32_t GetLateCompletionCount() const { return m_LateCompletions.load(std::memory_order_relaxed); }

private:
    struct CompletionMark
    {
        D3D12Fence* owner = nullptr;
        uint64_t value = 0;
        void* event = nullptr;
    };
    static void OnMarkSignalled(void* context);
    CompletionMark* TakeMark();

    d3d12::ID3D12Fence* m_Fence = nullptr;
    void* m_Event = nullptr;
    std::atomic<uint64_t> m_Reached{0};
    mutable std::atomic<uint32_t> m_LateCompletions{0};
    // Every mark made (owned here until the fence is gone) and those free for the next signal.
    std::mutex m_MarkLock;
    std::vector<std::unique_ptr<CompletionMark>> m_Marks;
    std::vector<CompletionMark*> m_FreeMarks;
    uint64_t m_Value = 0;
    int32_t m_CreationResult = 0;
    int m_EventWaits = 0;
};

// The time-out of fence waits in milliseconds: 60000 on a software adapter (WARP, or an adapter with
// the software flag such as lavapipe), else 3000.
uint32_t GetD3D12FenceTimeoutMs();
// What a timed-out wait does after its line: by default the process exits with status 1. The device
// installs the player's fatal stop; tests install their own.
typedef void (*D3D12DeviceLostHandler)(const char* message);
void SetD3D12DeviceLostHandler(D3D12DeviceLostHandler handler);
// Replaces the time-out (0 restores the adapter's); tests only.
void SetD3D12FenceTimeoutForTests(uint32_t milliseconds);
