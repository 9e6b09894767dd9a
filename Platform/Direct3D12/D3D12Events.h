#pragma once
// Fence events: auto-reset, unnamed events created not signalled, that vkd3d's fences signal from
// their own thread (the signal-event callback of the vkd3d instance) and that the back end waits on
// with a time-out.

#include "Platform/Windows/WinTypes.h"

HANDLE CreateD3D12FenceEvent();
void CloseD3D12FenceEvent(HANDLE event);
// Signals the event: one waiter (or the next wait) returns and the event resets itself.
void SetD3D12FenceEvent(HANDLE event);
// True when the event was signalled within the time-out (milliseconds; 0xFFFFFFFF waits forever).
bool WaitForD3D12FenceEvent(HANDLE event, DWORD milliseconds);
