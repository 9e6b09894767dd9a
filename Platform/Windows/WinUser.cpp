/*
 * Implements the Win32 window manager of one process on top of an X11 display: classes, windows,
 * thread queues, timers and close signals. Create, post and show calls change tables guarded by
 * gLock. GetMessageW and PeekMessageW go through Retrieve, which runs sent messages, turns X
 * events into Windows messages, then picks from posted messages, quit, paint and timers. When
 * nothing is found, WaitForInput sleeps until Wake, the signal handler, the X connection or a
 * timeout ends the wait. A window procedure may destroy its window, so code looks handles up again
 * instead of keeping a UserWindow pointer across a call.
 */
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/WinInput.h"

#include "Platform/Windows/WinDeviceFiles.h"
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinTouch.h"
#include "Platform/Windows/X11Display.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <semaphore.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{
typedef std::u16string WString;

WString ToWString(LPCWSTR text) { return text ? WString(text) : WString(); }

std::string ToUtf8(const WString& text)
{
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair takes four for its two
    // units, so three per unit plus the terminator is enough. A one-unit "é" gets a buffer of 4
    // bytes, uses 2, and is cut back to length 2 below.
    std::string out(text.size() * 3 + 1, '\0');
    PlatformUtf16ToUtf8(text.c_str(), out.data(), out.size());
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Timer due times and the current time both come from this steady clock, so a change of the
// system's wall clock neither fires timers early nor holds them back.
uint64_t NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count());
}

// gClasses holds these by value in a vector, so a pointer from FindClass or FindClassByAtom is
// lost at the next registration or removal. It may be used only while gLock is held.
struct WindowClass
{
    WString name;
    ATOM atom;
    UINT style;
    WNDPROC proc;
    int wndExtra;
    HINSTANCE instance;
    // Live windows of the class. CreateWindowExW raises it and DestroyTree lowers it, and
    // UnregisterClassW refuses while it is above zero.
    int windowCount;
};

// The state behind one HWND, owned by gWindows. The thread that created the window is the only one
// that may destroy it, and its queue receives the window's messages.
struct UserWindow
{
    HWND handle;
    ATOM classAtom;
    WNDPROC proc;
    // Kept without WS_VISIBLE, which lives in the visible field. The GWL_STYLE calls add the bit
    // when reading and strip it when writing, so the two cannot disagree.
    DWORD style;
    DWORD exStyle;
    WString title;
    // The window has no separate frame area here: GetClientRect gives this rectangle's size moved
    // to the origin.
    RECT rect;
    HWND parent;
    DWORD threadId;
    // The class's wndExtra bytes, zeroed at creation and reached through non-negative indexes of
    // the window-long calls.
    std::vector<uint8_t> extra;
    LONG_PTR userData;
    HINSTANCE instance;
    bool visible;
    bool minimized;
    // Stands for a waiting WM_PAINT. Retrieve makes the message from this flag each time, until
    // ValidateRect clears it.
    bool invalid;
    // Zero until CreateOnDisplay makes an X window. Child windows stay at zero, so code that talks
    // to the display tests this first.
    unsigned long xwindow;
    unsigned long visualId; // the X visual the window is made with (0: the screen's default)
    int controlId;
};

struct Timer
{
    HWND window;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    // In NowMs milliseconds. The timer is ready once the clock reaches this value.
    uint64_t due;
};

// A message sent from another thread: the owner runs it during message retrieval and wakes the sender.
struct SentMessage
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    bool abandoned = false;
};

// Everything waiting for one thread. The containers and the quit fields are read and changed under
// gLock, while wakeFd is written after the lock is released to end a poll in WaitForInput.
struct ThreadQueue
{
    DWORD threadId = 0;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    // A flag instead of a queue entry, so that posted messages which match the filter are
    // delivered before WM_QUIT even if they arrive after PostQuitMessage.
    bool quitPosted = false;
    int quitCode = 0;
    int wakeFd = -1;
};

// All window-manager state sits under one lock; window procedures are always called without it.
std::recursive_mutex gLock;
// Shared by all senders that wait for another thread, which is why RunSentMessages notifies all of
// them and each one tests its own item.
std::condition_variable_any gSentDone;
std::unordered_map<uintptr_t, std::unique_ptr<UserWindow>> gWindows;
std::vector<uintptr_t> gWindowOrder; // creation order, for EnumWindows
std::vector<WindowClass> gClasses;
std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> gQueues;
std::map<WString, UINT> gRegisteredMessages;
// Handles go up in steps of four, 0x10010, then 0x10014, and are not handed out again after a
// window is destroyed, so an old handle fails in Find instead of reaching a newer window. Starting
// above 0xFFFF also keeps them apart from HWND_BROADCAST.
uintptr_t gNextHandle = 0x10010;
// Atoms stay below 0x10000, which is how FindClass tells an atom passed as a name from a real
// string pointer.
ATOM gNextAtom = 0xC001;
// One value for the whole process. The active, foreground and focus queries all answer with it.
HWND gActiveWindow = nullptr;
MessageBoxHook gMessageBoxHook = nullptr;
UINT_PTR gNextThreadTimerId = 0x7FF0;

// Close signals: the handler only sets a flag and writes to an eventfd (both async-signal-safe).
std::atomic<HWND> gCloseSignalWindow{nullptr};
// Remembered so that an X window made later starts with the same pointer state as those that exist
// now.
bool gPointerHidden = false;
std::atomic<bool> gCloseSignalPending{false};
int gSignalFd = -1;
// Close signals taken by the handler, the last one's number, and how many of them the window's
// thread has answered; the watchdog's semaphore is posted for each (sem_post is async-signal-safe).
std::atomic<unsigned> gCloseSignalsReceived{0};
std::atomic<unsigned> gCloseSignalsAnswered{0};
std::atomic<int> gLastCloseSignal{0};
sem_t gCloseSignalWatch;

void OnCloseSignal(int signal)
{
    // The signal can land between a failed system call and the code that reads its errno. The
    // write and sem_post below may change errno, so the old value is put back at the end.
    const int savedErrno = errno;
    // The number is stored before the semaphore is posted, so that a thread woken in
    // WaitForCloseSignal finds this signal's number or a later one's.
    gLastCloseSignal.store(signal);
    gCloseSignalsReceived.fetch_add(1);
    gCloseSignalPending.store(true);
    if (gSignalFd >= 0)
    {
        uint64_t one = 1;
        ssize_t ignored = write(gSignalFd, &one, sizeof(one));
        (void)ignored;
    }
    sem_post(&gCloseSignalWatch);
    errno = savedErrno;
}

// Returns the shared queue of a thread. The shared pointer lets callers drop gLock and still wake
// the queue afterwards. With create false, a thread that has no queue yet gives null.
std::shared_ptr<ThreadQueue> QueueFor(DWORD threadId, bool create)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    auto it = gQueues.find(threadId);
    if (it != gQueues.end())
        return it->second;
    if (!create)
        return nullptr;
    auto q = std::make_shared<ThreadQueue>();
    q->threadId = threadId;
    // Non-blocking, because WaitForInput reads in a loop until the read fails. On a blocking
    // descriptor the last read would hang.
    q->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    gQueues[threadId] = q;
    return q;
}

// Looks the queue up once per thread and keeps the reference. If another thread's message already
// caused the queue to be made, this finds that same one with its messages in it.
ThreadQueue& MyQueue()
{
    thread_local std::shared_ptr<ThreadQueue> queue = QueueFor(GetCurrentThreadId(), true);
    return *queue;
}

// Call this after the item is in the queue. The woken thread drains the descriptor and then looks
// at the queue, so a write made before the item is there could be used up with nothing found.
void Wake(ThreadQueue& q)
{
    if (q.wakeFd >= 0)
    {
        uint64_t one = 1;
        ssize_t ignored = write(q.wakeFd, &one, sizeof(one));
        (void)ignored;
    }
}

// Needs gLock held by the caller. The pointer is good until DestroyTree removes the entry, so it
// must not be used across a window procedure call.
UserWindow* Find(HWND handle)
{
    auto it = gWindows.find(reinterpret_cast<uintptr_t>(handle));
    return it == gWindows.end() ? nullptr : it->second.get();
}

// The top-left corner of a window in screen coordinates: a child's rectangle is kept relative to its
// parent's client area, a top-level window's in screen coordinates.
POINT ScreenOrigin(const UserWindow* w)
{
    POINT p{0, 0};
    // Adds up the offsets of nested children and stops after the first window without WS_CHILD. A
    // child at (5,5), inside a child at (10,10), inside a top-level window at (100,200), gives
    // (115,215). The parent of a top-level window adds nothing.
    for (; w != nullptr; w = (w->style & WS_CHILD) != 0 ? Find(w->parent) : nullptr)
    {
        p.x += w->rect.left;
        p.y += w->rect.top;
    }
    return p;
}

// Key states the display reported (or a test set), indexed by virtual key.
bool gKeyDown[256];

// Accepts a class name or an atom. A value from 1 to 0xFFFF is compared as an atom; anything else
// is treated as a string and must match exactly, letter case included. The caller holds gLock.
WindowClass* FindClass(LPCWSTR name)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(name);
    for (WindowClass& c : gClasses)
    {
        if (value != 0 && value < 0x10000 ? c.atom == value : c.name == ToWString(name))
            return &c;
    }
    return nullptr;
}

WindowClass* FindClassByAtom(ATOM atom)
{
    for (WindowClass& c : gClasses)
        if (c.atom == atom)
            return &c;
    return nullptr;
}

// Counts a window as its own descendant, which callers that want strict children have to rule out
// themselves. A null or unknown window gives false.
bool IsDescendant(HWND window, HWND ancestor)
{
    for (UserWindow* w = Find(window); w != nullptr; w = Find(w->parent))
        if (w->handle == ancestor)
            return true;
    return false;
}

// A range of 0 to 0 means no range at all. A window filter accepts that window and its
// descendants, and the filter value -1 accepts only messages that have no window.
bool MatchesFilter(const MSG& m, HWND filter, UINT min, UINT max)
{
    if (min != 0 || max != 0)
    {
        if (m.message < min || m.message > max)
            return false;
    }
    if (filter == reinterpret_cast<HWND>(-1))
        return m.hwnd == nullptr;
    if (filter == nullptr)
        return true;
    return m.hwnd == filter || IsDescendant(m.hwnd, filter);
}

WNDPROC ProcOf(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    return w ? w->proc : nullptr;
}

// The procedure is looked up under gLock and then called after the lock is released, because it
// may block, send to other threads or call back into this code. For a window that no longer exists
// nothing is called and the result is 0.
LRESULT CallProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = ProcOf(window);
    return proc ? proc(window, message, wParam, lParam) : 0;
}

void FillTime(MSG& m)
{
    m.time = GetTickCount();
    m.pt = POINT{0, 0};
}

// Sends the current client size with the width in the low word and the height in the high word:
// 640 by 480 becomes 0x01E00280. Each is cut to 16 bits.
void SendSize(HWND window, UINT kind)
{
    RECT r{};
    GetClientRect(window, &r);
    CallProc(window, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(r.right - r.left), static_cast<WORD>(r.bottom - r.top)));
}

void RunSentMessages(ThreadQueue& q)
{
    for (;;)
    {
        // Shared with the waiting sender, so the item stays alive here even when that sender has
        // timed out and returned.
        std::shared_ptr<SentMessage> item;
        {
            std::lock_guard<std::recursive_mutex> guard(gLock);
            if (q.sent.empty())
                return;
            item = q.sent.front();
            q.sent.pop_front();
        }
        // The lock is not held during the call, so the procedure may send messages itself. If the
        // window is gone, CallProc gives 0 and the item is still marked done, which keeps its
        // sender from waiting forever.
        LRESULT result = CallProc(item->window, item->message, item->wParam, item->lParam);
        {
            std::lock_guard<std::recursive_mutex> guard(gLock);
            item->result = result;
            item->done = true;
        }
        gSentDone.notify_all();
    }
}

// The window that takes the close signals, when it exists and belongs to the queue's thread.
HWND CloseSignalWindowOf(const ThreadQueue& q)
{
    HWND target = gCloseSignalWindow.load();
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(target);
    return w != nullptr && w->threadId == q.threadId ? target : nullptr;
}

void HandleCloseSignal(ThreadQueue& q)
{
    if (!gCloseSignalPending.load())
        return;
    HWND target = CloseSignalWindowOf(q);
    // Leaves the pending flag set, so a signal that comes before the window exists, or is seen
    // first by another thread, is answered once the right thread retrieves messages.
    if (target == nullptr)
        return;
    // Read before the descriptor is drained and before the answer is recorded, so that a signal
    // arriving during these steps is not counted as answered.
    const unsigned received = gCloseSignalsReceived.load();
    gCloseSignalPending.store(false);
    uint64_t drained;
    while (gSignalFd >= 0 && read(gSignalFd, &drained, sizeof(drained)) > 0)
    {
    }
    // Recorded before WM_CLOSE is delivered, because the procedure may run for a long time. The
    // count therefore says that the thread took the signal up, not that the close has finished.
    gCloseSignalsAnswered.store(received);
    CallProc(target, WM_CLOSE, 0, 0);
}

// The key table behind GetKeyState: the left or right modifier and its generic key.
void RecordKeyState(const X11Event& e)
{
    bool down = e.kind == X11Event::kKeyDown;
    gKeyDown[e.virtualKey & 0xFF] = down;
    if (e.sideKey != 0)
        gKeyDown[e.sideKey & 0xFF] = down;
    // AltGr counts as a left Ctrl together with the right Alt, so both keys go down and up in the
    // table.
    if (e.altGr)
        gKeyDown[VK_LCONTROL] = down;
    // The generic keys are worked out last, from their two sides. With both Shift keys held,
    // releasing the left one clears VK_LSHIFT but leaves VK_SHIFT down because VK_RSHIFT still is.
    gKeyDown[VK_SHIFT] = gKeyDown[VK_LSHIFT] || gKeyDown[VK_RSHIFT];
    gKeyDown[VK_CONTROL] = gKeyDown[VK_LCONTROL] || gKeyDown[VK_RCONTROL];
    gKeyDown[VK_MENU] = gKeyDown[VK_LMENU] || gKeyDown[VK_RMENU];
}

// Set in the lParam of key-down messages whose characters the display already posted, so that
// TranslateMessage does not type them again. Windows leaves this bit reserved.
constexpr LPARAM kDisplayTranslated = 1L << 25;

// A key as Windows sends it: WM_KEYDOWN/WM_KEYUP (WM_SYS* while Alt is held, and for Alt itself),
// the scan code, the extended bit, the alt-context, repeat and transition bits; AltGr as a left
// control with the alt-context bit followed by an extended right menu; then the typed characters as
// WM_CHAR each (two UTF-16 units above the basic plane).
void PostKeyMessages(HWND window, const X11Event& e)
{
    bool down = e.kind == X11Event::kKeyDown;
    auto post = [&](unsigned virtualKey, bool extended, bool altContext, unsigned scanCode) {
        // Alt alone makes a key a system key, while Ctrl+Alt combinations stay ordinary ones.
        // PumpDisplay has already recorded this event, so an AltGr press finds Ctrl down and goes
        // out as WM_KEYDOWN; on its release, with no other Ctrl held, the messages are
        // WM_SYSKEYUP.
        bool system = altContext && !gKeyDown[VK_CONTROL];
        if (virtualKey == VK_MENU && !e.altGr)
            system = true;
        UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        // The low word is the repeat count, 1 for each message. A first press with scan code 0x1E
        // and no Alt ends as 0x021E0001, bit 25 being kDisplayTranslated, and its release as
        // 0xC01E0001.
        LPARAM lParam = 1 | (static_cast<LPARAM>(scanCode & 0xFF) << 16);
        if (extended) lParam |= 1L << 24;
        if (altContext) lParam |= 1L << 29;
        if (e.repeat) lParam |= 1L << 30;
        if (!down) lParam |= (1L << 30) | (1L << 31);
        if (down) lParam |= kDisplayTranslated;
        PostMessageW(window, message, virtualKey, lParam);
    };
    if (e.altGr)
    {
        post(VK_CONTROL, false, true, 0x1D);
        post(VK_MENU, true, true, e.scanCode);
    }
    else
    {
        // Pressing Alt sets its own context bit, whatever altDown says. On its release the bit
        // comes from altDown.
        post(e.virtualKey, e.extended, e.altDown || (e.virtualKey == VK_MENU && down), e.scanCode);
    }
    // Characters belong to the press alone, so a release ends here.
    if (!down)
        return;
    LPARAM charParam = 1 | (static_cast<LPARAM>(e.scanCode & 0xFF) << 16);
    for (const char32_t* character = e.characters; *character != 0; ++character)
    {
        if (*character > 0xFFFF)
        {
            // Splits a character above 0xFFFF into its surrogate pair. U+1F600 leaves 0xF600,
            // whose upper part 0x3D gives 0xD83D and whose lower ten bits 0x200 give 0xDE00. The
            // high unit must be posted first.
            char32_t c = *character - 0x10000;
            PostMessageW(window, WM_CHAR, 0xD800 + (c >> 10), charParam);
            PostMessageW(window, WM_CHAR, 0xDC00 + (c & 0x3FF), charParam);
        }
        else
        {
            PostMessageW(window, WM_CHAR, *character, charParam);
        }
    }
}

// Buttons 1-3 are left, middle, right; 4/5 the vertical wheel and 6/7 the horizontal one (one notch
// each); 8/9 the X buttons.
void PostButtonMessage(HWND window, const X11Event& e)
{
    bool down = e.kind == X11Event::kButtonDown;
    LPARAM point = MAKELPARAM(static_cast<WORD>(e.x), static_cast<WORD>(e.y));
    // The order follows the button numbers, where the middle button is 2 and the right one is 3,
    // so button minus one is the index.
    static const UINT kDown[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
    static const UINT kUp[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
    if (e.button >= 1 && e.button <= 3)
        PostMessageW(window, down ? kDown[e.button - 1] : kUp[e.button - 1], 0, point);
    else if (down && (e.button == 4 || e.button == 5))
        PostMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(e.button == 4 ? 120 : -120)), point);
    else if (down && (e.button == 6 || e.button == 7))
        PostMessageW(window, WM_MOUSEHWHEEL, MAKEWPARAM(0, static_cast<WORD>(e.button == 7 ? 120 : -120)), point);
    else if (e.button == 8 || e.button == 9)
        PostMessageW(window, down ? WM_XBUTTONDOWN : WM_XBUTTONUP, MAKEWPARAM(0, e.button == 8 ? XBUTTON1 : XBUTTON2),
                     point);
}

// XInput2 raw motion and wheel become raw mouse records for the window registered for them.
void PostRawMouse(const X11Event& e)
{
    HWND target = PlatformGetRawMouseTarget();
    if (target == nullptr)
        return;
    RAWINPUT record{};
    record.header.dwType = RIM_TYPEMOUSE;
    record.header.dwSize = sizeof(RAWINPUT);
    record.data.mouse.usFlags = MOUSE_MOVE_RELATIVE;
    if (e.kind == X11Event::kRawMotion)
    {
        record.data.mouse.lLastX = e.x;
        record.data.mouse.lLastY = e.y;
    }
    else
    {
        bool vertical = e.button == 4 || e.button == 5;
        record.data.mouse.usButtonFlags = vertical ? RI_MOUSE_WHEEL : RI_MOUSE_HWHEEL;
        // Up and right are positive, down and left negative: buttons 4 and 7 give 120, 5 and 6
        // give -120. The value is stored as its unsigned 16-bit pattern.
        short amount = (e.button == 4 || e.button == 7) ? 120 : -120;
        record.data.mouse.usButtonData = static_cast<unsigned short>(amount);
    }
    PlatformPostRawInput(target, record);
}

// A touch of the display becomes one WM_TOUCH point for a window registered for touches.
void PostTouch(HWND window, const X11Event& e)
{
    if (!IsTouchWindow(window, nullptr))
        return;
    TOUCHINPUT point{};
    point.x = e.x;
    point.y = e.y;
    point.dwID = e.touchId;
    // For touches the event's button field carries the phase: 0 is a new contact, 1 a move, and
    // any other value the end of the contact.
    point.dwFlags = e.button == 0 ? (TOUCHEVENTF_DOWN | TOUCHEVENTF_INRANGE)
                    : e.button == 1 ? (TOUCHEVENTF_MOVE | TOUCHEVENTF_INRANGE)
                                    : TOUCHEVENTF_UP;
    if (e.primary)
        point.dwFlags |= TOUCHEVENTF_PRIMARY;
    point.dwTime = static_cast<DWORD>(e.time);
    PlatformPostTouchInput(window, &point, 1);
}

void PumpDisplay(ThreadQueue& q);

// A display connection that broke closes the window that takes the close signals, once, as the
// X server's end closed every window: the player quits as at a window close. Until such a window
// exists on the thread, the close stays pending.
std::atomic<bool> gDisplayLostAnswered{false};
void HandleDisplayLost(ThreadQueue& q)
{
    if (gDisplayLostAnswered.load() || !X11DisplayLost())
        return;
    HWND target = CloseSignalWindowOf(q);
    // The test for a window comes before the flag is set below. Setting it first would use up the
    // single close while nobody could receive it.
    if (target == nullptr)
        return;
    // The exchange lets a single caller see false, so the close goes out once even if two threads
    // get this far together.
    if (!gDisplayLostAnswered.exchange(true))
        CallProc(target, WM_CLOSE, 0, 0);
}

// Takes the next message for the calling thread in Windows order. Returns false when none is waiting.
bool Retrieve(MSG* out, HWND filter, UINT min, UINT max, bool remove)
{
    ThreadQueue& q = MyQueue();
    // These steps call window procedures or post messages, so they run before gLock is taken and
    // before the queue is scanned. They are not limited by the filter: a sent message runs even
    // when the caller asked for another range.
    RunSentMessages(q);
    PumpDisplay(q);
    PlatformPumpDeviceNotifications();
    HandleCloseSignal(q);
    HandleDisplayLost(q);

    std::unique_lock<std::recursive_mutex> guard(gLock);
    // Posted messages are scanned in order of arrival. An entry for a destroyed window is dropped
    // whatever the filter, since DestroyTree leaves the posted list alone; one that merely fails
    // the filter stays for a later call.
    for (auto it = q.posted.begin(); it != q.posted.end();)
    {
        if (it->hwnd != nullptr && Find(it->hwnd) == nullptr)
        {
            it = q.posted.erase(it); // its window is gone
            continue;
        }
        if (MatchesFilter(*it, filter, min, max))
        {
            *out = *it;
            if (remove)
                q.posted.erase(it);
            return true;
        }
        ++it;
    }
    // Reached only when no posted message matched. The window filter is not applied to WM_QUIT,
    // but a message range that leaves it out keeps it waiting.
    if (q.quitPosted && (min == 0 && max == 0 ? true : (WM_QUIT >= min && WM_QUIT <= max)))
    {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, 0, {0, 0}};
        FillTime(*out);
        if (remove)
            q.quitPosted = false;
        return true;
    }
    // Paint is made up on demand and ranks below posted messages and quit. A window that is never
    // validated is returned here again and again, and the timers below do not get their turn.
    for (uintptr_t id : gWindowOrder)
    {
        UserWindow* w = Find(reinterpret_cast<HWND>(id));
        if (w == nullptr || !w->invalid || !w->visible || w->threadId != q.threadId)
            continue;
        MSG m{w->handle, WM_PAINT, 0, 0, 0, {0, 0}};
        if (!MatchesFilter(m, filter, min, max))
            continue;
        FillTime(m);
        *out = m; // stays pending until the window is validated
        return true;
    }
    uint64_t now = NowMs();
    for (Timer& t : q.timers)
    {
        if (t.due > now)
            continue;
        MSG m{t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), 0, {0, 0}};
        if (!MatchesFilter(m, filter, min, max))
            continue;
        FillTime(m);
        *out = m;
        // The next due time counts from now, not from the old due time, so late ticks do not pile
        // up. A 100 ms timer due at 1000 but taken at 1350 is next due at 1450 and has produced
        // one message. A peek without removal leaves it due.
        if (remove)
            t.due = now + t.elapse;
        return true;
    }
    return false;
}

// Gives the poll timeout: -1 for no timers, which waits without limit, 0 when one is already due,
// otherwise the time left. The cap of 60000 keeps the value within int, and a longer timer just
// takes several rounds of waiting.
int MillisecondsToNextTimer(ThreadQueue& q)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (q.timers.empty())
        return -1;
    uint64_t now = NowMs();
    uint64_t next = UINT64_MAX;
    for (const Timer& t : q.timers)
        next = std::min(next, t.due);
    return next <= now ? 0 : static_cast<int>(std::min<uint64_t>(next - now, 60000));
}

// May return with nothing to deliver, because of a timeout or a wake for something the filter
// rejects. Callers that need a message have to look again, as the loop in GetMessageW does.
void WaitForInput(ThreadQueue& q)
{
    pollfd fds[3];
    int n = 0;
    fds[n++] = pollfd{q.wakeFd, POLLIN, 0};
    if (gSignalFd >= 0)
        fds[n++] = pollfd{gSignalFd, POLLIN, 0};
    int displayFd = X11ConnectionFd();
    if (displayFd >= 0)
        fds[n++] = pollfd{displayFd, POLLIN, 0};
    int timeout = MillisecondsToNextTimer(q);
    // Events that Xlib has already read from the socket no longer make it readable, so with any of
    // them waiting the poll must not sleep.
    if (displayFd >= 0 && X11HasPendingEvents())
        timeout = 0;
    // Another thread on the same X connection (a threaded device presenting) can read events into
    // Xlib's queue after the look above, where a poll on the socket never sees them: with a display,
    // the wait ends at least every 50 ms to look again.
    constexpr int kDisplayLookAgainMs = 50;
    if (displayFd >= 0 && (timeout < 0 || timeout > kDisplayLookAgainMs))
        timeout = kDisplayLookAgainMs;
    // An interrupted poll is started again, except after a close signal, when the caller has to
    // get back to Retrieve so that the signal is answered.
    while (poll(fds, static_cast<nfds_t>(n), timeout) < 0 && errno == EINTR)
    {
        if (gCloseSignalPending.load())
            break;
    }
    // Several wakes add up in one counter, and reading empties it. Nothing is lost, because each
    // item was queued before its wake and the next retrieval looks at the queue itself.
    uint64_t drained;
    while (read(q.wakeFd, &drained, sizeof(drained)) > 0)
    {
    }
}

void DestroyTree(HWND window);

// Moves activation from one window to another and tells both, the old one first. The new value is
// stored before any message goes out, so a procedure that asks for the active window gets the new
// one, and activating the same window again from inside a handler returns at once.
void SetActive(HWND window)
{
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        if (window == gActiveWindow)
            return;
        old = gActiveWindow;
        gActiveWindow = window;
    }
    // The old window may have been destroyed in the meantime, in which case only the new one is
    // told.
    if (old != nullptr && IsWindow(old))
    {
        CallProc(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
        CallProc(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    }
    if (window != nullptr)
    {
        bool minimized;
        {
            std::lock_guard<std::recursive_mutex> guard(gLock);
            UserWindow* w = Find(window);
            minimized = w != nullptr && w->minimized;
        }
        // The low word says active and the high word whether the window is minimized, so a
        // procedure can tell a restored window from one activated while still iconic.
        CallProc(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, minimized ? 1 : 0), reinterpret_cast<LPARAM>(old));
        CallProc(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
}

// --- the display ----------------------------------------------------------------------------------

HWND WindowForX11(unsigned long xwindow)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    for (auto& entry : gWindows)
        if (entry.second->xwindow == xwindow)
            return entry.second->handle;
    return nullptr;
}

// Windows tells every top-level window of the thread that the desktop changed: bits per pixel in
// wParam, the primary monitor's new size in lParam.
void BroadcastDisplayChange(ThreadQueue& q, const X11Event& e)
{
    // Handles are collected first and called after the lock is released. A procedure may create or
    // destroy windows, which would upset a walk over gWindowOrder, hence also the IsWindow test
    // before each call.
    std::vector<HWND> windows;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        for (uintptr_t handle : gWindowOrder)
        {
            UserWindow* w = Find(reinterpret_cast<HWND>(handle));
            if (w != nullptr && (w->style & WS_CHILD) == 0 && w->threadId == q.threadId)
                windows.push_back(w->handle);
        }
    }
    const LPARAM size = MAKELPARAM(static_cast<WORD>(e.width), static_cast<WORD>(e.height));
    // For this event the button field carries the bits per pixel, which go into wParam.
    for (HWND window : windows)
        if (IsWindow(window))
            CallProc(window, WM_DISPLAYCHANGE, static_cast<WPARAM>(e.button), size);
}

void PumpDisplay(ThreadQueue& q)
{
    X11Event e;
    while (X11NextEvent(&e))
    {
        // Raw input and display changes are handled before the window lookup, because they are not
        // tied to the window named by the event.
        if (e.kind == X11Event::kRawMotion || e.kind == X11Event::kRawWheel)
        {
            PostRawMouse(e);
            continue;
        }
        if (e.kind == X11Event::kDisplayChange)
        {
            BroadcastDisplayChange(q, e);
            continue;
        }
        HWND window = WindowForX11(e.window);
        if (window == nullptr)
            continue;
        bool disabled;
        {
            std::lock_guard<std::recursive_mutex> guard(gLock);
            UserWindow* w = Find(window);
            if (w == nullptr || w->threadId != q.threadId)
                continue;
            disabled = (w->style & WS_DISABLED) != 0;
        }
        // Done before the disabled test, so that the key table stays right. A key released over a
        // disabled window would otherwise look held down afterwards.
        if (e.kind == X11Event::kKeyDown || e.kind == X11Event::kKeyUp)
            RecordKeyState(e);
        // A disabled window gets no keyboard or mouse input, as on Windows.
        if (disabled && e.kind >= X11Event::kKeyDown)
            continue;
        switch (e.kind)
        {
        case X11Event::kClose:
            // Goes through WM_SYSCOMMAND so that the procedure can refuse the close. If it passes
            // the message on, DefWindowProcW turns it into WM_CLOSE and then into DestroyWindow.
            CallProc(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case X11Event::kFocusIn:
        {
            // A window the display gives the keyboard focus is shown: one minimized here (the X
            // window stays mapped) is restored first, so that its activation is not a minimized one.
            if (IsIconic(window))
                ShowWindow(window, SW_RESTORE);
            else
                SetActive(window);
            break;
        }
        case X11Event::kFocusOut:
            // Another window may have become active before this event was read, and then the late
            // focus loss must not clear it.
            if (GetActiveWindow() == window)
                SetActive(nullptr);
            break;
        case X11Event::kTouch:
            PostTouch(window, e);
            break;
        case X11Event::kExpose:
            InvalidateRect(window, nullptr, FALSE);
            break;
        case X11Event::kConfigure:
        {
            bool resized;
            {
                std::lock_guard<std::recursive_mutex> guard(gLock);
                UserWindow* w = Find(window);
                // The size is compared before the rectangle is replaced. When the display merely
                // confirms a size that SetWindowPos has already stored, nothing differs and no
                // second WM_SIZE is sent.
                resized = w->rect.right - w->rect.left != e.width || w->rect.bottom - w->rect.top != e.height;
                w->rect = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
            }
            if (resized)
                SendSize(window, SIZE_RESTORED);
            break;
        }
        case X11Event::kKeyDown:
        case X11Event::kKeyUp:
            PostKeyMessages(window, e);
            break;
        case X11Event::kMouseMove:
            PostMessageW(window, WM_MOUSEMOVE, static_cast<WPARAM>(e.button), MAKELPARAM(static_cast<WORD>(e.x), static_cast<WORD>(e.y)));
            break;
        case X11Event::kButtonDown:
        case X11Event::kButtonUp:
            PostButtonMessage(window, e);
            break;
        default:
            break;
        }
    }
}

bool IsDecorated(const UserWindow& w) { return (w.style & (WS_CAPTION | WS_THICKFRAME)) != 0; }

// A popup window without a frame that covers a whole monitor is what Windows calls full screen.
bool CoversMonitor(const UserWindow& w)
{
    // The match below has to be exact: a frameless popup at (0,0)-(1920,1080) covers a monitor
    // with that rectangle, but one that is a pixel smaller does not.
    if ((w.style & WS_POPUP) == 0 || IsDecorated(w))
        return false;
    struct Match
    {
        RECT rect;
        bool found;
    } match{w.rect, false};
    EnumDisplayMonitors(nullptr, nullptr, [](HMONITOR, HDC, RECT* monitor, LPARAM param) -> BOOL {
        Match* m = reinterpret_cast<Match*>(param);
        if (monitor->left == m->rect.left && monitor->top == m->rect.top && monitor->right == m->rect.right &&
            monitor->bottom == m->rect.bottom)
            m->found = true;
        // Returning FALSE ends the enumeration at the first monitor that matches.
        return !m->found;
    }, reinterpret_cast<LPARAM>(&match));
    return match.found;
}

// Must run again whenever the style, the topmost bit or the rectangle changes, since decoration,
// full screen and stacking are all worked out from these.
void ApplyWindowManagerHints(const UserWindow& w)
{
    if (w.xwindow == 0)
        return;
    X11SetDecorated(w.xwindow, IsDecorated(w));
    X11SetWindowState(w.xwindow, CoversMonitor(w), (w.exStyle & WS_EX_TOPMOST) != 0);
}

// Makes the X window at the first need. Calling it again does nothing, and neither does calling it
// for a child or without a display. The caller holds gLock.
void CreateOnDisplay(UserWindow& w)
{
    if ((w.style & WS_CHILD) != 0 || !X11Available() || w.xwindow != 0)
        return;
    w.xwindow = X11CreateWindow(w.rect.left, w.rect.top, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top,
                                ToUtf8(w.title).c_str(), IsDecorated(w), w.visualId);
    ApplyWindowManagerHints(w);
    X11SetPointerHidden(w.xwindow, gPointerHidden);
    // A window registered for touches keeps them when its X window is made (again).
    if (w.xwindow != 0 && IsTouchWindow(w.handle, nullptr))
        X11SelectTouch(w.xwindow, true);
}

void ShowOnDisplay(UserWindow& w)
{
    CreateOnDisplay(w);
    if (w.xwindow != 0)
        X11ShowWindow(w.xwindow, true);
}
} // namespace

// --- classes ------------------------------------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc)
{
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr || wc->cbWndExtra < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (FindClass(wc->lpszClassName) != nullptr)
    {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    ATOM atom = gNextAtom++;
    // The name is copied, so the caller's string and structure may go away after the call.
    gClasses.push_back(WindowClass{ToWString(wc->lpszClassName), atom, wc->style, wc->lpfnWndProc,
                                   wc->cbWndExtra, wc->hInstance, 0});
    return atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    WindowClass* c = FindClass(className);
    if (c == nullptr)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Live windows still refer to the class by its atom, and DestroyTree looks it up to lower the
    // count, so it has to stay until the last of them is gone.
    if (c->windowCount > 0)
    {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    gClasses.erase(gClasses.begin() + (c - gClasses.data()));
    return TRUE;
}

// --- windows ------------------------------------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    HWND handle;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        WindowClass* c = FindClass(className);
        if (c == nullptr)
        {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (parent != nullptr && Find(parent) == nullptr)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if ((style & WS_CHILD) != 0 && parent == nullptr)
        {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        // A default x also replaces y, whatever the caller passed there, and a default width
        // likewise replaces the height.
        if (x == CW_USEDEFAULT) { x = 0; y = 0; }
        if (width == CW_USEDEFAULT) { width = 640; height = 480; }
        auto w = std::make_unique<UserWindow>();
        handle = reinterpret_cast<HWND>(gNextHandle);
        gNextHandle += 4;
        w->handle = handle;
        w->classAtom = c->atom;
        w->proc = c->proc;
        // The window starts hidden even if WS_VISIBLE was asked for. The ShowWindow call at the
        // end then sees a real change and sends the show and activation messages, after creation
        // has succeeded.
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        w->title = ToWString(windowName);
        w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        w->parent = parent;
        w->threadId = GetCurrentThreadId();
        w->extra.assign(static_cast<size_t>(c->wndExtra), 0);
        w->userData = 0;
        w->instance = instance;
        w->visible = false;
        w->minimized = false;
        w->invalid = true;
        w->xwindow = 0;
        w->visualId = 0;
        // For a child the menu argument carries the control number, not a menu, and GetDlgItem
        // finds the child by it.
        w->controlId = (style & WS_CHILD) != 0 ? static_cast<int>(reinterpret_cast<intptr_t>(menu)) : 0;
        c->windowCount++;
        gWindows[reinterpret_cast<uintptr_t>(handle)] = std::move(w);
        gWindowOrder.push_back(reinterpret_cast<uintptr_t>(handle));
        // Makes sure that the thread has its queue before the window can be found by others.
        MyQueue();
    }

    // Hands the procedure the caller's values with the position and size defaults already filled
    // in. The style here still has WS_VISIBLE.
    CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName, className, exStyle};
    MINMAXINFO mmi{};
    mmi.ptMaxTrackSize = POINT{32767, 32767};
    if ((style & WS_CHILD) == 0)
        CallProc(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // A procedure that returns 0 here refuses the window. It is removed without WM_DESTROY, since
    // it was never fully created. A procedure that does not handle this message must pass it to
    // DefWindowProcW, which returns TRUE.
    if (!CallProc(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)))
    {
        DestroyTree(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // By now the window counts as created, so a refusal goes through DestroyWindow and the
    // procedure gets its WM_DESTROY.
    if (CallProc(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)
    {
        DestroyWindow(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The procedure may have destroyed the window during WM_CREATE even though it did not return
    // -1.
    if (!IsWindow(handle))
        return nullptr;
    SendSize(handle, SIZE_RESTORED);
    CallProc(handle, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    if (style & WS_VISIBLE)
        ShowWindow(handle, (exStyle & WS_EX_NOACTIVATE) ? SW_SHOWNOACTIVATE : SW_SHOW);
    return handle;
}

namespace
{
// Removes a window that has already been told it is going away.
void DestroyTree(HWND window)
{
    // Collected first, because destroying a child removes its entry from gWindowOrder. The test is
    // on the parent alone, so top-level windows that name this one as their parent go as well.
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        for (uintptr_t id : gWindowOrder)
        {
            UserWindow* w = Find(reinterpret_cast<HWND>(id));
            if (w != nullptr && w->parent == window)
                children.push_back(w->handle);
        }
    }
    for (HWND child : children)
        DestroyWindow(child);
    // The last message, sent while the entry still exists, so the procedure can still read its
    // user data and extra bytes to free what hangs on them.
    CallProc(window, WM_NCDESTROY, 0, 0);
    std::lock_guard<std::recursive_mutex> guard(gLock);
    // Looked up again, because the procedure ran without the lock and may have removed the window
    // itself.
    UserWindow* w = Find(window);
    if (w == nullptr)
        return;
    if (w->xwindow != 0)
        X11DestroyWindow(w->xwindow);
    if (WindowClass* c = FindClassByAtom(w->classAtom))
        c->windowCount--;
    // Timers must go with the window, or Retrieve would keep producing WM_TIMER for a handle that
    // no longer exists.
    if (auto q = QueueFor(w->threadId, false))
        q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(),
                                       [&](const Timer& t) { return t.window == window; }),
                        q->timers.end());
    if (gActiveWindow == window)
        gActiveWindow = nullptr;
    // Without this, HasCloseSignalWindow would go on reporting a window that can no longer answer.
    if (gCloseSignalWindow.load() == window)
        gCloseSignalWindow.store(nullptr);
    gWindows.erase(reinterpret_cast<uintptr_t>(window));
    gWindowOrder.erase(std::find(gWindowOrder.begin(), gWindowOrder.end(), reinterpret_cast<uintptr_t>(window)));
}
} // namespace

BOOL DestroyWindow(HWND window)
{
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        UserWindow* w = Find(window);
        if (w == nullptr)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // The window procedure has to run on the owner's thread, so another thread is refused. It
        // can send or post WM_CLOSE instead.
        if (w->threadId != GetCurrentThreadId())
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // Hiding first sends the hide and deactivation messages while the window is still whole. The
    // order after that is WM_DESTROY for this window, then its children, then its WM_NCDESTROY.
    if (IsWindowVisible(window))
        ShowWindow(window, SW_HIDE);
    CallProc(window, WM_DESTROY, 0, 0);
    DestroyTree(window);
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    return Find(window) != nullptr ? TRUE : FALSE;
}

HWND GetParent(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    return w ? w->parent : nullptr;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_INPUT:
        // The handle in lParam is released here. A procedure that handles WM_INPUT without passing
        // it on leaves that undone, and the same goes for WM_TOUCH below.
        PlatformFreeRawInput(reinterpret_cast<HRAWINPUT>(lParam));
        return 0;
    case WM_TOUCH:
        CloseTouchInputHandle(reinterpret_cast<HTOUCHINPUT>(lParam));
        return 0;
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a system command itself, so they are masked off:
        // 0xF063 is still SC_CLOSE, 0xF060.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessageW(window, WM_CLOSE, 0, 0);
        else if ((wParam & 0xFFF0) == SC_MINIMIZE)
            ShowWindow(window, SW_MINIMIZE);
        else if ((wParam & 0xFFF0) == SC_RESTORE)
            ShowWindow(window, SW_RESTORE);
        return 0;
    case WM_PAINT:
        // Clears the paint flag for procedures that do not paint. Without it Retrieve would return
        // WM_PAINT for this window forever.
        ValidateRect(window, nullptr);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT:
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        UserWindow* w = Find(window);
        if (w == nullptr)
            return FALSE;
        // The title is changed here and nowhere else after creation, so a procedure that keeps
        // WM_SETTEXT to itself also keeps the old title.
        w->title = ToWString(reinterpret_cast<LPCWSTR>(lParam));
        if (w->xwindow != 0)
            X11SetTitle(w->xwindow, ToUtf8(w->title).c_str());
        return TRUE;
    }
    default:
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(window, message, wParam, lParam) : 0;
}

// --- messages -----------------------------------------------------------------------------------------

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        // A broadcast posts a copy to each top-level window. The nested call takes gLock a second
        // time, which works because the mutex is recursive.
        if (window == HWND_BROADCAST)
        {
            for (uintptr_t id : gWindowOrder)
            {
                UserWindow* w = Find(reinterpret_cast<HWND>(id));
                if (w != nullptr && (w->style & WS_CHILD) == 0)
                    PostMessageW(w->handle, message, wParam, lParam);
            }
            return TRUE;
        }
        if (window == nullptr)
            q = QueueFor(GetCurrentThreadId(), true);
        else
        {
            UserWindow* w = Find(window);
            if (w == nullptr)
            {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
            q = QueueFor(w->threadId, true);
        }
        MSG m{window, message, wParam, lParam, 0, {0, 0}};
        FillTime(m);
        q->posted.push_back(m);
    }
    // The lock is released first, so the woken thread does not run straight into it. The shared
    // pointer keeps the queue alive until then.
    Wake(*q);
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Unlike PostMessageW this does not create a queue. Posting fails until the thread has one,
    // which it gets by retrieving messages, creating a window or setting a timer.
    std::shared_ptr<ThreadQueue> q = QueueFor(threadId, false);
    if (q == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        MSG m{nullptr, message, wParam, lParam, 0, {0, 0}};
        FillTime(m);
        q->posted.push_back(m);
    }
    Wake(*q);
    return TRUE;
}

LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            uintptr_t* result)
{
    std::shared_ptr<ThreadQueue> target;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        UserWindow* w = Find(window);
        if (w == nullptr)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (w->threadId != GetCurrentThreadId())
            target = QueueFor(w->threadId, true);
    }
    // The window belongs to the calling thread, so its procedure runs right here and the timeout
    // has no effect. Queuing the message would make the thread wait for itself.
    if (target == nullptr)
    {
        LRESULT r = CallProc(window, message, wParam, lParam);
        if (result) *result = static_cast<uintptr_t>(r);
        return 1;
    }
    auto item = std::make_shared<SentMessage>();
    item->window = window;
    item->message = message;
    item->wParam = wParam;
    item->lParam = lParam;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        target->sent.push_back(item);
    }
    Wake(*target);
    // The wait releases gLock by one level only. A caller that already holds it would keep the
    // owner thread from finishing the message, so this must be called without the lock.
    std::unique_lock<std::recursive_mutex> guard(gLock);
    bool done = timeoutMs == INFINITE
        ? (gSentDone.wait(guard, [&] { return item->done; }), true)
        : gSentDone.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return item->done; });
    if (!done)
    {
        item->abandoned = true;
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    if (result) *result = static_cast<uintptr_t>(item->result);
    return 1;
}

// Waits without limit for the owner thread. A result of 0 can be the procedure's answer or mean
// that the window does not exist; SendMessageTimeoutW tells the two apart.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    uintptr_t result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, 0, INFINITE, &result);
    return static_cast<LRESULT>(result);
}

void PostQuitMessage(int exitCode)
{
    ThreadQueue& q = MyQueue();
    std::lock_guard<std::recursive_mutex> guard(gLock);
    // Needs no wake, because the flag belongs to the calling thread, which reads it at its next
    // retrieval. A second call before that replaces the exit code.
    q.quitPosted = true;
    q.quitCode = exitCode;
}

BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (msg == nullptr)
        return FALSE;
    return Retrieve(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (msg == nullptr || (window != nullptr && window != reinterpret_cast<HWND>(-1) && !IsWindow(window)))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        // The error value -1 is not zero, so a loop that only tests for true takes it for a
        // message. Callers should test for a result above zero.
        return -1;
    }
    ThreadQueue& q = MyQueue();
    while (!Retrieve(msg, window, filterMin, filterMax, true))
        WaitForInput(q);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    return PeekMessageW(msg, window, filterMin, filterMax, removeFlags);
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax)
{
    return GetMessageW(msg, window, filterMin, filterMax);
}

BOOL WaitMessage()
{
    ThreadQueue& q = MyQueue();
    MSG m;
    // Looks without removing, so whatever ends the wait is still there for the next GetMessageW.
    // Sent messages and display events are handled along the way.
    if (!Retrieve(&m, nullptr, 0, 0, false))
        WaitForInput(q);
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    // The display has already posted this key's characters, so posting another WM_CHAR would type
    // it twice. The rest is for key messages that came from elsewhere, such as ones the program
    // posted itself.
    if ((msg->lParam & kDisplayTranslated) != 0)
        return TRUE;
    WPARAM vk = msg->wParam;
    WPARAM ch = 0;
    // Covers digits, space, Enter, Escape and letters. Letters come out in lower case, 0x41 giving
    // 0x61, because the Shift state is not consulted. For other keys no character is posted.
    if ((vk >= '0' && vk <= '9') || vk == ' ' || vk == VK_RETURN || vk == VK_ESCAPE)
        ch = vk;
    else if (vk >= 'A' && vk <= 'Z')
        ch = vk - 'A' + 'a';
    if (ch == 0 || msg->message == WM_SYSKEYDOWN)
        return FALSE;
    return PostMessageW(msg->hwnd, WM_CHAR, ch, msg->lParam);
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (msg == nullptr)
        return 0;
    // A timer with its own procedure bypasses the window procedure. This test comes before the one
    // for a null window, since thread timers have no window and would otherwise be dropped.
    if (msg->message == WM_TIMER && msg->lParam != 0)
    {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (msg->hwnd == nullptr)
        return 0;
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DispatchMessageA(const MSG* msg) { return DispatchMessageW(msg); }

// --- timers -------------------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    std::shared_ptr<ThreadQueue> q;
    if (window != nullptr)
    {
        UserWindow* w = Find(window);
        if (w == nullptr || w->threadId != GetCurrentThreadId())
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    q = QueueFor(GetCurrentThreadId(), true);
    elapseMs = std::max<UINT>(elapseMs, 10); // the system's minimum timer interval
    // The passed id is ignored without a window, so each such call makes a new timer. The caller
    // must keep the returned id for KillTimer.
    if (window == nullptr)
        id = gNextThreadTimerId++; // thread timers get a fresh id, as on Windows
    for (Timer& t : q->timers)
    {
        // Setting a window's timer again under the same id replaces its interval and procedure and
        // starts the wait afresh, so there is never a second timer for the same pair.
        if (t.window == window && t.id == id)
        {
            t.elapse = elapseMs;
            t.proc = proc;
            t.due = NowMs() + elapseMs;
            return window ? 1 : id;
        }
    }
    q->timers.push_back(Timer{window, id, elapseMs, proc, NowMs() + elapseMs});
    return window ? (id == 0 ? 1 : id) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    // Only the calling thread's timers are searched, so a timer has to be stopped on the thread
    // that set it.
    std::shared_ptr<ThreadQueue> q = QueueFor(GetCurrentThreadId(), false);
    if (q == nullptr)
        return FALSE;
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == q->timers.end())
        return FALSE;
    q->timers.erase(it);
    // A WM_TIMER already waiting for this timer is dropped with it.
    q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(), [&](const MSG& m) {
                        return m.message == WM_TIMER && m.hwnd == window && m.wParam == id;
                    }),
                    q->posted.end());
    return TRUE;
}

// --- window attributes --------------------------------------------------------------------------------

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int maxCount)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    if (w == nullptr || buffer == nullptr || maxCount <= 0)
        return 0;
    // The count includes the terminator. A six-letter title with maxCount 4 copies three letters
    // plus the zero and returns 3.
    int n = std::min<int>(static_cast<int>(w->title.size()), maxCount - 1);
    std::copy(w->title.begin(), w->title.begin() + n, buffer);
    buffer[n] = 0;
    return n;
}

BOOL ShowWindow(HWND window, int command)
{
    // The new state is settled under gLock, and the messages it calls for are noted in these flags
    // and sent once the lock is released.
    bool wasVisible, activate = false, deactivate = false, sendMinimized = false, sendRestored = false;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        UserWindow* w = Find(window);
        if (w == nullptr)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasVisible = w->visible;
        bool topLevel = (w->style & WS_CHILD) == 0;
        bool canActivate = topLevel && (w->exStyle & WS_EX_NOACTIVATE) == 0;
        switch (command)
        {
        case SW_HIDE:
            w->visible = false;
            deactivate = gActiveWindow == window;
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            w->visible = true;
            // The size message goes out only on the change, so minimizing a window that is already
            // minimized sends nothing. The window stays visible in its own state, as an iconic
            // window does on Windows.
            sendMinimized = !w->minimized;
            w->minimized = true;
            deactivate = gActiveWindow == window;
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
        case SW_SHOWMAXIMIZED:
            w->visible = true;
            sendRestored = w->minimized;
            w->minimized = false;
            activate = canActivate;
            break;
        case SW_SHOWNOACTIVATE:
            w->visible = true;
            break;
        default: // SW_SHOW and the rest
            w->visible = true;
            // Showing does not clear the minimized state; that takes one of the restoring commands
            // above.
            activate = canActivate;
            break;
        }
        if (w->visible)
            ShowOnDisplay(*w);
        else if (w->xwindow != 0)
            X11ShowWindow(w->xwindow, false);
        // A window that has just become visible needs painting, and the flag makes Retrieve
        // produce its WM_PAINT.
        if (w->visible && !wasVisible)
            w->invalid = true;
    }
    bool nowVisible = IsWindowVisible(window) != FALSE;
    if (nowVisible != wasVisible)
        CallProc(window, WM_SHOWWINDOW, nowVisible ? TRUE : FALSE, 0);
    if (sendMinimized)
        CallProc(window, WM_SIZE, SIZE_MINIMIZED, 0);
    // Sent before the activation below, so the window already knows its restored size when
    // WM_ACTIVATE arrives.
    if (sendRestored)
        SendSize(window, SIZE_RESTORED);
    if (deactivate)
        SetActive(nullptr);
    if (activate)
        SetActive(window);
    // Reports whether the window was visible before the call, not whether the call worked.
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    // The window counts as visible only if it and its whole chain of parents are. A shown child of
    // a hidden parent gives FALSE.
    for (UserWindow* w = Find(window); w != nullptr; w = Find(w->parent))
        if (!w->visible)
            return FALSE;
    // For an unknown handle the loop does not run at all, so existence is tested separately.
    return Find(window) != nullptr ? TRUE : FALSE;
}

BOOL IsIconic(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    return w != nullptr && w->minimized ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window)
{
    bool paint;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        UserWindow* w = Find(window);
        if (w == nullptr)
            return FALSE;
        paint = w->invalid && w->visible;
    }
    // Calls the procedure directly and ahead of the queued messages. The flag stays set until the
    // procedure validates the window.
    if (paint)
        CallProc(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    bool resized = false;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        UserWindow* w = Find(window);
        if (w == nullptr)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
    }
    CallProc(window, WM_WINDOWPOSCHANGING, 0, 0);
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        // Looked up again, because the procedure may have destroyed the window while handling
        // WM_WINDOWPOSCHANGING.
        UserWindow* w = Find(window);
        if (w == nullptr)
            return FALSE;
        // The edges are worked out in 64 bits and held to the int range: a caller's position or
        // size may lie at its ends (a script's Display.SetParams), and the sums overflowed.
        const auto edge = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        RECT r = w->rect;
        if ((flags & SWP_NOMOVE) == 0)
        {
            // The right and bottom edges are worked out while left and top still hold the old
            // position, since they need the old width and height. Moving (10,20)-(110,70) to (0,0)
            // gives (0,0)-(100,50).
            r.right = edge(int64_t(x) + (int64_t(r.right) - r.left));
            r.bottom = edge(int64_t(y) + (int64_t(r.bottom) - r.top));
            r.left = x;
            r.top = y;
        }
        if ((flags & SWP_NOSIZE) == 0)
        {
            // Compared with the size before the change, so that an unchanged size sends no
            // WM_SIZE. In the example above, a size of 200 by 50 counts as a change and gives
            // (0,0)-(200,50).
            resized = cx != int64_t(r.right) - r.left || cy != int64_t(r.bottom) - r.top;
            r.right = edge(int64_t(r.left) + std::max(cx, 0));
            r.bottom = edge(int64_t(r.top) + std::max(cy, 0));
        }
        w->rect = r;
        // Only the two topmost markers have an effect; another window given as insertAfter does
        // not change the stacking.
        if (insertAfter == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        else if (insertAfter == HWND_NOTOPMOST)
            w->exStyle &= ~WS_EX_TOPMOST;
        if (w->xwindow != 0)
        {
            X11MoveResize(w->xwindow, r.left, r.top, r.right - r.left, r.bottom - r.top);
            // The new rectangle may begin or cease to cover a monitor, which decides whether the
            // window counts as full screen.
            ApplyWindowManagerHints(*w);
        }
    }
    CallProc(window, WM_WINDOWPOSCHANGED, 0, 0);
    if (resized)
        SendSize(window, SIZE_RESTORED);
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNOACTIVATE : SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(window, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    if (w == nullptr || rect == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    if (w == nullptr || rect == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    POINT origin = ScreenOrigin(w);
    *rect = RECT{origin.x, origin.y, origin.x + (w->rect.right - w->rect.left), origin.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    if (w == nullptr || point == nullptr)
        return FALSE;
    POINT origin = ScreenOrigin(w);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    if (w == nullptr || point == nullptr)
        return FALSE;
    POINT origin = ScreenOrigin(w);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

namespace
{
bool ContainsOnScreen(const UserWindow* w, POINT point)
{
    const POINT origin = ScreenOrigin(w);
    const LONG width = w->rect.right - w->rect.left;
    const LONG height = w->rect.bottom - w->rect.top;
    // Left and top belong to the window, right and bottom do not: a window 100 wide at x 10 holds
    // 10 to 109. Neighbours that share an edge therefore never both claim a point.
    return point.x >= origin.x && point.x < origin.x + width && point.y >= origin.y && point.y < origin.y + height;
}

// The last-made visible child of parent that holds the point, followed down to the deepest one.
HWND DeepestChildAt(HWND parent, POINT point)
{
    for (auto it = gWindowOrder.rbegin(); it != gWindowOrder.rend(); ++it)
    {
        UserWindow* w = Find(reinterpret_cast<HWND>(*it));
        if (w != nullptr && (w->style & WS_CHILD) != 0 && w->parent == parent && w->visible && ContainsOnScreen(w, point))
            return DeepestChildAt(w->handle, point);
    }
    return parent;
}
}  // namespace

HWND WindowFromPoint(POINT point)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    HWND topLevel = nullptr;
    int originX = 0, originY = 0;
    // Windows coordinates and the display's root coordinates can have different origins, so the
    // offset is added before the display is asked.
    X11ScreenOrigin(&originX, &originY);
    unsigned long chain[8];
    int count = 0;
    if (X11WindowChainAt(point.x + originX, point.y + originY, chain, 8, &count))
    {
        // The display knows what covers the point, other programs' windows included; a window
        // manager's frame holds the window itself further down.
        for (int i = 0; i < count && topLevel == nullptr; ++i)
            for (auto& entry : gWindows)
                if (entry.second->xwindow == chain[i] && (entry.second->style & WS_CHILD) == 0)
                    topLevel = entry.second->handle;
    }
    else
    {
        // Used when the display gives no answer. The newest window is tried first, as if it lay on
        // top.
        for (auto it = gWindowOrder.rbegin(); it != gWindowOrder.rend() && topLevel == nullptr; ++it)
        {
            UserWindow* w = Find(reinterpret_cast<HWND>(*it));
            if (w != nullptr && (w->style & WS_CHILD) == 0 && w->visible && ContainsOnScreen(w, point))
                topLevel = w->handle;
        }
    }
    // If the display answered but named none of our windows, something else covers the point and
    // the result is null.
    return topLevel != nullptr ? DeepestChildAt(topLevel, point) : nullptr;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    POINT a{0, 0}, b{0, 0};
    if (from != nullptr)
    {
        UserWindow* w = Find(from);
        if (w == nullptr)
            return 0;
        a = ScreenOrigin(w);
    }
    if (to != nullptr)
    {
        UserWindow* w = Find(to);
        if (w == nullptr)
            return 0;
        b = ScreenOrigin(w);
    }
    // A null window stands for the screen and leaves its origin at zero. From a window at
    // (100,200) to the screen the shift is (100,200), so (5,5) becomes (105,205) and the return
    // value is 0x00C80064.
    LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points != nullptr && i < count; ++i)
    {
        points[i].x += dx;
        points[i].y += dy;
    }
    return static_cast<int>(static_cast<WORD>(dx) | (static_cast<DWORD>(static_cast<WORD>(dy)) << 16));
}

HWND GetDlgItem(HWND dialog, int id)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    // Looks at direct children only. If two share a number, the one created first is found.
    for (uintptr_t handle : gWindowOrder)
    {
        UserWindow* w = Find(reinterpret_cast<HWND>(handle));
        if (w != nullptr && w->parent == dialog && (w->style & WS_CHILD) != 0 && w->controlId == id)
            return w->handle;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

int GetDlgCtrlID(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    return w != nullptr ? w->controlId : 0;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param)
{
    if (proc == nullptr)
        return FALSE;
    // A snapshot of children at all depths, so the callback may create or destroy windows. Those
    // destroyed meanwhile are skipped, and new ones are not visited.
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        for (uintptr_t id : gWindowOrder)
        {
            UserWindow* w = Find(reinterpret_cast<HWND>(id));
            if (w != nullptr && (w->style & WS_CHILD) != 0 && IsDescendant(w->handle, parent) && w->handle != parent)
                children.push_back(w->handle);
        }
    }
    for (HWND child : children)
        if (IsWindow(child) && !proc(child, param))
            break;
    return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    bool wasDisabled;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        UserWindow* w = Find(window);
        if (w == nullptr)
            return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (enable)
            w->style &= ~static_cast<DWORD>(WS_DISABLED);
        else
            w->style |= WS_DISABLED;
    }
    // True only on a real change: enabling a window that was disabled, or disabling one that was
    // enabled. Repeating the current state sends nothing.
    if (wasDisabled == (enable != FALSE))
        CallProc(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    return w != nullptr && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

HWND GetAncestor(HWND window, UINT flags)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    if (w == nullptr)
        return nullptr;
    // GA_PARENT gives null for a top-level window even when it has an owner. Any other flag climbs
    // to the top-level window of the chain.
    if (flags == GA_PARENT)
        return (w->style & WS_CHILD) != 0 ? w->parent : nullptr;
    while ((w->style & WS_CHILD) != 0 && Find(w->parent) != nullptr)
        w = Find(w->parent);
    return w->handle;
}

SHORT GetKeyState(int virtualKey)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    // A held key sets the top bit, so the result is negative. The toggle bit that Windows uses for
    // keys such as Caps Lock is not reported.
    return gKeyDown[virtualKey & 0xFF] ? static_cast<SHORT>(0x8000) : 0;
}

void PlatformSetKeyState(int virtualKey, bool down)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    gKeyDown[virtualKey & 0xFF] = down;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD timeoutMs, DWORD)
{
    // Waiting on handles is not supported; just the wait for input with a count of zero is.
    if (count != 0)
        return WAIT_FAILED;
    ThreadQueue& q = MyQueue();
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        // Checked before polling, because an earlier WaitForInput may have drained the wake
        // descriptor while items remained in the queue.
        if (!q.posted.empty() || !q.sent.empty() || q.quitPosted)
            return WAIT_OBJECT_0;
    }
    // As in WaitForInput, events already read into Xlib's queue would not show on the socket.
    if (X11HasPendingEvents())
        return WAIT_OBJECT_0;
    pollfd fds[2];
    int n = 0;
    fds[n++] = pollfd{q.wakeFd, POLLIN, 0};
    int displayFd = X11ConnectionFd();
    if (displayFd >= 0)
        fds[n++] = pollfd{displayFd, POLLIN, 0};
    int timeout = timeoutMs == INFINITE ? -1 : static_cast<int>(timeoutMs);
    int ready;
    while ((ready = poll(fds, static_cast<nfds_t>(n), timeout)) < 0 && errno == EINTR)
    {
    }
    if (ready <= 0)
        return WAIT_TIMEOUT;
    // The wake counter is left for the next retrieval, which finds what was posted.
    return WAIT_OBJECT_0;
}


LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    if (w == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // An old value of 0 looks the same as a failure, so the error is cleared first and the caller
    // can tell them apart by GetLastError.
    SetLastError(ERROR_SUCCESS);
    LONG_PTR old = 0;
    switch (index)
    {
    case GWLP_USERDATA: old = w->userData; w->userData = value; return old;
    case GWLP_WNDPROC: old = reinterpret_cast<LONG_PTR>(w->proc); w->proc = reinterpret_cast<WNDPROC>(value); return old;
    case GWLP_HINSTANCE: old = reinterpret_cast<LONG_PTR>(w->instance); w->instance = reinterpret_cast<HINSTANCE>(value); return old;
    case GWL_STYLE:
        old = static_cast<LONG_PTR>(w->style | (w->visible ? DWORD{WS_VISIBLE} : DWORD{0}));
        // Visibility cannot be switched through the style. That takes ShowWindow, which also sends
        // the messages.
        w->style = static_cast<DWORD>(value) & ~DWORD{WS_VISIBLE};
        ApplyWindowManagerHints(*w);
        return old;
    case GWL_EXSTYLE: old = static_cast<LONG_PTR>(w->exStyle); w->exStyle = static_cast<DWORD>(value); return old;
    default:
        // The whole value has to fit in the extra bytes: with 16 of them and 8-byte values,
        // indexes 0 to 8 pass and 9 fails. The named fields have negative indexes and were handled
        // above.
        if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size())
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Copied bytewise, because the index need not be a multiple of the value's size.
        std::memcpy(&old, w->extra.data() + index, sizeof(old));
        std::memcpy(w->extra.data() + index, &value, sizeof(value));
        return old;
    }
}

BOOL PtInRect(const RECT* rect, POINT point)
{
    return rect != nullptr && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                   point.y < rect->bottom
               ? TRUE
               : FALSE;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    if (w == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index)
    {
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style | (w->visible ? DWORD{WS_VISIBLE} : DWORD{0}) | (w->minimized ? DWORD{WS_MINIMIZE} : DWORD{0}));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    default:
    {
        if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size())
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        LONG_PTR value;
        std::memcpy(&value, w->extra.data() + index, sizeof(value));
        return value;
    }
    }
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL)
{
    // The rectangle is ignored and the whole window is marked. The owner is woken after the lock
    // is released, so a thread asleep in GetMessageW comes back and finds the WM_PAINT.
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        if (window == nullptr)
        {
            for (auto& entry : gWindows)
                entry.second->invalid = true;
            return TRUE;
        }
        UserWindow* w = Find(window);
        if (w == nullptr)
            return FALSE;
        w->invalid = true;
        q = QueueFor(w->threadId, false);
    }
    if (q)
        Wake(*q);
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    if (w == nullptr)
        return FALSE;
    w->invalid = false;
    return TRUE;
}

HWND GetActiveWindow()
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    return gActiveWindow;
}

HWND SetActiveWindow(HWND window)
{
    HWND old = GetActiveWindow();
    if (window != nullptr && !IsWindow(window))
        return nullptr;
    // The display is asked for the focus, but the activation messages are sent at once. When its
    // focus event arrives later, SetActive finds the window already active and does nothing.
    if (window != nullptr)
        X11FocusWindow(PlatformGetX11Window(window));
    SetActive(window);
    return old;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL SetForegroundWindow(HWND window)
{
    if (!IsWindow(window))
        return FALSE;
    SetActiveWindow(window);
    return TRUE;
}

HWND GetFocus() { return GetActiveWindow(); }

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param)
{
    if (proc == nullptr)
        return FALSE;
    std::vector<HWND> topLevel;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        for (uintptr_t id : gWindowOrder)
        {
            UserWindow* w = Find(reinterpret_cast<HWND>(id));
            if (w != nullptr && (w->style & WS_CHILD) == 0)
                topLevel.push_back(w->handle);
        }
    }
    // Works on a snapshot like EnumChildWindows. A callback that returns FALSE ends the walk, and
    // the result is still TRUE.
    for (HWND window : topLevel)
        if (IsWindow(window) && !proc(window, param))
            break;
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    if (w == nullptr)
        return 0;
    if (processId)
        *processId = GetCurrentProcessId();
    return w->threadId;
}

UINT RegisterWindowMessageW(LPCWSTR name)
{
    if (name == nullptr || name[0] == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(gLock);
    auto it = gRegisteredMessages.find(ToWString(name));
    if (it != gRegisteredMessages.end())
        return it->second;
    // Entries are not removed, so the map's size is the next free number: the first name gets
    // 0xC000, the second 0xC001. The same name gives the same id in any thread, and after 0xFFFF
    // new names get 0.
    UINT id = 0xC000 + static_cast<UINT>(gRegisteredMessages.size());
    if (id > 0xFFFF)
        return 0;
    gRegisteredMessages[ToWString(name)] = id;
    return id;
}

// --- message boxes and signals ----------------------------------------------------------------------

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    std::string captionUtf8 = ToUtf8(ToWString(caption));
    std::string textUtf8 = ToUtf8(ToWString(text));
    // Copied under the lock and called without it, so the hook may call back into this code or
    // block.
    MessageBoxHook hook;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        hook = gMessageBoxHook;
    }
    if (hook)
        hook(captionUtf8.c_str(), textUtf8.c_str());
    if (PlatformShowsMessageBoxes())
        X11ShowMessageBox(captionUtf8.c_str(), textUtf8.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", captionUtf8.c_str(), textUtf8.c_str());
    // The low four bits select the buttons and the rest are icon and option flags: 0x14 still
    // means MB_YESNO. The answer is not the user's choice: Yes for a yes/no box and OK for all
    // others.
    UINT buttons = type & 0xF;
    return buttons == MB_YESNO ? IDYES : IDOK;
}

bool PlatformShowsMessageBoxes()
{
    const char* noBoxes = std::getenv("QORVA_NO_MESSAGE_BOXES");
    // Any non-empty value turns the boxes off, "0" included. The text then goes to stderr.
    return X11Available() && (noBoxes == nullptr || noBoxes[0] == 0);
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text)
{
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SetWindowTextW(item, text) : FALSE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char* textUtf8)
{
    const std::string narrow = textUtf8 != nullptr ? textUtf8 : "";
    // A UTF-8 byte yields at most one UTF-16 unit, four bytes making two at the most, so the byte
    // count plus a terminator is enough.
    std::vector<char16_t> wide(narrow.size() + 1);
    PlatformUtf8ToUtf16(narrow.c_str(), wide.data(), wide.size());
    return SetDlgItemTextW(dialog, id, wide.data());
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount)
{
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr)
    {
        // The buffer is emptied when the control is missing, so a caller that ignores the result
        // does not read old text.
        if (buffer != nullptr && maxCount > 0)
            buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, buffer, maxCount));
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SendMessageW(item, message, wParam, lParam) : 0;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name)
{
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    // Stock icons IDI_APPLICATION (32512) to IDI_SHIELD (32518) stand for themselves.
    if (instance == nullptr && id >= 32512 && id <= 32518)
        return reinterpret_cast<HICON>(id);
    return nullptr;
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    gMessageBoxHook = hook;
}

void InstallCloseSignalHandler()
{
    static std::once_flag once;
    // The descriptor and the semaphore are made before the handlers are installed, because a
    // signal can arrive right after sigaction and the handler uses both.
    std::call_once(once, [] {
        gSignalFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        sem_init(&gCloseSignalWatch, 0, 0);
        struct sigaction action{};
        action.sa_handler = OnCloseSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    });
}

int WaitForCloseSignal()
{
    // Makes sure the semaphore exists before the wait on it. Each signal posts it once, so each
    // gives one return, but the number returned is that of the latest signal.
    InstallCloseSignalHandler();
    while (sem_wait(&gCloseSignalWatch) != 0 && errno == EINTR)
    {
    }
    return gLastCloseSignal.load();
}

bool HasCloseSignalWindow()
{
    return gCloseSignalWindow.load() != nullptr;
}

unsigned GetCloseSignalsReceived()
{
    return gCloseSignalsReceived.load();
}

// Falls behind the received count while a signal is still waiting for the window's thread. A
// watchdog can compare the two to see whether that thread responds.
unsigned GetCloseSignalsAnswered()
{
    return gCloseSignalsAnswered.load();
}

void SetCloseSignalWindow(HWND window)
{
    // From here on the signals no longer end the process by themselves. One that arrived before
    // the window was set is still pending and closes it at its thread's next retrieval.
    InstallCloseSignalHandler();
    gCloseSignalWindow.store(window);
}

bool PlatformHasDisplay() { return X11Available(); }

unsigned long PlatformGetX11Window(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    return w ? w->xwindow : 0;
}

void PlatformSetPointerHidden(bool hidden)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    gPointerHidden = hidden;
    for (auto& entry : gWindows)
        if (entry.second->xwindow != 0)
            X11SetPointerHidden(entry.second->xwindow, hidden);
}

void PlatformSelectTouchOnDisplay(HWND window, bool enable)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    // Without an X window nothing is done now; CreateOnDisplay asks IsTouchWindow and selects
    // touches when it makes one.
    if (w != nullptr && w->xwindow != 0)
        X11SelectTouch(w->xwindow, enable);
}

unsigned long PlatformSetWindowVisual(HWND window, unsigned long visualId)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    UserWindow* w = Find(window);
    if (w == nullptr)
        return 0;
    if (w->xwindow != 0 && w->visualId != visualId)
    {
        // An X window keeps the visual it was made with: make it again with the new one.
        X11DestroyWindow(w->xwindow);
        w->xwindow = 0;
    }
    // Stored before the window is made, since CreateOnDisplay passes it to the display. A hidden
    // window gets its X window too, but is not shown.
    w->visualId = visualId;
    if (w->visible)
        ShowOnDisplay(*w);
    else
        CreateOnDisplay(*w);
    // The id may differ from the one before the call, so anything bound to the old X window has to
    // be set up again with this one. It is 0 for a child window or without a display.
    return w->xwindow;
}
