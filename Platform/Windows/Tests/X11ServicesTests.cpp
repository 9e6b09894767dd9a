// Clipboard, cursors and dialogs through a real X server: a child process of this test executable
// runs with DISPLAY pointing at a private Xvfb, and a second connection plays the other client (or
// the user) through the server.
#include "Platform/Windows/WinClipboard.h"
#include "Platform/Windows/Tests/XvfbServer.h"
#include "Platform/Windows/WinCursors.h"
#include "Platform/Windows/WinDialogs.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
bool InServicesChild() { return std::getenv("QORVA_X11_SERVICES_CHILD") != nullptr; }

// Pumps this process's messages (which also answers selection requests) for a while.
void Pump(int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 10)
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        usleep(10000);
    }
}

// The other client asks for the CLIPBOARD as UTF-8 while this process keeps pumping.
std::string ReadClipboardAsAnotherClient(Display* other)
{
    Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(other, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(other, "UTF8_STRING", False);
    Atom property = XInternAtom(other, "TEST_PROPERTY", False);
    XConvertSelection(other, clipboard, utf8, property, w, CurrentTime);
    XFlush(other);
    std::string text = "<no answer>";
    for (int i = 0; i < 2000; ++i)
    {
        Pump(10);
        XEvent e;
        if (XCheckTypedWindowEvent(other, w, SelectionNotify, &e))
        {
            text.clear();
            if (e.xselection.property == None)
                return "<refused>";
            Atom type;
            int format;
            unsigned long count, remaining;
            unsigned char* data = nullptr;
            XGetWindowProperty(other, w, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &remaining, &data);
            if (data != nullptr)
            {
                text.assign(reinterpret_cast<char*>(data), count);
                XFree(data);
            }
            break;
        }
    }
    XDestroyWindow(other, w);
    return text;
}

TEST(X11ServicesChild, ClipboardIsSharedWithOtherClients)
{
    if (!InServicesChild())
        GTEST_SKIP() << "runs only as the child of X11Services.UnderXvfb";
    ASSERT_TRUE(PlatformHasDisplay());
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);

    // This process sets text: the other client reads it in UTF-8.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    std::memcpy(GlobalLock(block), u"h\u00e9llo", 12);
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
    EXPECT_EQ(ReadClipboardAsAnotherClient(other), "h\xC3\xA9llo");

    // The other client takes the selection: this process reads its text.
    Window owner = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(other, "CLIPBOARD", False);
    XSetSelectionOwner(other, clipboard, owner, CurrentTime);
    XFlush(other);
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    // Answer the request this process is about to make from a second thread of the test.
    pid_t answerer = fork();
    if (answerer == 0)
    {
        Display* d = XOpenDisplay(nullptr);
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        Atom cb = XInternAtom(d, "CLIPBOARD", False);
        XSetSelectionOwner(d, cb, w, CurrentTime);
        XSync(d, False);
        // Blocks until the request comes, so it is answered well within the reader's wait whatever
        // the load; the alarm ends a child that is never asked.
        alarm(60);
        XEvent e;
        XIfEvent(
            d, &e, [](Display*, XEvent* event, XPointer window) {
                return event->type == SelectionRequest && event->xselectionrequest.owner == *reinterpret_cast<Window*>(window)
                           ? True
                           : False;
            },
            reinterpret_cast<XPointer>(&w));
        const char text[] = "from another client";
        XSelectionRequestEvent& r = e.xselectionrequest;
        XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.property = r.property;
        reply.time = r.time;
        XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XSync(d, False);
        _exit(0);
    }
    // Wait until the answerer owns the selection (it replaces the first owner).
    for (int i = 0; i < 2000 && XGetSelectionOwner(other, clipboard) == owner; ++i)
        usleep(10000);
    ASSERT_NE(XGetSelectionOwner(other, clipboard), owner);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(GlobalLock(data))), u"from another client");
    GlobalUnlock(data);
    CloseClipboard();
    int status = 0;
    waitpid(answerer, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Emptying the clipboard leaves other clients nothing to read.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(ReadClipboardAsAnotherClient(other), "<refused>");
    XCloseDisplay(other);
}

TEST(X11ServicesChild, CursorsAreXcursorImagesShownOverTheWindows)
{
    if (!InServicesChild())
        GTEST_SKIP();
    EXPECT_GT(GetSystemMetrics(SM_CXCURSOR), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = 4;
    header.bV5Height = 4;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(GetDC(nullptr), &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(color, nullptr);
    std::memset(bits, 0xFF, 64);
    ICONINFO info{FALSE, 1, 2, CreateBitmap(4, 4, 1, 1, nullptr), color};
    HCURSOR cursor = CreateIconIndirect(&info);
    ASSERT_NE(cursor, nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"CursorWindow";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, u"CursorWindow", u"cursor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                                  nullptr, nullptr, nullptr, nullptr);
    SetCursor(cursor);
    EXPECT_EQ(GetCursor(), cursor);
    SetCursor(nullptr);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_TRUE(DestroyCursor(cursor));
    DeleteObject(info.hbmMask);
    DeleteObject(color);
    DestroyWindow(window);
    // The server is still well: a round trip answers.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XSync(other, False);
    XCloseDisplay(other);
}

enum { kXDialog = 710, kXCheck = 21 };
const DialogItemResource kXItems[] = {
    {IDOK, "Button", WS_VISIBLE | BS_DEFPUSHBUTTON, "Play!", 10, 40, 50, 14},
    {kXCheck, "Button", WS_VISIBLE | BS_AUTOCHECKBOX, "Windowed", 10, 10, 60, 10},
};
const DialogResource kXResource{kXDialog, WS_POPUP | WS_CAPTION, 0, "X dialog", 120, 60, kXItems, 2};
unsigned long gDialogXWindow = 0;
int gChecked = -1;

INT_PTR XDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
    {
        gChecked = static_cast<int>(SendMessageW(GetDlgItem(dialog, kXCheck), BM_GETCHECK, 0, 0));
        EndDialog(dialog, 1);
    }
    return message == WM_INITDIALOG || message == WM_COMMAND;
}

unsigned long gBoxPixel = 0, gBackgroundPixel = 0;

void SendButtonAndKey(HWND dialog, int)
{
    gDialogXWindow = PlatformGetX11Window(dialog);
    // Requests of two connections reach the server in no fixed order: a round trip on the process's
    // own connection is what makes its map (and below, its drawing) done before the user reads.
    Display* process = static_cast<Display*>(X11NativeDisplay());
    XSync(process, False);
    Display* user = XOpenDisplay(nullptr);
    // The dialog draws itself: the check box's white square on the grey face, read back from the server.
    XWindowAttributes attributes{};
    for (int i = 0; i < 1000; ++i)
    {
        XGetWindowAttributes(user, gDialogXWindow, &attributes);
        if (attributes.map_state == IsViewable)
            break;
        usleep(20000);
    }
    EXPECT_EQ(attributes.map_state, IsViewable);
    InvalidateRect(dialog, nullptr, FALSE);
    UpdateWindow(dialog);
    XSync(process, False);
    if (XImage* image = XGetImage(user, gDialogXWindow, 0, 0, 120, 60, AllPlanes, ZPixmap))
    {
        gBoxPixel = XGetPixel(image, 20, 22) & 0xFFFFFF;
        gBackgroundPixel = XGetPixel(image, 5, 5) & 0xFFFFFF;
        XDestroyImage(image);
    }
    // A click on the check box (15,16 90x16 in pixels), then Return, as the server delivers them.
    XEvent e{};
    e.xbutton.type = ButtonPress;
    e.xbutton.window = gDialogXWindow;
    e.xbutton.button = Button1;
    e.xbutton.x = 20;
    e.xbutton.y = 20;
    e.xbutton.same_screen = True;
    XSendEvent(user, gDialogXWindow, False, ButtonPressMask, &e);
    XEvent k{};
    k.xkey.type = KeyPress;
    k.xkey.window = gDialogXWindow;
    k.xkey.keycode = XKeysymToKeycode(user, XStringToKeysym("Return"));
    k.xkey.same_screen = True;
    XSendEvent(user, gDialogXWindow, False, KeyPressMask, &k);
    XFlush(user);
    XCloseDisplay(user);
}

TEST(X11ServicesChild, DialogsAreDrawnAndAnswerClicksAndKeysThroughTheServer)
{
    if (!InServicesChild())
        GTEST_SKIP();
    RegisterDialogResource(&kXResource);
    SetDialogCreatedHook(SendButtonAndKey);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kXDialog), nullptr, XDialogProc, 0), 1);
    SetDialogCreatedHook(nullptr);
    EXPECT_NE(gDialogXWindow, 0u);
    EXPECT_EQ(gChecked, BST_CHECKED) << "the click reached the check box";
    EXPECT_EQ(gBoxPixel, 0xFFFFFFu);
    EXPECT_EQ(gBackgroundPixel, 0xF0F0F0u);
}

std::string ReadServicesCommand(const std::string& command)
{
    std::string out;
    if (FILE* f = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), f))
            out += buffer;
        pclose(f);
    }
    return out;
}

TEST(X11Services, UnderXvfb)
{
    if (InServicesChild())
        GTEST_SKIP();
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("640x480x24");
    const std::string& display = server.DisplayName();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    std::string command = "QORVA_X11_SERVICES_CHILD=1 QORVA_NO_MESSAGE_BOXES=1 DISPLAY=" + display + " timeout 60 /proc/" +
                          std::to_string(getpid()) + "/exe --gtest_filter=X11ServicesChild.* 2>&1";
    std::string output = ReadServicesCommand(command);
    EXPECT_NE(output.find("[  PASSED  ] 3 tests"), std::string::npos) << output;
}
} // namespace
