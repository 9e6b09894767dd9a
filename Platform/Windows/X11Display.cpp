#include "Platform/Windows/X11Display.h"
#include "Foundation/Log/Log.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <X11/Xcursor/Xcursor.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{
Display* gDisplay = nullptr;
Atom gDeleteWindow = 0;
Atom gNetWmName = 0;
Atom gUtf8String = 0;
Atom gClipboard = 0;
Atom gTargets = 0;
Atom gClipboardProperty = 0;
::Window gSelectionWindow = 0;
std::mutex gClipboardLock;
std::string gClipboardText;  // what this process offers while it owns the selection
bool gOwnsClipboard = false;
bool gOffersText = false;
GC gDrawGC = nullptr;

int gRandrEventBase = -1;

// A process that refused the display (batch mode) never opens it; a connection that broke is never
// used again. Both read on every call, from any thread.
std::atomic<bool> gDisplayRefused{false};
std::atomic<bool> gDisplayOpened{false};
std::atomic<bool> gDisplayLost{false};
// What the one attempt to open the connection found: DISPLAY unset (or empty), or the name that
// XOpenDisplay refused; written once, before gDisplayTried is set.
std::atomic<bool> gDisplayTried{false};
bool gDisplayNameMissing = false;
std::string gDisplayNameRefused;

// Xlib calls this, with the connection marked broken, from whichever call found the break; its
// default ends the process there. The process's own connection is marked lost and named in the log
// once; the window layer then closes the windows as the X server would have. Another connection of
// the process (a test's own) is named too and keeps Xlib's end (its exit handler is the default).
int OnDisplayIOError(Display* d)
{
    // errno tells nothing here: the break is found in the transport's own state, often long after
    // the call that set errno last.
    if (d == gDisplay && gDisplayLost.exchange(true))
        return 0;
    printf_console("Lost the connection to the X display \"%s\"\n", d != nullptr ? DisplayString(d) : "");
    return 0;
}

// Called after the handler above for the process's connection: returning lets Xlib go on, every
// later call on the connection failing at once. Xlib took the display's user lock for the handlers
// and keeps it on return; it is given back so that another thread waiting for the display (a device
// presenting) is not held for good.
void OnDisplayIOErrorExit(Display* d, void*)
{
    XUnlockDisplay(d);
}

// Xlib's default for an error reply ends the process too. An error of one request (a window that
// went away between two requests, a drawable a server that is shutting down dropped first) is
// logged, the first few of them, and the process goes on; those still read after the connection
// broke tell nothing more.
std::atomic<int> gErrorsLogged{0};
constexpr int kErrorsLoggedAtMost = 20;
int OnDisplayError(Display* d, XErrorEvent* e)
{
    if (d == gDisplay && gDisplayLost.load())
        return 0;
    const int logged = gErrorsLogged.fetch_add(1);
    if (logged < kErrorsLoggedAtMost)
        printf_console("X error %d of request %d.%d (serial %lu) on the X display \"%s\"\n", e->error_code, e->request_code,
                       e->minor_code, e->serial, d != nullptr ? DisplayString(d) : "");
    else if (logged == kErrorsLoggedAtMost)
        printf_console("Further X errors are not logged\n");
    return 0;
}

Display* OpenDisplay()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (gDisplayRefused.load())
            return;
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || name[0] == 0)
        {
            gDisplayNameMissing = true;
            gDisplayTried.store(true);
            return;
        }
        XInitThreads();
        XSetIOErrorHandler(OnDisplayIOError);
        XSetErrorHandler(OnDisplayError);
        gDisplay = XOpenDisplay(name);
        if (gDisplay == nullptr)
        {
            gDisplayNameRefused = name;
            gDisplayTried.store(true);
            return;
        }
        gDisplayTried.store(true);
        gDisplayOpened.store(true);
        XSetIOErrorExitHandler(gDisplay, OnDisplayIOErrorExit, nullptr);
        gDeleteWindow = XInternAtom(gDisplay, "WM_DELETE_WINDOW", False);
        gNetWmName = XInternAtom(gDisplay, "_NET_WM_NAME", False);
        gUtf8String = XInternAtom(gDisplay, "UTF8_STRING", False);
        gClipboard = XInternAtom(gDisplay, "CLIPBOARD", False);
        gTargets = XInternAtom(gDisplay, "TARGETS", False);
        gClipboardProperty = XInternAtom(gDisplay, "QORVA_CLIPBOARD", False);
        // Screen size and monitor changes come as XRandR screen-change events on the root window.
        int randrErrorBase = 0;
        if (XRRQueryExtension(gDisplay, &gRandrEventBase, &randrErrorBase))
            XRRSelectInput(gDisplay, DefaultRootWindow(gDisplay), RRScreenChangeNotifyMask);
        else
            gRandrEventBase = -1;
    });
    return gDisplay;
}

Display* GetDisplay()
{
    Display* d = OpenDisplay();
    return gDisplayLost.load() ? nullptr : d;
}

struct KeyMapping
{
    unsigned virtualKey;
    unsigned sideKey;
    bool extended;
    bool altGr;
};

// The Windows virtual key of a keysym, as a US layout on Windows reports the key.
KeyMapping VirtualKeyFor(KeySym sym)
{
    if (sym >= XK_a && sym <= XK_z) return {static_cast<unsigned>('A' + (sym - XK_a)), 0, false, false};
    if (sym >= XK_A && sym <= XK_Z) return {static_cast<unsigned>('A' + (sym - XK_A)), 0, false, false};
    if (sym >= XK_0 && sym <= XK_9) return {static_cast<unsigned>('0' + (sym - XK_0)), 0, false, false};
    if (sym >= XK_KP_0 && sym <= XK_KP_9) return {static_cast<unsigned>(0x60 + (sym - XK_KP_0)), 0, false, false};
    if (sym >= XK_F1 && sym <= XK_F24) return {static_cast<unsigned>(0x70 + (sym - XK_F1)), 0, false, false};
    switch (sym)
    {
    case XK_BackSpace: return {0x08, 0, false, false};
    case XK_Tab: case XK_ISO_Left_Tab: return {0x09, 0, false, false};
    case XK_Clear: case XK_KP_Begin: return {0x0C, 0, false, false};
    case XK_Return: return {0x0D, 0, false, false};
    case XK_KP_Enter: return {0x0D, 0, true, false};
    case XK_Pause: return {0x13, 0, false, false};
    case XK_Caps_Lock: return {0x14, 0, false, false};
    case XK_Escape: return {0x1B, 0, false, false};
    case XK_space: return {0x20, 0, false, false};
    case XK_Prior: return {0x21, 0, true, false};
    case XK_Next: return {0x22, 0, true, false};
    case XK_End: return {0x23, 0, true, false};
    case XK_Home: return {0x24, 0, true, false};
    case XK_Left: return {0x25, 0, true, false};
    case XK_Up: return {0x26, 0, true, false};
    case XK_Right: return {0x27, 0, true, false};
    case XK_Down: return {0x28, 0, true, false};
    case XK_Print: return {0x2C, 0, true, false};
    case XK_Insert: return {0x2D, 0, true, false};
    case XK_Delete: return {0x2E, 0, true, false};
    // The keypad's navigation keys (num lock off) are not extended on Windows.
    case XK_KP_Prior: return {0x21, 0, false, false};
    case XK_KP_Next: return {0x22, 0, false, false};
    case XK_KP_End: return {0x23, 0, false, false};
    case XK_KP_Home: return {0x24, 0, false, false};
    case XK_KP_Left: return {0x25, 0, false, false};
    case XK_KP_Up: return {0x26, 0, false, false};
    case XK_KP_Right: return {0x27, 0, false, false};
    case XK_KP_Down: return {0x28, 0, false, false};
    case XK_KP_Insert: return {0x2D, 0, false, false};
    case XK_KP_Delete: return {0x2E, 0, false, false};
    case XK_Super_L: return {0x5B, 0, true, false};
    case XK_Super_R: return {0x5C, 0, true, false};
    case XK_Menu: return {0x5D, 0, true, false};
    case XK_KP_Multiply: return {0x6A, 0, false, false};
    case XK_KP_Add: return {0x6B, 0, false, false};
    case XK_KP_Separator: return {0x6C, 0, false, false};
    case XK_KP_Subtract: return {0x6D, 0, false, false};
    case XK_KP_Decimal: return {0x6E, 0, false, false};
    case XK_KP_Divide: return {0x6F, 0, true, false};
    case XK_Num_Lock: return {0x90, 0, true, false};
    case XK_Scroll_Lock: return {0x91, 0, false, false};
    case XK_Shift_L: return {0x10, 0xA0, false, false};
    case XK_Shift_R: return {0x10, 0xA1, false, false};
    case XK_Control_L: return {0x11, 0xA2, false, false};
    case XK_Control_R: return {0x11, 0xA3, true, false};
    case XK_Alt_L: case XK_Meta_L: return {0x12, 0xA4, false, false};
    case XK_Alt_R: case XK_Meta_R: return {0x12, 0xA5, true, false};
    case XK_ISO_Level3_Shift: case XK_Mode_switch: return {0x12, 0xA5, true, true};
    case XK_semicolon: return {0xBA, 0, false, false};
    case XK_equal: return {0xBB, 0, false, false};
    case XK_comma: return {0xBC, 0, false, false};
    case XK_minus: return {0xBD, 0, false, false};
    case XK_period: return {0xBE, 0, false, false};
    case XK_slash: return {0xBF, 0, false, false};
    case XK_grave: return {0xC0, 0, false, false};
    case XK_bracketleft: return {0xDB, 0, false, false};
    case XK_backslash: return {0xDC, 0, false, false};
    case XK_bracketright: return {0xDD, 0, false, false};
    case XK_apostrophe: return {0xDE, 0, false, false};
    case XK_less: return {0xE2, 0, false, false};
    default: return {0, 0, false, false};
    }
}

// The virtual key of each key position of the main block, as Windows reports it with a US layout,
// by the position's XKB name ("AC01" is the key right of Caps Lock). Layouts whose letters are not
// Latin (Cyrillic, Greek) type other keysyms there; their virtual keys are the positions'.
struct PositionKey
{
    char name[5];
    unsigned virtualKey;
};
const PositionKey kPositionKeys[] = {
    {"TLDE", 0xC0}, {"AE01", '1'}, {"AE02", '2'}, {"AE03", '3'}, {"AE04", '4'}, {"AE05", '5'}, {"AE06", '6'},
    {"AE07", '7'},  {"AE08", '8'}, {"AE09", '9'}, {"AE10", '0'}, {"AE11", 0xBD}, {"AE12", 0xBB}, {"AD01", 'Q'},
    {"AD02", 'W'},  {"AD03", 'E'}, {"AD04", 'R'}, {"AD05", 'T'}, {"AD06", 'Y'}, {"AD07", 'U'}, {"AD08", 'I'},
    {"AD09", 'O'},  {"AD10", 'P'}, {"AD11", 0xDB}, {"AD12", 0xDD}, {"AC01", 'A'}, {"AC02", 'S'}, {"AC03", 'D'},
    {"AC04", 'F'},  {"AC05", 'G'}, {"AC06", 'H'}, {"AC07", 'J'}, {"AC08", 'K'}, {"AC09", 'L'}, {"AC10", 0xBA},
    {"AC11", 0xDE}, {"AC12", 0xDC}, {"BKSL", 0xDC}, {"AB01", 'Z'}, {"AB02", 'X'}, {"AB03", 'C'}, {"AB04", 'V'},
    {"AB05", 'B'},  {"AB06", 'N'}, {"AB07", 'M'}, {"AB08", 0xBC}, {"AB09", 0xBE}, {"AB10", 0xBF}, {"LSGT", 0xE2},
};

// Keycode to position virtual key (0 for keys outside the main block), and whether the first
// layout types Latin letters on most letter positions, read from the server's keyboard description
// on first use and again after the keyboard mapping changed.
unsigned char gPositionVirtualKeys[256];
bool gPositionKeysKnown = false;
bool gLatinLayout = true;

bool IsLatinLetter(KeySym sym) { return (sym >= XK_a && sym <= XK_z) || (sym >= XK_A && sym <= XK_Z); }

void ReadPositionKeys(Display* d)
{
    std::memset(gPositionVirtualKeys, 0, sizeof(gPositionVirtualKeys));
    gPositionKeysKnown = true;
    gLatinLayout = true;
    XkbDescPtr keyboard = XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (keyboard == nullptr)
        return;
    int letters = 0, latin = 0;
    if (XkbGetNames(d, XkbKeyNamesMask, keyboard) == Success && keyboard->names != nullptr && keyboard->names->keys != nullptr)
    {
        for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && code < 256; ++code)
        {
            const char* name = keyboard->names->keys[code].name;
            for (const PositionKey& position : kPositionKeys)
            {
                if (std::strncmp(name, position.name, XkbKeyNameLength) != 0)
                    continue;
                gPositionVirtualKeys[code] = static_cast<unsigned char>(position.virtualKey);
                if (position.virtualKey >= 'A' && position.virtualKey <= 'Z')
                {
                    ++letters;
                    const KeySym sym = XkbKeyNumSyms(keyboard, code) > 0 ? XkbKeySymEntry(keyboard, code, 0, 0) : NoSymbol;
                    latin += IsLatinLetter(sym) ? 1 : 0;
                }
            }
        }
    }
    // A Latin layout (QWERTZ, AZERTY) names its keys by the letters and signs they type, as
    // Windows does; another (Cyrillic, Greek) by their positions, whatever they type.
    gLatinLayout = letters == 0 || 2 * latin > letters;
    XkbFreeKeyboard(keyboard, 0, True);
}

// The position's virtual key for a key of the main block whose keysym names no key of the Latin
// alphabet: any key of a layout that is not Latin, and a key of a Latin layout whose keysym has no
// virtual key (a dead key, a letter outside ASCII). 0 keeps the keysym's.
unsigned PositionVirtualKey(Display* d, unsigned keycode, unsigned keysymVirtualKey)
{
    if (!gPositionKeysKnown)
        ReadPositionKeys(d);
    const unsigned position = keycode < 256 ? gPositionVirtualKeys[keycode] : 0;
    if (position == 0 || (gLatinLayout && keysymVirtualKey != 0))
        return 0;
    return position;
}
}  // namespace

// Every keysym that stands for a character gives it (the keysym tables of libxkbcommon: Latin,
// Cyrillic, Greek, the Euro sign, Unicode keysyms, the keypad's characters); of the keys that give
// control characters only those Windows sends as characters do: Backspace, Tab (also with Shift),
// Return and Escape. Delete and Clear type nothing. 0 for none.
char32_t X11KeysymCharacter(unsigned long sym)
{
    switch (sym)
    {
    case XK_Delete: case XK_Clear: return 0;
    case XK_ISO_Left_Tab: return 9;
    default: break;
    }
    const uint32_t character = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(sym));
    // Surrogate halves are no characters.
    if (character >= 0xD800 && character <= 0xDFFF)
        return 0;
    return character <= 0x10FFFF ? static_cast<char32_t>(character) : 0;
}

namespace
{
// The keyboard's dead-key and Compose sequences, made on the first key press with the process's
// locale. Without a table for the locale that is said once, and every key types what it types alone.
// Every thread that takes messages reads the display's events, so the sequence has a lock. Kept for
// the process's life, as the display connection is: a thread still reading events at exit finds it.
std::mutex gKeyComposeLock;
X11KeyCompose* gKeyCompose = nullptr;

void ComposeKeyPress(KeySym typed, char32_t alone, bool withControl, X11Event* out)
{
    std::lock_guard<std::mutex> guard(gKeyComposeLock);
    if (gKeyCompose == nullptr)
    {
        gKeyCompose = new X11KeyCompose();
        if (!gKeyCompose->HasTable())
            printf_console("Keyboard: no compose table for locale %s; dead keys type nothing\n", gKeyCompose->Locale().c_str());
    }
    gKeyCompose->Press(typed, alone, out->characters, withControl);
}

// A dead key pressed before the focus left combines with nothing typed after it returns.
void ResetKeyCompose()
{
    std::lock_guard<std::mutex> guard(gKeyComposeLock);
    if (gKeyCompose != nullptr)
        gKeyCompose->Reset();
}

void FillKey(XKeyEvent& key, X11Event* out)
{
    KeySym sym = XLookupKeysym(&key, 0);
    // With num lock on the keypad gives its digits and decimal point.
    if ((key.state & Mod2Mask) != 0)
    {
        KeySym shifted = XLookupKeysym(&key, 1);
        if (IsKeypadKey(shifted) && ((shifted >= XK_KP_0 && shifted <= XK_KP_9) || shifted == XK_KP_Decimal))
            sym = shifted;
    }
    KeyMapping mapping = VirtualKeyFor(sym);
    // The letter keys of a Cyrillic or Greek layout are their positions: WASD and hot keys work on
    // every layout.
    if (unsigned position = PositionVirtualKey(key.display, key.keycode, mapping.virtualKey))
        mapping = {position, 0, false, false};
    out->virtualKey = mapping.virtualKey;
    out->sideKey = mapping.sideKey;
    out->extended = mapping.extended;
    out->altGr = mapping.altGr;
    out->scanCode = key.keycode >= 8 ? key.keycode - 8 : 0;
    out->altDown = (key.state & Mod1Mask) != 0;
    out->characters[0] = 0;
    if (key.type == KeyPress)
    {
        char text[16];
        KeySym typed = NoSymbol;
        int length = XLookupString(&key, text, sizeof(text), &typed, nullptr);
        char32_t character = X11KeysymCharacter(typed);
        // Control with a letter types the control character, as on Windows.
        if (character == 0 && length == 1 && static_cast<unsigned char>(text[0]) < 0x20)
            character = static_cast<unsigned char>(text[0]);
        else if ((key.state & ControlMask) != 0 && character >= U'@' && character <= U'~' && length == 1 &&
                 static_cast<unsigned char>(text[0]) < 0x20)
            character = static_cast<unsigned char>(text[0]);
        // Dead keys and Compose combine with the keys after them; only the characters change, the
        // key's own messages stay.
        ComposeKeyPress(typed, character, (key.state & ControlMask) != 0, out);
    }
}

int gXInputOpcode = -1;

bool gNextPressIsRepeat = false;

// Whether a device's first valuator reports absolute positions (tablets, touch screens); their
// raw records are absolute motion, which raw mouse input ignores. Asked once per device.
bool IsAbsoluteDevice(Display* d, int deviceId)
{
    static std::vector<std::pair<int, bool> > known;
    for (const auto& entry : known)
        if (entry.first == deviceId)
            return entry.second;
    bool absolute = false;
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(d, deviceId, &count))
    {
        for (int i = 0; i < info->num_classes; ++i)
        {
            const XIAnyClassInfo* any = info->classes[i];
            if (any->type == XIValuatorClass && reinterpret_cast<const XIValuatorClassInfo*>(any)->number == 0)
                absolute = reinterpret_cast<const XIValuatorClassInfo*>(any)->mode == XIModeAbsolute;
        }
        XIFreeDeviceInfo(info);
    }
    known.push_back({deviceId, absolute});
    return absolute;
}

// XInput2 raw events: relative motion in device counts (valuators 0 and 1) and the wheel buttons.
bool DecodeRawEvent(Display* d, XEvent& e, X11Event* out)
{
    if (e.xcookie.extension != gXInputOpcode || !XGetEventData(d, &e.xcookie))
        return false;
    bool produced = false;
    const XIRawEvent* raw = static_cast<const XIRawEvent*>(e.xcookie.data);
    if (e.xcookie.evtype == XI_RawMotion && !IsAbsoluteDevice(d, raw->sourceid))
    {
        double values[2] = {0.0, 0.0};
        const double* next = raw->raw_values;
        for (int axis = 0; axis < raw->valuators.mask_len * 8 && axis < 2; ++axis)
            if (XIMaskIsSet(raw->valuators.mask, axis))
                values[axis] = *next++;
        out->kind = X11Event::kRawMotion;
        out->window = 0;
        out->x = static_cast<int>(values[0] < 0 ? values[0] - 0.5 : values[0] + 0.5);
        out->y = static_cast<int>(values[1] < 0 ? values[1] - 0.5 : values[1] + 0.5);
        produced = out->x != 0 || out->y != 0;
    }
    else if (e.xcookie.evtype == XI_RawButtonPress && raw->detail >= 4 && raw->detail <= 7)
    {
        out->kind = X11Event::kRawWheel;
        out->window = 0;
        out->button = raw->detail;
        produced = true;
    }
    else if (e.xcookie.evtype == XI_TouchBegin || e.xcookie.evtype == XI_TouchUpdate || e.xcookie.evtype == XI_TouchEnd)
    {
        // Touches keep the server's fractional position: hundredths of a pixel, as touch messages carry.
        const XIDeviceEvent* touch = static_cast<const XIDeviceEvent*>(e.xcookie.data);
        int originX, originY;
        X11ScreenOrigin(&originX, &originY);
        out->kind = X11Event::kTouch;
        out->window = touch->event;
        out->x = static_cast<int>(std::lround((touch->root_x - originX) * 100.0));
        out->y = static_cast<int>(std::lround((touch->root_y - originY) * 100.0));
        out->button = e.xcookie.evtype == XI_TouchBegin ? 0 : e.xcookie.evtype == XI_TouchUpdate ? 1 : 2;
        out->touchId = static_cast<unsigned>(touch->detail);
        out->time = touch->time;
        out->primary = (touch->flags & XITouchEmulatingPointer) != 0;
        produced = true;
    }
    XFreeEventData(d, &e.xcookie);
    return produced;
}

// Another client asks for the selection this process owns: text in UTF-8 (or Latin-1 STRING), or the
// list of targets; anything else is refused.
void AnswerSelectionRequest(Display* d, const XSelectionRequestEvent& request)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    std::string text;
    bool owns;
    {
        std::lock_guard<std::mutex> guard(gClipboardLock);
        text = gClipboardText;
        owns = gOwnsClipboard && gOffersText;
    }
    Atom property = request.property != None ? request.property : request.target;
    if (owns && request.selection == gClipboard)
    {
        if (request.target == gTargets)
        {
            Atom targets[] = {gTargets, gUtf8String, XA_STRING};
            XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets), 3);
            reply.property = property;
        }
        else if (request.target == gUtf8String || request.target == XA_STRING)
        {
            XChangeProperty(d, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
            reply.property = property;
        }
    }
    XSendEvent(d, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
}

::Window SelectionWindow(Display* d)
{
    if (gSelectionWindow == 0)
    {
        gSelectionWindow = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d, gSelectionWindow, PropertyChangeMask);
    }
    return gSelectionWindow;
}
} // namespace

namespace
{
// The pointer grab's bookkeeping (with X11GrabPointer below).
void ClipWindowFocusChanged(Display* d, ::Window window, bool focused);
void ForgetGrabWindow(Display* d, ::Window window);

// The top-level windows this process made and has not destroyed. A request about a window that is
// gone would end the process through Xlib's error handler, so the event reader asks the server
// about a window only under this lock, while the window is known to exist.
std::mutex gLiveWindowsLock;
std::vector<::Window> gLiveWindows;

// Where the window's client area starts on the root window and how large it is, asked of the
// server: a window manager that frames the window reports its moves relative to the frame (or in
// a synthetic event of its own), so neither the event's coordinates nor the frame's position is the
// client's origin. False when the window is gone.
bool ClientGeometryOnRoot(Display* d, ::Window window, int* x, int* y, int* width, int* height)
{
    std::lock_guard<std::mutex> guard(gLiveWindowsLock);
    if (std::find(gLiveWindows.begin(), gLiveWindows.end(), window) == gLiveWindows.end())
        return false;
    ::Window root = 0, child = 0;
    int relativeX = 0, relativeY = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(d, window, &root, &relativeX, &relativeY, &w, &h, &border, &depth) ||
        !XTranslateCoordinates(d, window, root, 0, 0, x, y, &child))
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}
}  // namespace

bool X11Available() { return GetDisplay() != nullptr; }

bool X11RefuseDisplay()
{
    gDisplayRefused.store(true);
    return !gDisplayOpened.load();
}

bool X11DisplayLost() { return gDisplayLost.load(); }

std::string X11MissingDisplayText()
{
    OpenDisplay();
    if (!gDisplayTried.load())
        return std::string();  // refused before any attempt
    if (gDisplayNameMissing)
        return "Cannot open the X display (none: DISPLAY is not set): the player runs without a window";
    if (gDisplay == nullptr)
        return "Cannot open the X display \"" + gDisplayNameRefused + "\": the player runs without a window";
    return std::string();
}

int X11ConnectionFd() { return GetDisplay() ? ConnectionNumber(gDisplay) : -1; }

bool X11HasPendingEvents() { return GetDisplay() && XPending(gDisplay) > 0; }

unsigned X11MouseKeyState(unsigned state)
{
    return ((state & Button1Mask) != 0 ? 0x0001u : 0u) | ((state & Button3Mask) != 0 ? 0x0002u : 0u) |
           ((state & Button2Mask) != 0 ? 0x0010u : 0u);
}

bool X11NextEvent(X11Event* out)
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return false;
    while (XPending(d) > 0)
    {
        XEvent e;
        XNextEvent(d, &e);
        *out = X11Event{};
        out->window = e.xany.window;
        switch (e.type)
        {
        case ClientMessage:
            if (static_cast<Atom>(e.xclient.data.l[0]) != gDeleteWindow)
                continue;
            out->kind = X11Event::kClose;
            return true;
        case FocusIn:
        case FocusOut:
            // Keyboard grabs, focus moving inside the window, and the pointer's own focus tracking
            // (while the focus is the pointer root) do not make the window gain or lose the focus.
            if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab || e.xfocus.detail == NotifyInferior ||
                e.xfocus.detail == NotifyPointer)
                continue;
            out->kind = e.type == FocusIn ? X11Event::kFocusIn : X11Event::kFocusOut;
            if (e.type == FocusOut)
                ResetKeyCompose();
            ClipWindowFocusChanged(d, e.xfocus.window, e.type == FocusIn);
            return true;
        case Expose:
            if (e.xexpose.count != 0)
                continue;
            out->kind = X11Event::kExpose;
            return true;
        case ConfigureNotify:
        case ReparentNotify:
        {
            // The event's own coordinates are the root's only without a window manager's frame (or
            // in the manager's synthetic event); the server's answer holds either way.
            int x = e.type == ConfigureNotify ? e.xconfigure.x : e.xreparent.x;
            int y = e.type == ConfigureNotify ? e.xconfigure.y : e.xreparent.y;
            int width = e.type == ConfigureNotify ? e.xconfigure.width : 0;
            int height = e.type == ConfigureNotify ? e.xconfigure.height : 0;
            if (!ClientGeometryOnRoot(d, e.xany.window, &x, &y, &width, &height) && e.type == ReparentNotify)
                continue;
            out->kind = X11Event::kConfigure;
            int originX, originY;
            X11ScreenOrigin(&originX, &originY);
            out->x = x - originX;
            out->y = y - originY;
            out->width = width;
            out->height = height;
            return true;
        }
        case KeyPress:
            out->kind = X11Event::kKeyDown;
            FillKey(e.xkey, out);
            out->repeat = gNextPressIsRepeat;
            gNextPressIsRepeat = false;
            return true;
        case KeyRelease:
            // Auto-repeat arrives as a release immediately followed by a press with the same time.
            if (XEventsQueued(d, QueuedAfterReading) > 0)
            {
                XEvent next;
                XPeekEvent(d, &next);
                if (next.type == KeyPress && next.xkey.time == e.xkey.time && next.xkey.keycode == e.xkey.keycode)
                {
                    gNextPressIsRepeat = true;
                    continue;
                }
            }
            out->kind = X11Event::kKeyUp;
            FillKey(e.xkey, out);
            return true;
        case MotionNotify:
            out->kind = X11Event::kMouseMove;
            out->x = e.xmotion.x;
            out->y = e.xmotion.y;
            out->button = static_cast<int>(X11MouseKeyState(e.xmotion.state));
            return true;
        case ButtonPress:
        case ButtonRelease:
            out->kind = e.type == ButtonPress ? X11Event::kButtonDown : X11Event::kButtonUp;
            out->button = static_cast<int>(e.xbutton.button);
            out->x = e.xbutton.x;
            out->y = e.xbutton.y;
            return true;
        case MappingNotify:
            // Keys remapped by another client (or a new layout) read with the new map from now on.
            XRefreshKeyboardMapping(&e.xmapping);
            gPositionKeysKnown = false;
            continue;
        case GenericEvent:
            if (DecodeRawEvent(d, e, out))
                return true;
            continue;
        case SelectionRequest:
            AnswerSelectionRequest(d, e.xselectionrequest);
            continue;
        case SelectionClear:
            if (e.xselectionclear.selection == gClipboard)
            {
                std::lock_guard<std::mutex> guard(gClipboardLock);
                gOwnsClipboard = false;
            }
            continue;
        default:
            if (gRandrEventBase >= 0 && e.type == gRandrEventBase + RRScreenChangeNotify)
            {
                // Xlib's idea of the screen size follows the change; the size reported is the
                // primary monitor's, or the whole screen's when no monitor is listed.
                XRRUpdateConfiguration(&e);
                out->kind = X11Event::kDisplayChange;
                out->window = 0;
                X11MonitorInfo monitors[1];
                if (X11QueryMonitors(monitors, 1) > 0)
                {
                    out->width = monitors[0].width;
                    out->height = monitors[0].height;
                }
                else
                {
                    out->width = DisplayWidth(d, DefaultScreen(d));
                    out->height = DisplayHeight(d, DefaultScreen(d));
                }
                out->button = DefaultDepth(d, DefaultScreen(d));
                return true;
            }
            continue;
        }
    }
    return false;
}

unsigned long X11CreateWindow(int x, int y, int width, int height, const char* titleUtf8, bool decorated,
                              unsigned long visualId)
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return 0;
    int screen = DefaultScreen(d);
    ::Window root = RootWindow(d, screen);
    int originX, originY;
    X11ScreenOrigin(&originX, &originY);
    Visual* visual = DefaultVisual(d, screen);
    int depth = DefaultDepth(d, screen);
    XSetWindowAttributes attributes{};
    unsigned long mask = CWBackPixel | CWBorderPixel;
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    if (visualId != 0)
    {
        XVisualInfo pattern{};
        pattern.visualid = visualId;
        int count = 0;
        XVisualInfo* info = XGetVisualInfo(d, VisualIDMask, &pattern, &count);
        if (info == nullptr || count == 0)
            return 0;
        visual = info->visual;
        depth = info->depth;
        XFree(info);
        attributes.colormap = XCreateColormap(d, root, visual, AllocNone);
        mask |= CWColormap;
    }
    ::Window w = XCreateWindow(d, root, x + originX, y + originY, static_cast<unsigned>(width > 0 ? width : 1),
                               static_cast<unsigned>(height > 0 ? height : 1), 0, depth, InputOutput, visual, mask,
                               &attributes);
    if (w == 0)
        return 0;
    {
        std::lock_guard<std::mutex> guard(gLiveWindowsLock);
        gLiveWindows.push_back(w);
    }
    XSelectInput(d, w, ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask | KeyReleaseMask |
                           ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
    XSetWMProtocols(d, w, &gDeleteWindow, 1);
    XClassHint* hint = XAllocClassHint();
    if (hint != nullptr)
    {
        hint->res_name = const_cast<char*>("qorva");
        hint->res_class = const_cast<char*>("Qorva");
        XSetClassHint(d, w, hint);
        XFree(hint);
    }
    // Without this hint a window manager may place the window elsewhere than asked.
    XSizeHints* sizeHints = XAllocSizeHints();
    if (sizeHints != nullptr)
    {
        sizeHints->flags = USPosition | USSize;
        XSetWMNormalHints(d, w, sizeHints);
        XFree(sizeHints);
    }
    if (!decorated)
        X11SetDecorated(w, false);
    X11SetTitle(w, titleUtf8);
    XFlush(d);
    return w;
}

void X11DestroyWindow(unsigned long window)
{
    if (Display* d = GetDisplay(); d != nullptr && window != 0)
    {
        ForgetGrabWindow(d, window);
        std::lock_guard<std::mutex> guard(gLiveWindowsLock);
        gLiveWindows.erase(std::remove(gLiveWindows.begin(), gLiveWindows.end(), window), gLiveWindows.end());
        XDestroyWindow(d, window);
        XFlush(d);
    }
}

void X11ShowWindow(unsigned long window, bool show)
{
    if (Display* d = GetDisplay(); d != nullptr && window != 0)
    {
        if (show)
            XMapRaised(d, window);
        else
            XUnmapWindow(d, window);
        XFlush(d);
    }
}

void X11SetTitle(unsigned long window, const char* titleUtf8)
{
    Display* d = GetDisplay();
    if (d == nullptr || window == 0)
        return;
    const char* title = titleUtf8 ? titleUtf8 : "";
    XStoreName(d, window, title);
    XChangeProperty(d, window, gNetWmName, gUtf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    XFlush(d);
}

void X11MoveResize(unsigned long window, int x, int y, int width, int height)
{
    if (Display* d = GetDisplay(); d != nullptr && window != 0)
    {
        int originX, originY;
        X11ScreenOrigin(&originX, &originY);
        XMoveResizeWindow(d, window, x + originX, y + originY, static_cast<unsigned>(width > 0 ? width : 1),
                          static_cast<unsigned>(height > 0 ? height : 1));
        XFlush(d);
    }
}

void X11FocusWindow(unsigned long window)
{
    if (Display* d = GetDisplay(); d != nullptr && window != 0)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable)
            XSetInputFocus(d, window, RevertToParent, CurrentTime);
        XFlush(d);
    }
}

void X11ShowMessageBox(const char* captionUtf8, const char* textUtf8)
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return;
    std::vector<std::string> lines;
    std::string text = textUtf8 ? textUtf8 : "";
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    lines.push_back("");
    lines.push_back("[ OK ]");
    int height = 30 + 16 * static_cast<int>(lines.size());
    int screen = DefaultScreen(d);
    ::Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 100, 100, 520, static_cast<unsigned>(height), 1,
                                     BlackPixel(d, screen), WhitePixel(d, screen));
    XSelectInput(d, w, ExposureMask | KeyPressMask | ButtonPressMask);
    XSetWMProtocols(d, w, &gDeleteWindow, 1);
    X11SetTitle(w, captionUtf8);
    XMapRaised(d, w);
    GC gc = XCreateGC(d, w, 0, nullptr);
    XSetForeground(d, gc, BlackPixel(d, screen));
    // Events are taken without blocking inside Xlib: a connection that breaks meanwhile ends the box
    // (a blocking read would wait in Xlib for ever once the connection is marked broken).
    for (bool done = false; !done && !gDisplayLost.load();)
    {
        XEvent e;
        const bool got = XCheckWindowEvent(d, w, ExposureMask | KeyPressMask | ButtonPressMask, &e);
        if (got && e.type == Expose)
            for (size_t i = 0; i < lines.size(); ++i)
                XDrawString(d, w, gc, 12, 24 + 16 * static_cast<int>(i), lines[i].c_str(), static_cast<int>(lines[i].size()));
        else if (got && (e.type == KeyPress || e.type == ButtonPress))
            done = true;
        // The window's events do not include ClientMessage: a close request is looked for apart.
        XEvent close;
        if (XCheckTypedWindowEvent(d, w, ClientMessage, &close))
            done = true;
        if (!got && !done)
        {
            // Another thread may read this window's events into Xlib's queue: look again at least
            // every 50 ms.
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            poll(&fd, 1, 50);
        }
    }
    if (gDisplayLost.load())
        return;
    XFreeGC(d, gc);
    XDestroyWindow(d, w);
    XFlush(d);
}

void* X11NativeDisplay() { return GetDisplay(); }

void X11SetDecorated(unsigned long window, bool decorated)
{
    Display* d = GetDisplay();
    if (d == nullptr || window == 0)
        return;
    // flags (2: decorations given), functions, decorations, input mode, status
    long hints[5] = {2, 0, decorated ? 1 : 0, 0, 0};
    Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    XChangeProperty(d, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
    XFlush(d);
}

void X11SetWindowState(unsigned long window, bool fullScreen, bool above)
{
    Display* d = GetDisplay();
    if (d == nullptr || window == 0)
        return;
    Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    Atom fullScreenAtom = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    Atom aboveAtom = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
    Atom atoms[2];
    int count = 0;
    if (fullScreen)
        atoms[count++] = fullScreenAtom;
    if (above)
        atoms[count++] = aboveAtom;
    XChangeProperty(d, window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms), count);
    // A running window manager owns the property of a mapped window and takes requests as messages.
    const Atom changed[2] = {fullScreenAtom, aboveAtom};
    const bool wanted[2] = {fullScreen, above};
    for (int i = 0; i < 2; ++i)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = wanted[i] ? 1 : 0;
        e.xclient.data.l[1] = static_cast<long>(changed[i]);
        e.xclient.data.l[3] = 1;
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    XFlush(d);
}

void X11SetPointerHidden(unsigned long window, bool hidden)
{
    Display* d = GetDisplay();
    if (d == nullptr || window == 0)
        return;
    if (!hidden)
    {
        XUndefineCursor(d, window);
        XFlush(d);
        return;
    }
    static Cursor blank = 0;
    if (blank == 0)
    {
        char bits[1] = {0};
        Pixmap pixmap = XCreateBitmapFromData(d, window, bits, 1, 1);
        XColor black{};
        blank = XCreatePixmapCursor(d, pixmap, pixmap, &black, &black, 0, 0);
        XFreePixmap(d, pixmap);
    }
    XDefineCursor(d, window, blank);
    XFlush(d);
}

void X11WarpPointer(int x, int y)
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return;
    int originX, originY;
    X11ScreenOrigin(&originX, &originY);
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x + originX, y + originY);
    XFlush(d);
}

namespace
{
// The pointer grab has two users: the mouse capture while a button is held over a window, and the
// cursor clip. The clip confines the pointer to an input-only child of its window that covers the
// clip rectangle (one pixel for a pinned pointer); the server then keeps the pointer there whatever
// moves it, and raw motion still reports what the device did. The clip is let go while its window
// has lost the focus and taken again when the focus comes back. Every change is a round trip, so
// that the server has applied it before the caller goes on.
//
// The lock is held only around a few requests and one round trip; a thread that stopped while holding it (a
// crash) is waited for a bounded time, then the server is told directly: a release still lets the
// pointer go, a grab is given up.
std::timed_mutex gGrabLock;
struct GrabGuard
{
    bool owns = gGrabLock.try_lock_for(std::chrono::seconds(1));
    ~GrabGuard()
    {
        if (owns)
            gGrabLock.unlock();
    }
};
void UngrabDirectly(Display* d)
{
    XUngrabPointer(d, CurrentTime);
    XSync(d, False);
}
::Window gCaptureWindow = 0;
::Window gClipWindow = 0;
int gClipX = 0, gClipY = 0, gClipWidth = 1, gClipHeight = 1;
::Window gConfineWindow = 0;
::Window gConfineParent = 0;
bool gClipFocusLost = false;
int gGrabStatus = -1;  // the last XGrabPointer answer; -1 after an ungrab

constexpr unsigned kGrabEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

void ApplyGrabLocked(Display* d)
{
    const bool clip = gClipWindow != 0 && !gClipFocusLost;
    if (clip)
    {
        if (gConfineWindow != 0 && gConfineParent != gClipWindow)
        {
            XDestroyWindow(d, gConfineWindow);
            gConfineWindow = 0;
        }
        if (gConfineWindow == 0)
        {
            XSetWindowAttributes attributes{};
            gConfineWindow = XCreateWindow(d, gClipWindow, gClipX, gClipY, static_cast<unsigned>(gClipWidth),
                                           static_cast<unsigned>(gClipHeight), 0, 0, InputOnly, CopyFromParent, 0,
                                           &attributes);
            gConfineParent = gClipWindow;
        }
        else
        {
            XMoveResizeWindow(d, gConfineWindow, gClipX, gClipY, static_cast<unsigned>(gClipWidth),
                              static_cast<unsigned>(gClipHeight));
        }
        XMapWindow(d, gConfineWindow);
        const ::Window grabWindow = gCaptureWindow != 0 ? gCaptureWindow : gClipWindow;
        gGrabStatus = XGrabPointer(d, grabWindow, False, kGrabEvents, GrabModeAsync, GrabModeAsync, gConfineWindow,
                                   None, CurrentTime);
    }
    else
    {
        if (gCaptureWindow != 0)
            gGrabStatus = XGrabPointer(d, gCaptureWindow, False, kGrabEvents, GrabModeAsync, GrabModeAsync, None, None,
                                       CurrentTime);
        else
        {
            XUngrabPointer(d, CurrentTime);
            gGrabStatus = -1;
        }
        if (gConfineWindow != 0)
            XUnmapWindow(d, gConfineWindow);
    }
    XSync(d, False);
}

// The clip's window reported a focus change: the clip is let go or taken again.
void ClipWindowFocusChanged(Display* d, ::Window window, bool focused)
{
    GrabGuard guard;
    if (!guard.owns)
        return;
    if (window == 0 || window != gClipWindow)
        return;
    // A clip the server refused (its window was not viewable yet) is tried again on focus.
    if (gClipFocusLost == !focused && (gClipFocusLost || gGrabStatus == GrabSuccess))
        return;
    gClipFocusLost = !focused;
    ApplyGrabLocked(d);
}

// A window going away takes the clip (and the confining child) with it.
void ForgetGrabWindow(Display* d, ::Window window)
{
    GrabGuard guard;
    if (!guard.owns)
        return;
    bool changed = false;
    if (window == gConfineParent)
    {
        gConfineWindow = 0;
        gConfineParent = 0;
    }
    if (window == gClipWindow)
    {
        gClipWindow = 0;
        changed = true;
    }
    if (window == gCaptureWindow)
    {
        gCaptureWindow = 0;
        changed = true;
    }
    if (changed)
        ApplyGrabLocked(d);
}
}  // namespace

void X11GrabPointer(unsigned long window)
{
    Display* d = GetDisplay();
    if (d == nullptr || window == 0)
        return;
    GrabGuard guard;
    if (!guard.owns)
        return;
    gCaptureWindow = window;
    ApplyGrabLocked(d);
}

void X11UngrabPointer()
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return;
    GrabGuard guard;
    if (!guard.owns)
        return UngrabDirectly(d);
    gCaptureWindow = 0;
    ApplyGrabLocked(d);
}

bool X11ClipPointer(unsigned long window, int x, int y, int width, int height)
{
    Display* d = GetDisplay();
    if (d == nullptr || window == 0)
        return false;
    GrabGuard guard;
    if (!guard.owns)
        return false;
    if (window != gClipWindow)
        gClipFocusLost = false;
    gClipWindow = window;
    gClipX = x;
    gClipY = y;
    gClipWidth = std::max(1, width);
    gClipHeight = std::max(1, height);
    ApplyGrabLocked(d);
    return gClipFocusLost || gGrabStatus == GrabSuccess;
}

void X11UnclipPointer()
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return;
    GrabGuard guard;
    if (!guard.owns)
        return UngrabDirectly(d);
    if (gClipWindow == 0)
        return;
    gClipWindow = 0;
    gClipFocusLost = false;
    ApplyGrabLocked(d);
}

bool X11PointerClipActive()
{
    GrabGuard guard;
    return guard.owns && gClipWindow != 0 && !gClipFocusLost && gGrabStatus == GrabSuccess;
}

namespace
{
// XInput 2 is asked for once per connection at the highest version the layer uses (2.2, for
// touches); the server answers with what it has, and that answer holds for the whole connection.
int gXInputMinor = -1;
bool QueryXInput2(Display* d)
{
    if (gXInputOpcode >= 0)
        return true;
    int event, error, opcode;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error))
        return false;
    int major = 2, minor = 2;
    if (XIQueryVersion(d, &major, &minor) != Success || major < 2)
        return false;
    gXInputOpcode = opcode;
    gXInputMinor = minor;
    return true;
}
}  // namespace

bool X11SelectRawMouse(bool enable)
{
    Display* d = GetDisplay();
    if (d == nullptr || !QueryXInput2(d))
        return false;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (enable)
    {
        XISetMask(bits, XI_RawMotion);
        XISetMask(bits, XI_RawButtonPress);
    }
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(bits);
    mask.mask = bits;
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    XFlush(d);
    return true;
}

bool X11SelectTouch(unsigned long window, bool enable)
{
    Display* d = GetDisplay();
    if (d == nullptr || window == 0 || !QueryXInput2(d) || gXInputMinor < 2)
        return false;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (enable)
    {
        XISetMask(bits, XI_TouchBegin);
        XISetMask(bits, XI_TouchUpdate);
        XISetMask(bits, XI_TouchEnd);
    }
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(bits);
    mask.mask = bits;
    XISelectEvents(d, window, &mask, 1);
    XFlush(d);
    return true;
}

bool X11HasTouchScreen()
{
    Display* d = GetDisplay();
    if (d == nullptr || !QueryXInput2(d) || gXInputMinor < 2)
        return false;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(d, XIAllDevices, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        for (int c = 0; c < devices[i].num_classes && !found; ++c)
            if (devices[i].classes[c]->type == XITouchClass &&
                reinterpret_cast<const XITouchClassInfo*>(devices[i].classes[c])->mode == XIDirectTouch)
                found = true;
    if (devices != nullptr)
        XIFreeDeviceInfo(devices);
    return found;
}

bool X11QueryPointer(int* x, int* y)
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return false;
    ::Window root, child;
    int rootX, rootY, winX, winY;
    unsigned mask;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
        return false;
    int originX, originY;
    X11ScreenOrigin(&originX, &originY);
    *x = rootX - originX;
    *y = rootY - originY;
    return true;
}

bool X11WindowChainAt(int x, int y, unsigned long* chain, int max, int* count)
{
    *count = 0;
    Display* d = GetDisplay();
    if (d == nullptr)
        return false;
    ::Window parent = DefaultRootWindow(d);
    while (*count < max)
    {
        ::Window child = 0;
        int childX, childY;
        if (!XTranslateCoordinates(d, DefaultRootWindow(d), parent, x, y, &childX, &childY, &child) || child == 0)
            break;
        chain[(*count)++] = child;
        parent = child;
    }
    return true;
}

namespace
{
int RefreshOf(const XRRModeInfo& mode)
{
    if (mode.dotClock == 0 || mode.hTotal == 0 || mode.vTotal == 0)
        return 0;
    return static_cast<int>((static_cast<double>(mode.dotClock) / (static_cast<double>(mode.hTotal) * mode.vTotal)) + 0.5);
}

const XRRModeInfo* FindMode(const XRRScreenResources* resources, RRMode id)
{
    for (int i = 0; i < resources->nmode; ++i)
        if (resources->modes[i].id == id)
            return &resources->modes[i];
    return nullptr;
}

// The monitors in the order the server lists them, with the primary moved to the front.
std::vector<XRRMonitorInfo> SortedMonitors(Display* d, XRRMonitorInfo*& raw)
{
    int count = 0;
    raw = XRRGetMonitors(d, DefaultRootWindow(d), True, &count);
    std::vector<XRRMonitorInfo> out;
    for (int i = 0; raw != nullptr && i < count; ++i)
        out.push_back(raw[i]);
    std::stable_partition(out.begin(), out.end(), [](const XRRMonitorInfo& m) { return m.primary != 0; });
    return out;
}
} // namespace

int X11QueryMonitors(X11MonitorInfo* out, int max)
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return 0;
    XRRMonitorInfo* raw = nullptr;
    std::vector<XRRMonitorInfo> monitors = SortedMonitors(d, raw);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
    int n = 0;
    for (const XRRMonitorInfo& m : monitors)
    {
        if (n >= max)
            break;
        X11MonitorInfo& info = out[n++];
        info = X11MonitorInfo{};
        char* name = XGetAtomName(d, m.name);
        std::snprintf(info.name, sizeof(info.name), "%s", name ? name : "");
        if (name)
            XFree(name);
        info.x = m.x;
        info.y = m.y;
        info.width = m.width;
        info.height = m.height;
        info.primary = m.primary != 0;
        if (resources != nullptr && m.noutput > 0)
        {
            XRROutputInfo* output = XRRGetOutputInfo(d, resources, m.outputs[0]);
            if (output != nullptr && output->crtc != 0)
            {
                XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, resources, output->crtc);
                if (crtc != nullptr)
                {
                    if (const XRRModeInfo* mode = FindMode(resources, crtc->mode))
                        info.refreshHz = RefreshOf(*mode);
                    XRRFreeCrtcInfo(crtc);
                }
            }
            if (output != nullptr)
                XRRFreeOutputInfo(output);
        }
    }
    if (resources != nullptr)
        XRRFreeScreenResources(resources);
    if (raw != nullptr)
        XRRFreeMonitors(raw);
    return n;
}

int X11QueryMonitorModes(int monitorIndex, X11ModeInfo* out, int max)
{
    Display* d = GetDisplay();
    if (d == nullptr || max <= 0)
        return 0;
    X11MonitorInfo monitors[16];
    int count = X11QueryMonitors(monitors, 16);
    if (monitorIndex < 0 || monitorIndex >= count)
        return 0;
    int n = 0;
    auto add = [&](int width, int height, int refresh) {
        for (int i = 0; i < n; ++i)
            if (out[i].width == width && out[i].height == height && out[i].refreshHz == refresh)
                return;
        if (n < max)
            out[n++] = X11ModeInfo{width, height, refresh};
    };
    add(monitors[monitorIndex].width, monitors[monitorIndex].height, monitors[monitorIndex].refreshHz);
    XRRMonitorInfo* raw = nullptr;
    std::vector<XRRMonitorInfo> sorted = SortedMonitors(d, raw);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
    if (resources != nullptr && monitorIndex < static_cast<int>(sorted.size()))
    {
        const XRRMonitorInfo& m = sorted[static_cast<size_t>(monitorIndex)];
        for (int o = 0; o < m.noutput; ++o)
        {
            XRROutputInfo* output = XRRGetOutputInfo(d, resources, m.outputs[o]);
            if (output == nullptr)
                continue;
            for (int i = 0; i < output->nmode; ++i)
                if (const XRRModeInfo* mode = FindMode(resources, output->modes[i]))
                    add(static_cast<int>(mode->width), static_cast<int>(mode->height), RefreshOf(*mode));
            XRRFreeOutputInfo(output);
        }
    }
    if (resources != nullptr)
        XRRFreeScreenResources(resources);
    if (raw != nullptr)
        XRRFreeMonitors(raw);
    return n;
}

void X11ScreenOrigin(int* x, int* y)
{
    *x = 0;
    *y = 0;
    Display* d = GetDisplay();
    if (d == nullptr)
        return;
    X11MonitorInfo monitors[16];
    if (X11QueryMonitors(monitors, 16) > 0)
    {
        *x = monitors[0].x;
        *y = monitors[0].y;
    }
}

bool X11ScreenSize(int* width, int* height)
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return false;
    *width = DisplayWidth(d, DefaultScreen(d));
    *height = DisplayHeight(d, DefaultScreen(d));
    return true;
}

int X11CursorSize()
{
    Display* d = GetDisplay();
    int size = d != nullptr ? XcursorGetDefaultSize(d) : 0;
    return size > 0 ? size : 32;
}

unsigned long X11CreateArgbCursor(int width, int height, int hotspotX, int hotspotY, const uint32_t* argb)
{
    Display* d = GetDisplay();
    if (d == nullptr || width <= 0 || height <= 0 || argb == nullptr)
        return 0;
    XcursorImage* image = XcursorImageCreate(width, height);
    if (image == nullptr)
        return 0;
    image->xhot = static_cast<XcursorDim>(std::min(std::max(hotspotX, 0), width - 1));
    image->yhot = static_cast<XcursorDim>(std::min(std::max(hotspotY, 0), height - 1));
    // Xcursor wants premultiplied alpha.
    for (int i = 0; i < width * height; ++i)
    {
        uint32_t p = argb[i];
        uint32_t a = p >> 24;
        uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
        image->pixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    Cursor cursor = XcursorImageLoadCursor(d, image);
    XcursorImageDestroy(image);
    XFlush(d);
    return cursor;
}

unsigned long X11StandardCursor(bool hidden)
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return 0;
    if (!hidden)
    {
        Cursor arrow = XcursorLibraryLoadCursor(d, "left_ptr");
        return arrow != 0 ? arrow : XCreateFontCursor(d, 68 /* XC_left_ptr */);
    }
    static const uint32_t kClear[1] = {0};
    return X11CreateArgbCursor(1, 1, 0, 0, kClear);
}

void X11FreeCursor(unsigned long cursor)
{
    if (Display* d = GetDisplay(); d != nullptr && cursor != 0)
        XFreeCursor(d, cursor);
}

void X11DefineCursor(unsigned long window, unsigned long cursor)
{
    if (Display* d = GetDisplay(); d != nullptr && window != 0)
    {
        XDefineCursor(d, window, cursor);
        XFlush(d);
    }
}

bool X11SetClipboardText(const char* utf8)
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> guard(gClipboardLock);
        gClipboardText = utf8 != nullptr ? utf8 : "";
        gOffersText = utf8 != nullptr;
        gOwnsClipboard = true;
    }
    ::Window w = SelectionWindow(d);
    XSetSelectionOwner(d, gClipboard, w, CurrentTime);
    bool owner = XGetSelectionOwner(d, gClipboard) == w;
    XFlush(d);
    if (!owner)
    {
        std::lock_guard<std::mutex> guard(gClipboardLock);
        gOwnsClipboard = false;
    }
    return owner;
}

bool X11ClipboardMayHaveText()
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return false;
    ::Window owner = XGetSelectionOwner(d, gClipboard);
    if (owner == None)
        return false;
    std::lock_guard<std::mutex> guard(gClipboardLock);
    return owner != gSelectionWindow || gOffersText;
}

bool X11GetClipboardText(std::string& out, int timeoutMs)
{
    out.clear();
    Display* d = GetDisplay();
    if (d == nullptr)
        return false;
    ::Window w = SelectionWindow(d);
    ::Window owner = XGetSelectionOwner(d, gClipboard);
    if (owner == None)
        return false;
    if (owner == w)
    {
        std::lock_guard<std::mutex> guard(gClipboardLock);
        out = gClipboardText;
        return gOffersText;
    }
    XDeleteProperty(d, w, gClipboardProperty);
    XConvertSelection(d, gClipboard, gUtf8String, gClipboardProperty, w, CurrentTime);
    XFlush(d);
    XEvent e;
    bool answered = false;
    for (int waited = 0; waited <= timeoutMs && !answered;)
    {
        if (XCheckTypedWindowEvent(d, w, SelectionNotify, &e))
        {
            answered = true;
            break;
        }
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, 10);
        waited += 10;
    }
    if (!answered || e.xselection.property == None)
        return false;
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    // At most 16 MB of text is taken; a longer selection is cut there.
    if (XGetWindowProperty(d, w, gClipboardProperty, 0, 4 * 1024 * 1024, True, AnyPropertyType, &type, &format,
                           &count, &remaining, &data) != Success)
        return false;
    bool ok = data != nullptr && format == 8 && (type == gUtf8String || type == XA_STRING);
    if (ok)
        out.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    return ok;
}

namespace
{
GC DrawGC(Display* d)
{
    if (gDrawGC == nullptr)
        gDrawGC = XCreateGC(d, DefaultRootWindow(d), 0, nullptr);
    return gDrawGC;
}
} // namespace

void X11FillRect(unsigned long window, int x, int y, int width, int height, unsigned rgb)
{
    if (Display* d = GetDisplay(); d != nullptr && window != 0 && width > 0 && height > 0)
    {
        XSetForeground(d, DrawGC(d), rgb);
        XFillRectangle(d, window, DrawGC(d), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
}

void X11DrawRect(unsigned long window, int x, int y, int width, int height, unsigned rgb)
{
    if (Display* d = GetDisplay(); d != nullptr && window != 0 && width > 0 && height > 0)
    {
        XSetForeground(d, DrawGC(d), rgb);
        XDrawRectangle(d, window, DrawGC(d), x, y, static_cast<unsigned>(width - 1), static_cast<unsigned>(height - 1));
    }
}

namespace
{
// The core font of the GC speaks Latin-1: characters beyond it are drawn as '?'.
std::string ToLatin1(const char* utf8)
{
    std::string latin1;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p != 0;)
    {
        uint32_t c = *p++;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra > 0)
            c &= 0x3Fu >> extra;
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra)
            c = (c << 6) | (*p++ & 0x3Fu);
        latin1 += c < 0x100 ? static_cast<char>(c) : '?';
    }
    return latin1;
}
} // namespace

void X11DrawText(unsigned long window, int x, int baselineY, const char* utf8, unsigned rgb)
{
    Display* d = GetDisplay();
    if (d == nullptr || window == 0 || utf8 == nullptr)
        return;
    XSetForeground(d, DrawGC(d), rgb);
    const std::string latin1 = ToLatin1(utf8);
    XDrawString(d, window, DrawGC(d), x, baselineY, latin1.data(), static_cast<int>(latin1.size()));
}

int X11TextWidth(const char* utf8)
{
    Display* d = GetDisplay();
    if (d == nullptr || utf8 == nullptr)
        return -1;
    XFontStruct* font = XQueryFont(d, XGContextFromGC(DrawGC(d)));
    if (font == nullptr)
        return -1;
    const std::string latin1 = ToLatin1(utf8);
    const int width = XTextWidth(font, latin1.data(), static_cast<int>(latin1.size()));
    XFreeFontInfo(nullptr, font, 1);  // one record: its per-character table and properties go with it
    return width;
}

void X11Flush()
{
    if (Display* d = GetDisplay())
        XFlush(d);
}
