/*
 * Checks windows, message retrieval, timers, close signals, modules and text conversion against
 * the behaviour of Windows. The window tests share a fixture whose procedure appends each message
 * it gets to a trace, so a test can clear the trace, act and compare the exact order. That
 * procedure also posts a quit with code 7 on WM_DESTROY, so destroying a window leaves a WM_QUIT
 * that the test reads or the fixture drains. Windows belong to the thread that created them, and
 * messages from other threads or signals are handled only while that thread retrieves messages.
 */
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A window procedure is a plain function and has no way to the fixture except through this
// pointer. Null turns recording off.
std::vector<UINT>* gTrace = nullptr;
// The answer to WM_CREATE: 0 lets the creation go on, -1 makes it fail. SetUp resets it for each
// test.
LRESULT gCreateResult = 0;

// Records before handling, so a message sent from within the handling of another follows its cause
// in the trace. WM_CREATE and WM_DESTROY are answered here and do not reach DefWindowProcW.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (gTrace)
        gTrace->push_back(message);
    switch (message)
    {
    case WM_CREATE:
        return gCreateResult;
    case WM_DESTROY:
        PostQuitMessage(7);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Registers the class before each test and removes it afterwards. A test has to destroy its own
// windows, because the class cannot be unregistered while one of them exists.
struct WindowClassFixture : ::testing::Test
{
    const char16_t* kClass = u"TestWndClass";
    std::vector<UINT> trace;

    void SetUp() override
    {
        gTrace = &trace;
        gCreateResult = 0;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = RecordingProc;
        // Holds two 8-byte values, at offsets 0 and 8.
        wc.cbWndExtra = 16;
        wc.lpszClassName = kClass;
        ASSERT_NE(RegisterClassExW(&wc), 0);
    }

    void TearDown() override
    {
        // The trace dies with the fixture, so a later call of the procedure must not find a
        // pointer to it.
        gTrace = nullptr;
        // Drain what the test left behind so the next one starts with an empty queue.
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
        }
        // Doubles as a check for windows the test left open, since those make it fail.
        EXPECT_TRUE(UnregisterClassW(kClass, nullptr));
    }

    // Later checks count on this geometry and on the five letters of the title: left 10, top 20,
    // width 300, height 200.
    HWND Create(DWORD style = 0, HWND parent = nullptr, void* param = nullptr)
    {
        return CreateWindowExW(0, kClass, u"title", style, 10, 20, 300, 200, parent, nullptr, nullptr, param);
    }
};

TEST_F(WindowClassFixture, RegisteringTwiceFailsAndAClassWithWindowsStays)
{
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = kClass;
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    HWND w = Create();
    ASSERT_NE(w, nullptr);
    // A refused call has to leave the class registered, as TearDown still unregisters it.
    EXPECT_FALSE(UnregisterClassW(kClass, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowClassFixture, CreationAndDestructionSendMessagesInWindowsOrder)
{
    HWND hidden = Create();
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(trace, (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));

    trace.clear();
    HWND shown = Create(WS_VISIBLE);
    ASSERT_NE(shown, nullptr);
    // The first five messages are those of the hidden window; WS_VISIBLE adds showing, activation
    // and focus, in that order.
    EXPECT_EQ(trace, (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE,
                                        WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(GetActiveWindow(), shown);

    trace.clear();
    EXPECT_TRUE(DestroyWindow(shown));
    // Visibility, activation and focus are given up before WM_DESTROY, while the window still
    // exists, and WM_NCDESTROY is the last message it gets.
    EXPECT_EQ(trace, (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATE, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(shown));
    // The other window is hidden, so activation does not pass to it.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    DestroyWindow(hidden);
}

TEST_F(WindowClassFixture, CreateReturningMinusOneFailsTheCreation)
{
    gCreateResult = -1;
    EXPECT_EQ(Create(), nullptr);
    // WM_SIZE and WM_MOVE are missing because the creation stops at WM_CREATE. The half-made
    // window still gets both final messages, so its procedure can free what it set up.
    EXPECT_EQ(trace, (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowClassFixture, MessagesAreRetrievedInWindowsOrder)
{
    HWND w = Create(WS_VISIBLE); // visible and never painted: WM_PAINT is pending
    ASSERT_NE(w, nullptr);
    UINT_PTR timer = SetTimer(w, 5, 10, nullptr);
    ASSERT_NE(timer, 0u);
    // Sleeping 20 ms makes the 10 ms timer due before the first peek. With the quit, the posted
    // messages and the paint also waiting, only the retrieval order decides what comes out.
    Sleep(20);
    // Called before both posts, yet reported after them: the quit waits until the posted messages
    // are gone.
    PostQuitMessage(3);
    PostMessageW(w, WM_USER + 1, 11, 22);
    PostMessageW(w, WM_USER + 2, 0, 0);

    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    EXPECT_EQ(m.wParam, 11u);
    EXPECT_EQ(m.lParam, 22);
    // Equal ends of the range select a single message number. This empties the posted messages,
    // which lets the quit through next.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 2u);

    // The quit comes before painting and timers, and GetMessage reports it with 0.
    EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);

    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
    // A window that is not validated keeps WM_PAINT pending, and the next peek would return it
    // again instead of the timer.
    DispatchMessageW(&m); // DefWindowProcW validates
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)); // the timer is not due again yet
    EXPECT_TRUE(KillTimer(w, 5));
    EXPECT_FALSE(KillTimer(w, 5));
    DestroyWindow(w);
}

std::atomic<int> gTimerProcCalls{0};
void CountingTimerProc(HWND, UINT message, UINT_PTR, DWORD)
{
    if (message == WM_TIMER)
        gTimerProcCalls++;
}

TEST_F(WindowClassFixture, ThreadTimerCallsItsProcedureThroughDispatch)
{
    gTimerProcCalls = 0;
    // Without a window the id passed in is not kept: the call returns one of its own, and
    // KillTimer needs that value.
    UINT_PTR id = SetTimer(nullptr, 0, 10, CountingTimerProc);
    ASSERT_NE(id, 0u);
    MSG m;
    // No window is involved, so DispatchMessageW has to call the timer procedure itself. Ending on
    // the third call and not after a fixed time means a slow machine only takes longer.
    // GetMessageW blocks between the ticks.
    while (gTimerProcCalls < 3 && GetMessageW(&m, nullptr, 0, 0))
        DispatchMessageW(&m);
    EXPECT_EQ(gTimerProcCalls, 3);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(WindowClassFixture, PostedMessagesOfADestroyedWindowAreDropped)
{
    HWND parent = Create();
    HWND child = Create(WS_CHILD, parent);
    ASSERT_NE(child, nullptr);
    PostMessageW(child, WM_USER, 0, 0);
    trace.clear();
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(child));
    // Parent destroy, child destroy and both final messages.
    EXPECT_EQ(trace, (std::vector<UINT>{WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY}));
    MSG m;
    // Parent and child each post a quit, but only one WM_QUIT comes out, as a second request
    // before the first is read adds nothing. The WM_USER posted to the child would have come
    // before it, so it is gone.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)); // the quits posted by WM_DESTROY
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowClassFixture, ExtraBytesAndUserData)
{
    HWND w = Create();
    // The call returns the previous value, which is 0 in fresh extra bytes.
    EXPECT_EQ(SetWindowLongPtrW(w, 0, 0x1234), 0);
    EXPECT_EQ(SetWindowLongPtrW(w, 8, 0x5678), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, 0), 0x1234);
    EXPECT_EQ(GetWindowLongPtrW(w, 8), 0x5678);
    // An 8-byte value at offset 9 would end at 17. The 0 returned could also be an old value, so
    // only the last error shows the failure.
    EXPECT_EQ(SetWindowLongPtrW(w, 9, 1), 0); // past the 16 extra bytes
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetWindowLongPtrW(w, GWLP_USERDATA, 42);
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 42);
    RECT r;
    // The window rectangle is in screen coordinates, so its bottom is 20 + 200 = 220. The client
    // rectangle starts at 0 and has the full 300 by 200, so no frame is taken off.
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 220);
    ASSERT_TRUE(GetClientRect(w, &r));
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    char16_t title[16];
    // The returned length leaves out the terminator.
    EXPECT_EQ(GetWindowTextW(w, title, 16), 5);
    EXPECT_EQ(std::u16string(title), u"title");
    DestroyWindow(w);
}

// Positions and sizes at the ends of the int range (a script's Display.SetParams) move and size the
// window with its edges held to the range instead of overflowing.
TEST_F(WindowClassFixture, PositionsAndSizesAtTheIntRangesEndsHoldTheEdges)
{
    HWND w = Create();
    // Each edge is position plus size, held to the int range. INT_MIN + INT_MAX is exactly -1 and
    // needs no holding, while 1 + INT_MAX is held at INT_MAX. A negative size counts as 0, so x 5
    // with width -3 gives a right edge of 5, and y 6 with height 7 gives a bottom of 13.
    const struct
    {
        int x, y, cx, cy;
        UINT flags;
        LONG left, top, right, bottom;
    } cases[] = {
        {INT_MAX, INT_MAX, 0, 0, SWP_NOSIZE | SWP_NOZORDER, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {0, 0, INT_MAX, INT_MAX, SWP_NOMOVE | SWP_NOZORDER, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, SWP_NOZORDER, INT_MIN, INT_MIN, -1, -1},
        {1, 2, INT_MAX, INT_MAX, SWP_NOZORDER, 1, 2, INT_MAX, INT_MAX},
        {5, 6, -3, 7, SWP_NOZORDER, 5, 6, 5, 13},
    };
    // The cases run in order on one window, and the second depends on the first: SWP_NOMOVE keeps
    // the left and top at INT_MAX, so adding a size of INT_MAX has to be held there.
    for (const auto& c : cases)
    {
        EXPECT_TRUE(SetWindowPos(w, nullptr, c.x, c.y, c.cx, c.cy, c.flags));
        RECT r;
        ASSERT_TRUE(GetWindowRect(w, &r));
        EXPECT_EQ(r.left, c.left) << c.x << " " << c.cx;
        EXPECT_EQ(r.top, c.top) << c.y << " " << c.cy;
        EXPECT_EQ(r.right, c.right) << c.x << " " << c.cx;
        EXPECT_EQ(r.bottom, c.bottom) << c.y << " " << c.cy;
    }
    DestroyWindow(w);
}

TEST_F(WindowClassFixture, OtherThreadsPostAndSendToTheOwner)
{
    HWND w = Create();
    // The send blocks until the owner has run the procedure, which it does only while retrieving
    // messages. The loop must therefore come before the join, or the two threads would wait for
    // each other.
    std::thread other([w] {
        // SendMessageW from another thread runs the procedure on the owner and returns its result.
        LRESULT r = SendMessageW(w, WM_ERASEBKGND, 0, 0);
        PostMessageW(w, WM_USER + 9, static_cast<WPARAM>(r), 0);
    });
    MSG m;
    bool got = false;
    while (!got && GetMessageW(&m, nullptr, 0, 0))
    {
        if (m.message == WM_USER + 9)
        {
            EXPECT_EQ(m.wParam, 1u); // DefWindowProcW answers 1 to WM_ERASEBKGND
            got = true;
        }
        DispatchMessageW(&m);
    }
    other.join();
    EXPECT_TRUE(got);
    DestroyWindow(w);
}

// SIGTERM, SIGINT and SIGHUP each close the registered window; each is counted as received when it
// arrives and as answered once the window's thread has turned it into WM_CLOSE, and it wakes the
// watchdog's wait with its number.
TEST_F(WindowClassFixture, TerminationSignalsCloseTheRegisteredWindow)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        SCOPED_TRACE(signal);
        trace.clear();
        HWND w = Create();
        // The window must be known before the signal is raised, since that is the one to be
        // closed.
        SetCloseSignalWindow(w);
        const unsigned receivedBefore = GetCloseSignalsReceived();
        std::raise(signal);
        // raise returns only after a handler it triggers has returned, so the received count can
        // be read at once. The answered count has to lag behind, because this thread has not
        // retrieved a message yet.
        EXPECT_EQ(GetCloseSignalsReceived(), receivedBefore + 1);
        EXPECT_NE(GetCloseSignalsAnswered(), receivedBefore + 1);
        EXPECT_EQ(WaitForCloseSignal(), signal);
        MSG m;
        int dispatched = 0;
        // Nothing in this loop dispatches, so WM_CLOSE has to reach the procedure without
        // DispatchMessageW. The loop ends when GetMessageW returns 0 for the quit posted by
        // WM_DESTROY.
        while (GetMessageW(&m, nullptr, 0, 0))
            dispatched++;
        // WM_CLOSE reached the procedure, whose default handling destroyed the window, whose
        // WM_DESTROY posted the quit.
        EXPECT_EQ(m.wParam, 7u);
        EXPECT_FALSE(IsWindow(w));
        EXPECT_NE(std::find(trace.begin(), trace.end(), static_cast<UINT>(WM_CLOSE)), trace.end());
        EXPECT_EQ(GetCloseSignalsAnswered(), receivedBefore + 1);
        // The window is gone by now, so a later signal must not be aimed at it.
        SetCloseSignalWindow(nullptr);
    }
}

TEST_F(WindowClassFixture, ShowingAnotherWindowMovesActivation)
{
    HWND a = Create(WS_VISIBLE);
    trace.clear();
    HWND b = Create(WS_VISIBLE);
    EXPECT_EQ(GetActiveWindow(), b);
    ShowWindow(b, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(b));
    // The first window is still visible but does not become active by itself; it takes the
    // SetActiveWindow call below.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    SetActiveWindow(a);
    EXPECT_EQ(GetActiveWindow(), a);
    DestroyWindow(b);
    DestroyWindow(a);
}

TEST(WindowMessages, RegisteredMessagesAreStablePerName)
{
    UINT a = RegisterWindowMessageW(u"QorvaTestIdentityMessage");
    UINT b = RegisterWindowMessageW(u"QorvaTestIdentityMessage");
    UINT c = RegisterWindowMessageW(u"OtherMessage");
    // Windows reserves the numbers from 0xC000 to 0xFFFF for registered messages, which keeps them
    // apart from those counted up from WM_USER.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

int FakeDllGetVersion(void* info)
{
    static_cast<DWORD*>(info)[1] = 6; // major version after the size field
    return 0;
}

TEST(Modules, BuiltinModulesAndRealLibraries)
{
    BuiltinExport exports[] = {{"DllGetVersion", reinterpret_cast<FARPROC>(reinterpret_cast<void*>(FakeDllGetVersion))}};
    RegisterBuiltinModule("shell32.dll", exports, 1);
    // The directory and the upper case are both ignored when the name is matched with
    // "shell32.dll".
    HMODULE shell = LoadLibraryW(u"C:\\Windows\\System32\\SHELL32.DLL");
    ASSERT_NE(shell, nullptr);
    auto get = reinterpret_cast<int (*)(void*)>(reinterpret_cast<void*>(GetProcAddress(shell, "DllGetVersion")));
    ASSERT_NE(get, nullptr);
    DWORD info[5] = {20, 0, 0, 0, 0};
    EXPECT_EQ(get(info), 0);
    EXPECT_EQ(info[1], 6u);
    EXPECT_EQ(GetProcAddress(shell, "Missing"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(shell));

    // A name without a builtin module goes to the real shared libraries. Calling cos(0), which is
    // 1, shows that the address found is usable.
    HMODULE libm = LoadLibraryW(u"libm.so.6");
    ASSERT_NE(libm, nullptr);
    auto cosine = reinterpret_cast<double (*)(double)>(reinterpret_cast<void*>(GetProcAddress(libm, "cos")));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    FreeLibrary(libm);
    EXPECT_EQ(LoadLibraryW(u"no-such-library.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Kernel, SystemErrorTextsAndTimerPeriods)
{
    char16_t buffer[128];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer, 128, nullptr);
    EXPECT_EQ(std::u16string(buffer, n), u"Access is denied.\r\n");
    // An unknown code yields length 0 here, whereas FormatSystemErrorMessage puts the number into
    // a text.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 999999, 0, buffer, 128, nullptr), 0u);
    // Counted from the current value, as other code in the process may hold a request. Each begin
    // is paired with an end of the same period.
    int before = GetTimerPeriodRequestCount();
    EXPECT_EQ(timeBeginPeriod(1), 0u);
    EXPECT_EQ(GetTimerPeriodRequestCount(), before + 1);
    EXPECT_EQ(timeEndPeriod(1), 0u);
    EXPECT_EQ(GetTimerPeriodRequestCount(), before);
}

TEST(Kernel, Utf16RoundTripKeepsSurrogatePairs)
{
    const char* utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // A, e-acute, euro, an emoji
    char16_t wide[16];
    size_t n = PlatformUtf8ToUtf16(utf8, wide, 16);
    // The 1 + 2 + 3 + 4 bytes become 1 + 1 + 1 + 2 = 5 units, as the emoji needs a surrogate pair.
    EXPECT_EQ(n, 5u);
    // The emoji is U+1F600. Less 0x10000 that is 0xF600, whose upper ten bits 0x3D give 0xD800 +
    // 0x3D = 0xD83D and whose lower ten bits 0x200 give 0xDC00 + 0x200 = 0xDE00.
    EXPECT_EQ(wide[3], 0xD83D);
    EXPECT_EQ(wide[4], 0xDE00);
    char back[32];
    PlatformUtf16ToUtf8(wide, back, sizeof(back));
    EXPECT_STREQ(back, utf8);
    char small[4];
    // The two characters and the terminator take 1 + 2 + 1 = 4 bytes. The euro needs 3 more and is
    // left out whole, so the result stays valid UTF-8.
    PlatformUtf16ToUtf8(wide, small, sizeof(small)); // room for "A" and the 2-byte e-acute only
    EXPECT_STREQ(small, "A\xC3\xA9");
}
} // namespace

TEST_F(WindowClassFixture, ChildStyleWithoutParentIsRefused)
{
    EXPECT_EQ(Create(WS_CHILD | WS_VISIBLE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
    // The refusal comes before the procedure is called, so not even WM_GETMINMAXINFO is recorded.
    EXPECT_TRUE(trace.empty());
    HWND parent = Create();
    ASSERT_NE(parent, nullptr);
    HWND child = Create(WS_CHILD, parent);
    EXPECT_NE(child, nullptr);
    // Takes the child along, so no window keeps the class from being unregistered.
    DestroyWindow(parent);
}

TEST(Modules, SystemLibraryStandInsAnswerLikeWindows)
{
    RegisterSystemLibraryStandIns();
    RegisterSystemLibraryStandIns();  // idempotent
    HMODULE user32 = LoadLibraryW(u"USER32.dll");
    ASSERT_NE(user32, nullptr);
    auto setAware = reinterpret_cast<BOOL (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetProcessDPIAware")));
    ASSERT_NE(setAware, nullptr);
    EXPECT_EQ(setAware(), TRUE);
    FreeLibrary(user32);

    HMODULE shell = LoadLibraryW(u"shell32.dll");
    ASSERT_NE(shell, nullptr);
    auto get = reinterpret_cast<int32_t (*)(DWORD*)>(reinterpret_cast<void (*)()>(GetProcAddress(shell, "DllGetVersion")));
    ASSERT_NE(get, nullptr);
    struct Case { DWORD size; bool accepted; };
    // The caller states the size of its structure in the first field: 20 and 24 are accepted, 16
    // and 0 are refused with a negative result and the version field left at 0.
    const Case cases[] = {{20, true}, {24, true}, {16, false}, {0, false}};
    for (const Case& c : cases)
    {
        // Six DWORDs are 24 bytes, enough for the largest size claimed; a shorter array could be
        // written past its end.
        DWORD info[6] = {c.size, 0, 0, 0, 0, 0};
        EXPECT_EQ(get(info) >= 0, c.accepted) << c.size;
        EXPECT_EQ(info[1], c.accepted ? 6u : 0u) << c.size;
    }
    FreeLibrary(shell);
}
