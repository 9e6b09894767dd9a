// Touch handles and touch windows of the window layer.
#include "Platform/Windows/WinTouch.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

// The window layer selects the display's touch events for a registered window's X window.
void PlatformSelectTouchOnDisplay(HWND window, bool enable);

namespace
{
// Guards the set, the map, the queue and the counter below. It isn't recursive, so calls into the
// window layer such as PlatformSelectTouchOnDisplay and PostMessageW are made after it is
// released.
std::mutex gTouchLock;
std::set<HWND> gTouchWindows;
std::unordered_map<uintptr_t, std::vector<TOUCHINPUT> > gTouchPoints;
// Handles in the order they were issued. Closing a handle leaves its entry here, so the limit
// counts issued handles rather than open ones: once 4096 newer ones exist, an old handle is
// dropped even if few are still open.
std::deque<uintptr_t> gTouchOrder;
uintptr_t gNextTouchHandle = 0x7000;
// Handles a program never closes are forgotten, oldest first, beyond this many.
constexpr size_t kMaxOpenHandles = 4096;
}  // namespace

BOOL RegisterTouchWindow(HWND window, DWORD)
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(gTouchLock);
        // Inserting into a set makes a repeated registration harmless: it succeeds and a single
        // unregister undoes it.
        gTouchWindows.insert(window);
    }
    PlatformSelectTouchOnDisplay(window, true);
    return TRUE;
}

BOOL UnregisterTouchWindow(HWND window)
{
    {
        std::lock_guard<std::mutex> guard(gTouchLock);
        if (gTouchWindows.erase(window) == 0)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    // The entry is erased first, so a window that has since been destroyed can still be
    // unregistered; only the display call needs a live window.
    if (IsWindow(window))
        PlatformSelectTouchOnDisplay(window, false);
    return TRUE;
}

BOOL IsTouchWindow(HWND window, DWORD* flags)
{
    if (flags != nullptr)
        *flags = 0;
    if (!IsWindow(window))
        return FALSE;
    std::lock_guard<std::mutex> guard(gTouchLock);
    return gTouchWindows.count(window) != 0 ? TRUE : FALSE;
}

BOOL GetTouchInputInfo(HTOUCHINPUT input, UINT count, TOUCHINPUT* points, int size)
{
    if (points == nullptr || count == 0 || size != static_cast<int>(sizeof(TOUCHINPUT)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(gTouchLock);
    auto found = gTouchPoints.find(reinterpret_cast<uintptr_t>(input));
    if (found == gTouchPoints.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A handle with 2 points and a count of 10 yields 2 copied points, and the other 8 array
    // elements keep their old contents. The call still returns TRUE, so the caller takes the real
    // number from WM_TOUCH's wParam.
    const size_t n = std::min<size_t>(count, found->second.size());
    std::memcpy(points, found->second.data(), n * sizeof(TOUCHINPUT));
    return TRUE;
}

BOOL CloseTouchInputHandle(HTOUCHINPUT input)
{
    std::lock_guard<std::mutex> guard(gTouchLock);
    if (gTouchPoints.erase(reinterpret_cast<uintptr_t>(input)) == 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

uintptr_t GetMessageExtraInfo() { return 0; }

HTOUCHINPUT PlatformPostTouchInput(HWND window, const TOUCHINPUT* points, UINT count)
{
    if (!IsWindow(window) || points == nullptr || count == 0)
        return nullptr;
    uintptr_t handle;
    {
        std::lock_guard<std::mutex> guard(gTouchLock);
        handle = gNextTouchHandle++;
        gTouchPoints[handle].assign(points, points + count);
        gTouchOrder.push_back(handle);
        while (gTouchOrder.size() > kMaxOpenHandles)
        {
            // Erasing a handle that was already closed does nothing, so stale queue entries simply
            // drain away.
            gTouchPoints.erase(gTouchOrder.front());
            gTouchOrder.pop_front();
        }
    }
    // Posted only once the points are stored, so whichever thread takes the message finds its
    // handle in the map.
    PostMessageW(window, WM_TOUCH, count, static_cast<LPARAM>(handle));
    return reinterpret_cast<HTOUCHINPUT>(handle);
}

int PlatformOpenTouchHandleCount()
{
    std::lock_guard<std::mutex> guard(gTouchLock);
    return static_cast<int>(gTouchPoints.size());
}
