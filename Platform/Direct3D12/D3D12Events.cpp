/*
 * Builds the auto-reset event behind the opaque HANDLE that fences signal: a flag under a mutex
 * with a condition variable, or a plain callback. The signalling thread sets the flag and a wait
 * consumes it, so a signal that comes before the wait is kept.
 */
#include "Platform/Direct3D12/D3D12Events.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
struct FenceEvent
{
    std::mutex mutex;
    std::condition_variable signalled;
    // Guarded by mutex. Two signals before a wait collapse into one.
    bool set = false;
    void (*callback)(void* context) = nullptr;
    void* context = nullptr;
};
}  // namespace

HANDLE CreateD3D12FenceEvent()
{
    return new FenceEvent();
}

HANDLE CreateD3D12FenceCallbackEvent(void (*callback)(void* context), void* context)
{
    FenceEvent* event = new FenceEvent();
    event->callback = callback;
    event->context = context;
    return event;
}

void CloseD3D12FenceEvent(HANDLE event)
{
    delete static_cast<FenceEvent*>(event);
}

void SetD3D12FenceEvent(HANDLE event)
{
    if (event == nullptr)
        return;
    FenceEvent* fenceEvent = static_cast<FenceEvent*>(event);
    if (fenceEvent->callback != nullptr)
    {
        // Runs on the signalling thread, outside the mutex; set stays false.
        fenceEvent->callback(fenceEvent->context);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(fenceEvent->mutex);
        fenceEvent->set = true;
    }
    fenceEvent->signalled.notify_one();
}

bool WaitForD3D12FenceEvent(HANDLE event, DWORD milliseconds)
{
    if (event == nullptr)
        return false;
    FenceEvent* fenceEvent = static_cast<FenceEvent*>(event);
    std::unique_lock<std::mutex> lock(fenceEvent->mutex);
    // Tested under the lock, so a spurious wake-up does not count as a signal.
    auto isSet = [fenceEvent] { return fenceEvent->set; };
    if (milliseconds == 0xFFFFFFFFu)
        fenceEvent->signalled.wait(lock, isSet);
    else if (!fenceEvent->signalled.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet))
        return false;
    fenceEvent->set = false;  // auto-reset
    return true;
}
