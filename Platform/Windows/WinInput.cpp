/*
 * Delivers raw mouse records to a registered window and tracks which window has captured the
 * mouse. PlatformPostRawInput stores a record under a new handle and posts WM_INPUT with that
 * handle; the receiver copies the record out with GetRawInputData, and PlatformFreeRawInput drops
 * it. The raw store and the capture window have separate locks. Messages are posted or sent after
 * the lock is released, since a window procedure may call back into these functions.
 */
#include "Platform/Windows/WinInput.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace
{
std::mutex gRawLock;
// Records wait here until their WM_INPUT has been handled; a window that never handles its
// messages cannot make the store grow without bound.
constexpr size_t kMaxStoredRecords = 4096;
std::unordered_map<uintptr_t, RAWINPUT> gRawRecords;
// Handles in posting order, used to evict the oldest. Freed handles stay listed, so the limit
// counts posts rather than live records: posting handle 4097 drops handle 1, and erasing one
// already freed does nothing.
std::deque<uintptr_t> gRawRecordOrder;
// Starts at 1 because a null handle means failure to callers of PlatformPostRawInput.
uintptr_t gNextRawHandle = 1;
HWND gRawMouseTarget = nullptr;

std::mutex gMouseCaptureLock;
HWND gMouseCaptureWindow = nullptr;
}  // namespace

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size)
{
    if (devices == nullptr || count == 0 || size != sizeof(RAWINPUTDEVICE))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Entries take effect one by one; when a later one fails, the registrations made before it
    // stay.
    for (UINT i = 0; i < count; ++i)
    {
        const RAWINPUTDEVICE& device = devices[i];
        if (device.usUsagePage != 1 || device.usUsage != 2)
            continue;  // only the mouse is delivered on this platform
        if ((device.dwFlags & RIDEV_REMOVE) != 0)
        {
            std::lock_guard<std::mutex> guard(gRawLock);
            gRawMouseTarget = nullptr;
            continue;
        }
        if (device.hwndTarget != nullptr && !IsWindow(device.hwndTarget))
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        {
            std::lock_guard<std::mutex> guard(gRawLock);
            gRawMouseTarget = device.hwndTarget;
        }
        X11SelectRawMouse(true);
    }
    return TRUE;
}

UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT headerSize)
{
    if (size == nullptr || headerSize != sizeof(RAWINPUTHEADER) || (command != RID_INPUT && command != RID_HEADER))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<UINT>(-1);
    }
    std::lock_guard<std::mutex> guard(gRawLock);
    auto it = gRawRecords.find(reinterpret_cast<uintptr_t>(input));
    if (it == gRawRecords.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<UINT>(-1);
    }
    UINT needed = command == RID_HEADER ? sizeof(RAWINPUTHEADER) : it->second.header.dwSize;
    if (data == nullptr)
    {
        *size = needed;
        return 0;
    }
    if (*size < needed)
    {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<UINT>(-1);
    }
    // The header is the first member of RAWINPUT, so RID_HEADER is simply a shorter copy from the
    // same address.
    std::memcpy(data, &it->second, needed);
    return needed;
}

SHORT GetAsyncKeyState(int virtualKey) { return GetKeyState(virtualKey); }

HWND SetCapture(HWND window)
{
    HWND previous;
    {
        std::lock_guard<std::mutex> guard(gMouseCaptureLock);
        previous = gMouseCaptureWindow;
        gMouseCaptureWindow = window;
    }
    if (unsigned long xwindow = PlatformGetX11Window(window))
        X11GrabPointer(xwindow);
    // The old owner learns of the loss with the new window in lParam. Capturing again for the same
    // window sends nothing.
    if (previous != nullptr && previous != window && IsWindow(previous))
        SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}

BOOL ReleaseCapture()
{
    HWND previous;
    {
        std::lock_guard<std::mutex> guard(gMouseCaptureLock);
        previous = gMouseCaptureWindow;
        gMouseCaptureWindow = nullptr;
    }
    if (previous != nullptr)
    {
        X11UngrabPointer();
        if (IsWindow(previous))
            SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

void PlatformDropMouseCapture()
{
    HWND previous = nullptr;
    // If the lock is taken, previous stays null and the pointer call below is skipped as well.
    if (gMouseCaptureLock.try_lock())
    {
        previous = gMouseCaptureWindow;
        gMouseCaptureWindow = nullptr;
        gMouseCaptureLock.unlock();
    }
    if (previous != nullptr)
        X11UngrabPointer();
}

HWND GetCapture()
{
    std::lock_guard<std::mutex> guard(gMouseCaptureLock);
    return gMouseCaptureWindow;
}

HRAWINPUT PlatformPostRawInput(HWND window, const RAWINPUT& record)
{
    if (!IsWindow(window))
        return nullptr;
    uintptr_t handle;
    {
        std::lock_guard<std::mutex> guard(gRawLock);
        handle = gNextRawHandle++;
        RAWINPUT stored = record;
        // GetRawInputData uses dwSize as its copy length, so it is set here to the stored size
        // whatever the caller filled in.
        stored.header.dwSize = sizeof(RAWINPUT);
        gRawRecords[handle] = stored;
        gRawRecordOrder.push_back(handle);
        while (gRawRecordOrder.size() > kMaxStoredRecords)
        {
            gRawRecords.erase(gRawRecordOrder.front());
            gRawRecordOrder.pop_front();
        }
    }
    // Posted after the record is in the map, so the handle can be looked up as soon as another
    // thread handles the message.
    PostMessageW(window, WM_INPUT, 0, static_cast<LPARAM>(handle));
    return reinterpret_cast<HRAWINPUT>(handle);
}

void PlatformFreeRawInput(HRAWINPUT input)
{
    std::lock_guard<std::mutex> guard(gRawLock);
    gRawRecords.erase(reinterpret_cast<uintptr_t>(input));
}

HWND PlatformGetRawMouseTarget()
{
    std::lock_guard<std::mutex> guard(gRawLock);
    return gRawMouseTarget;
}
