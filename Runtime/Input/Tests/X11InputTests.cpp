// Real key presses under a private Xvfb server, sent with XTest, through the window layer's X11
// translation and the input back end into the input manager. The X11 part runs in a child process
// of this test executable (the display connection is opened once per process).

#include "Input/InputManager.h"
#include "Input/RawInputBackend.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/Tests/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
bool InChild() { return std::getenv("QORVA_X11_INPUT_CHILD") != nullptr; }

HWND gWindow = nullptr;
std::vector<std::pair<UINT, WPARAM> > gKeyMessages;
int gRawInputMessages = 0;

LRESULT InputTestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)
        gKeyMessages.push_back({message, wParam});
    if (message == WM_INPUT)
        ++gRawInputMessages;
    bool handled = false;
    LRESULT result = HandleInputMessage(window, message, wParam, lParam, handled);
    if (handled)
        return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Pumps the window's messages until `done` holds, for at most a generous while (the server runs in
// another process; nothing here depends on how fast it is).
template<class Done>
bool PumpUntil(Done done)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end)
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (done())
            return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return false;
}

// A visible window of its own class whose input reaches a fresh input manager, made the current
// one; null when the window cannot be made.
InputManager* OpenInputWindow(const char16_t* className, const char16_t* title)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = InputTestProc;
    wc.lpszClassName = className;
    if (RegisterClassExW(&wc) == 0)
        return nullptr;
    gWindow = CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
    if (gWindow == nullptr)
        return nullptr;
    InputManager* input = NewObject<InputManager>();
    input->Reset();
    SetManagerInContext(kInputManager, input);
    InitializeInput(gWindow);
    ActivateInputDevices();
    return input;
}

size_t CountKeyUps()
{
    size_t n = 0;
    for (const auto& m : gKeyMessages)
        n += m.first == WM_KEYUP || m.first == WM_SYSKEYUP;
    return n;
}
size_t CountKeyDowns() { return gKeyMessages.size() - CountKeyUps(); }

// A keycode the server's map leaves empty, given the keysym.
KeyCode MapSpareKeycode(Display* x, KeySym sym)
{
    int minCode, maxCode;
    XDisplayKeycodes(x, &minCode, &maxCode);
    for (int code = maxCode; code >= minCode; --code)
    {
        int perCode = 0;
        KeySym* syms = XGetKeyboardMapping(x, static_cast<KeyCode>(code), 1, &perCode);
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && syms[i] == NoSymbol;
        XFree(syms);
        if (empty)
        {
            KeySym mapping[2] = {sym, sym};
            XChangeKeyboardMapping(x, code, 2, mapping, 1);
            XSync(x, False);
            return static_cast<KeyCode>(code);
        }
    }
    return 0;
}

TEST(X11InputChild, KeysFromTheServerReachTheInputManager)
{
    if (!InChild())
        GTEST_SKIP() << "runs only as the child of X11Input.UnderXvfb";
    ASSERT_TRUE(PlatformHasDisplay());
    InputManager* input = OpenInputWindow(u"QorvaX11InputTest", u"input");
    ASSERT_NE(input, nullptr);

    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    XSetInputFocus(x, PlatformGetX11Window(gWindow), RevertToParent, CurrentTime);
    XSync(x, False);
    const KeyCode eacute = MapSpareKeycode(x, XK_eacute);
    ASSERT_NE(eacute, 0);
    KeyCode altGr = XKeysymToKeycode(x, XK_ISO_Level3_Shift);
    if (altGr == 0)
        altGr = MapSpareKeycode(x, XK_ISO_Level3_Shift);
    ASSERT_NE(altGr, 0);

    struct Case
    {
        KeySym sym;
        KeyCode code;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {XK_a, 0, {97}},
        {XK_Shift_R, 0, {303}},
        {XK_KP_Enter, 0, {271}},
        {XK_Control_R, 0, {305}},
        {XK_ISO_Level3_Shift, altGr, {313, 306, 307}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sym);
        const KeyCode code = c.code != 0 ? c.code : XKeysymToKeycode(x, c.sym);
        ASSERT_NE(code, 0);
        const size_t upsBefore = CountKeyUps();
        const size_t downsBefore = CountKeyDowns();
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        XSync(x, False);
        ASSERT_TRUE(PumpUntil([&] { return CountKeyDowns() > downsBefore; }));
        input->InputEndFrame();
        UpdateInputDevices();
        for (int key : c.keys)
            EXPECT_TRUE(input->GetKeyDown(key)) << key;
        XTestFakeKeyEvent(x, code, False, CurrentTime);
        XSync(x, False);
        ASSERT_TRUE(PumpUntil([&] { return CountKeyUps() > upsBefore; }));
        input->InputEndFrame();
        UpdateInputDevices();
        for (int key : c.keys)
            EXPECT_FALSE(input->GetKey(key)) << key;
    }

    // A key whose keysym is é types it.
    input->InputEndFrame();
    XTestFakeKeyEvent(x, eacute, True, CurrentTime);
    XTestFakeKeyEvent(x, eacute, False, CurrentTime);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_h), True, CurrentTime);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_h), False, CurrentTime);
    XSync(x, False);
    EXPECT_TRUE(PumpUntil([&] { return std::string(input->GetInputString().c_str()) == "\xC3\xA9h"; }))
        << input->GetInputString().c_str();

    // Relative pointer motion arrives as raw mouse records: (10, 4) counts are a delta of (5, -2).
    input->InputEndFrame();
    UpdateInputDevices();
    gRawInputMessages = 0;
    XTestFakeRelativeMotionEvent(x, 10, 4, CurrentTime);
    XSync(x, False);
    ASSERT_TRUE(PumpUntil([] { return gRawInputMessages > 0; }));
    input->InputEndFrame();
    UpdateInputDevices();
    EXPECT_EQ(5.0f, input->GetMouseDelta(InputManager::kMouseAxisX));
    EXPECT_EQ(-2.0f, input->GetMouseDelta(InputManager::kMouseAxisY));
    // A wheel notch down is one step of the vertical scroll.
    gRawInputMessages = 0;
    XTestFakeButtonEvent(x, 5, True, CurrentTime);
    XTestFakeButtonEvent(x, 5, False, CurrentTime);
    XSync(x, False);
    ASSERT_TRUE(PumpUntil([] { return gRawInputMessages > 0; }));
    input->InputEndFrame();
    UpdateInputDevices();
    EXPECT_EQ(-1.0f, input->GetMouseDelta(InputManager::kMouseScrollY));

    XCloseDisplay(x);
    ShutdownInput();
    SetManagerInContext(kInputManager, nullptr);
    DestroySingleObject(input);
    DestroyWindow(gWindow);
}

// Presses a key (with AltGr held when asked) and releases it; the caller pumps.
void TypeKey(Display* x, KeyCode code, KeyCode altGr)
{
    if (altGr != 0)
        XTestFakeKeyEvent(x, altGr, True, CurrentTime);
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
    if (altGr != 0)
        XTestFakeKeyEvent(x, altGr, False, CurrentTime);
    XSync(x, False);
}

bool SetLayout(const char* layout)
{
    const std::string command = std::string("setxkbmap -layout ") + layout + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Under the layouts "ru", "gr", "pl" and "de" (setxkbmap): every letter key, found by the letter a
// US layout types on it, gives the key code of its letter (German swaps Y and Z, as its keys say),
// and keys typed with and without AltGr give exactly their characters in the input string.
TEST(X11InputChild, EveryLayoutKeepsItsLetterKeysAndTypesItsText)
{
    if (!InChild())
        GTEST_SKIP() << "runs only as the child of X11Input.LayoutsUnderXvfb";
    ASSERT_TRUE(PlatformHasDisplay());
    InputManager* input = OpenInputWindow(u"QorvaX11LayoutTest", u"layouts");
    ASSERT_NE(input, nullptr);

    // The keys by what a US layout types on them: the letters, 7 and the minus sign.
    ASSERT_TRUE(SetLayout("us"));
    std::map<KeySym, KeyCode> usKeys;
    {
        Display* us = XOpenDisplay(nullptr);
        ASSERT_NE(us, nullptr);
        for (KeySym sym = XK_a; sym <= XK_z; ++sym)
            usKeys[sym] = XKeysymToKeycode(us, sym);
        usKeys[XK_7] = XKeysymToKeycode(us, XK_7);
        usKeys[XK_minus] = XKeysymToKeycode(us, XK_minus);
        XCloseDisplay(us);
    }
    for (const auto& [sym, code] : usKeys)
        ASSERT_NE(0, code) << sym;
    auto key = [&](KeySym usSym) { return usKeys.at(usSym); };
    struct Typed
    {
        KeySym usSym;  // what the key types on a US layout
        bool altGr;
    };
    struct Layout
    {
        const char* name;
        const char* swapped;  // pairs of US letters whose keys the layout's key codes swap
        std::vector<Typed> keys;
        const char* text;  // UTF-8
    };
    Display* x = nullptr;
    const Layout layouts[] = {
        {"ru", "", {{XK_g, false}, {XK_h, false}, {XK_b, false}, {XK_d, false}, {XK_t, false}, {XK_n, false}}, "привет"},
        {"gr", "", {{XK_k, false}, {XK_a, false}, {XK_l, false}, {XK_h, false}, {XK_m, false}, {XK_e, false}, {XK_r, false}, {XK_a, false}},
         "καλημερα"},
        {"pl", "", {{XK_l, true}, {XK_o, true}, {XK_z, true}, {XK_a, false}}, "łóża"},
        // AltGr Q, AltGr 7, AltGr E, the key right of 0, then Y's key (which types z).
        {"de", "yz", {{XK_q, true}, {XK_7, true}, {XK_e, true}, {XK_minus, false}, {XK_y, false}}, "@{€ßz"},
    };
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        ASSERT_TRUE(SetLayout(layout.name));
        // A connection opened after the change reads the new map (AltGr's keycode).
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        XSetInputFocus(x, PlatformGetX11Window(gWindow), RevertToParent, CurrentTime);
        // A key held while the window's messages are pumped is not repeated, however long that takes.
        XAutoRepeatOff(x);
        XSync(x, False);
        for (char letter = 'a'; letter <= 'z'; ++letter)
        {
            char expected = letter;
            for (const char* pair = layout.swapped; pair[0] != 0; pair += 2)
                expected = letter == pair[0] ? pair[1] : letter == pair[1] ? pair[0] : expected;
            const size_t downsBefore = CountKeyDowns(), upsBefore = CountKeyUps();
            XTestFakeKeyEvent(x, key(XK_a + (letter - 'a')), True, CurrentTime);
            XSync(x, False);
            ASSERT_TRUE(PumpUntil([&] { return CountKeyDowns() > downsBefore; })) << letter;
            input->InputEndFrame();
            UpdateInputDevices();
            EXPECT_TRUE(input->GetKeyDown(expected)) << "the key of US " << letter << " is " << expected;
            XTestFakeKeyEvent(x, key(XK_a + (letter - 'a')), False, CurrentTime);
            XSync(x, False);
            ASSERT_TRUE(PumpUntil([&] { return CountKeyUps() > upsBefore; })) << letter;
            input->InputEndFrame();
            UpdateInputDevices();
            EXPECT_FALSE(input->GetKey(expected)) << letter;
        }
        const KeyCode altGr = XKeysymToKeycode(x, XK_ISO_Level3_Shift);
        input->InputEndFrame();
        for (const Typed& typed : layout.keys)
        {
            ASSERT_TRUE(!typed.altGr || altGr != 0) << "no AltGr key";
            TypeKey(x, key(typed.usSym), typed.altGr ? altGr : 0);
        }
        EXPECT_TRUE(PumpUntil([&] { return std::string(input->GetInputString().c_str()) == layout.text; }))
            << input->GetInputString().c_str();
        XCloseDisplay(x);
    }
    ShutdownInput();
    SetManagerInContext(kInputManager, nullptr);
    DestroySingleObject(input);
    DestroyWindow(gWindow);
}

TEST(X11Input, UnderXvfb)
{
    if (InChild())
        GTEST_SKIP();
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("640x480x24");
    const std::string& display = server.DisplayName();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    std::string command = "QORVA_X11_INPUT_CHILD=1 QORVA_NO_MESSAGE_BOXES=1 DISPLAY=" + display + " /proc/" +
                          std::to_string(getpid()) + "/exe --gtest_filter=X11InputChild.KeysFromTheServer* 2>&1";
    std::string output;
    if (FILE* f = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), f))
            output += buffer;
        pclose(f);
    }
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
}  // namespace

namespace
{
TEST(X11Input, LayoutsUnderXvfb)
{
    if (InChild())
        GTEST_SKIP();
    if (system("command -v Xvfb >/dev/null 2>&1") != 0 || system("command -v setxkbmap >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb or setxkbmap is not installed";
    XvfbServer server("640x480x24");
    const std::string& display = server.DisplayName();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    std::string command = "QORVA_X11_INPUT_CHILD=1 QORVA_NO_MESSAGE_BOXES=1 DISPLAY=" + display + " /proc/" +
                          std::to_string(getpid()) + "/exe --gtest_filter=X11InputChild.EveryLayout* 2>&1";
    std::string output;
    if (FILE* f = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), f))
            output += buffer;
        pclose(f);
    }
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
}  // namespace
