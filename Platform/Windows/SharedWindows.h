#pragma once
// Registered window messages between processes.
//
// On Windows every process sees every top-level window. Here a process shares a top-level window
// explicitly (PlatformShareWindow): the window then listens on a local socket
// "qorva-windows/<pid>-<window>.sock" in the runtime folder, and other processes of the user find it
// with EnumOtherProcessWindows and send it registered messages (names registered with
// RegisterWindowMessageA, no pointer parameters) with SendMessageTimeoutA. The owner runs the message
// through its window procedure on the window's own thread; an answer equal to the message's id comes
// back as the sender's id of the same name, as system-wide message ids would give it.

#include "Platform/Windows/WinTypes.h"

enum : UINT
{
    SMTO_NORMAL = 0x0000,
    SMTO_BLOCK = 0x0001,
    SMTO_ABORTIFHUNG = 0x0002,
};

// Ids from 0xC000; the same name gives the same id within the process. 0 on failure.
UINT RegisterWindowMessageA(const char* name);

// Local windows: SendMessageTimeoutW. Windows of other processes: the message goes over their socket;
// no answer within the time-out fails with ERROR_TIMEOUT.
LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            uintptr_t* result);

// Calls proc for each shared top-level window of the other processes (stale sockets of processes that
// are gone are removed on the way); stops when proc answers FALSE.
BOOL EnumOtherProcessWindows(WNDENUMPROC proc, LPARAM param);
bool IsOtherProcessWindow(HWND window);

// Starts or stops answering other processes for a top-level window of this process.
BOOL PlatformShareWindow(HWND window);
void PlatformUnshareWindow(HWND window);
// Asks the owner of a window of another process to restore it when minimised and bring it forward.
BOOL PlatformActivateOtherProcessWindow(HWND window);
