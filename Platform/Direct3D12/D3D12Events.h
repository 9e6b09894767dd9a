#pragma once
// Fence events: auto-reset, unnamed events created not signalled, that vkd3d's fences signal from
// their own thread (the signal-event callback of the vkd3d instance) and that the back end waits on
// with a time-out.

#include "Platform/Windows/WinTypes.h"

HANDLE CreateD3D12FenceEvent();
// An event that runs the callback when it is signalled instead of waking a waiter. vkd3d calls it on
// its fence thread with the fence locked: the callback must be short and must not call the fence.
HANDLE CreateD3D12FenceCallbackEvent(void (*callback)(void* context), void* context);
void CloseD3D12FenceEvent(HANDLE event);
// Signals the event: one waiter (or the next wait) returns and the event resets itself; a callback
// event runs its callback.
void SetD3D12FenceEvent(HANDLE event);
// True when the event was signalled within the time-out (milliseconds; 0xFFFFFFFF waits forever).
bool WaitForD3D12FenceEvent(HANDLE event, DWORD milliseconds);
