/*
 * Turns Windows messages and HID controllers into key states, mouse movement, joystick axes and
 * typed text in the InputManager. HandleInputMessage sends mouse buttons, positions and characters
 * straight to the manager, while key events, raw mouse motion and wheel steps wait in the single
 * backend object. UpdateInputDevices polls the controllers and hands over what has gathered, or
 * throws it away when asked to discard. InitializeInput has to come first, and
 * ActivateInputDevices after it, since an inactive backend refreshes no more than the cursor
 * position.
 */
#include "Input/RawInputBackend.h"

#include "Foundation/Log/Log.h"
#include "Input/InputManager.h"
#include "Input/KeyCodes.h"
#include "Input/WindowsTouch.h"
#include "Input/XInputPads.h"
#include "Platform/Windows/WinDeviceFiles.h"
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinInput.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"
#include "Foundation/Strings/StringFormat.h"
#include "Platform/Windows/SystemErrorMessage.h"
#include "Input/ScreenManager.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Owned here: set by InitializeInputWith, and null again after a failed start or ShutdownInput.
// The free functions test it before using the backend, so they may be called while there is none.
RawInputBackend* gBackend = nullptr;
HDEVNOTIFY gDeviceNotification = nullptr;
// Indexed by Windows virtual key; an entry of 0 means the key has no code.
int gVirtualKeyTable[256];
bool gVirtualKeyTableBuilt = false;
HWND gMouseCaptureOwner = nullptr;
// Number of mouse buttons held since the capture began, which lasts until this returns to 0.
int gMouseCaptureCount = 0;

void BuildVirtualKeyTable()
{
    // Both InitializeInputWith and VirtualKeyToKeyCode ask for the table, so whichever runs first
    // fills it.
    if (gVirtualKeyTableBuilt)
        return;
    gVirtualKeyTableBuilt = true;
    std::memset(gVirtualKeyTable, 0, sizeof(gVirtualKeyTable));
    for (int i = 0; i < 10; ++i)
    {
        // The digit row gives 48 to 57 and the numeric keypad 256 to 265: virtual key 0x35 becomes
        // 53, and 0x65 becomes 261.
        gVirtualKeyTable[0x30 + i] = 48 + i;
        gVirtualKeyTable[0x60 + i] = 256 + i;
    }
    // Letters take the lower-case character codes whatever the Shift state: 0x41 (A) becomes 97.
    for (int i = 0; i < 26; ++i)
        gVirtualKeyTable[0x41 + i] = 97 + i;
    // F1 to F15 become 282 to 296.
    for (int i = 0; i < 15; ++i)
        gVirtualKeyTable[0x70 + i] = 282 + i;
    // Virtual key and key code for keys outside the runs above. HandleKeyMessage resolves Return
    // and the side-neutral Shift, Control and Alt keys itself, so for Return and Control the rows
    // here serve VirtualKeyToKeyCode.
    static const int kRows[][2] = {
        {0x08, 8},    {0x09, 9},    {0x0D, 13},   {0x11, 306},  {0x13, 19},   {0x14, 301},  {0x1B, 27},
        {0x20, 32},   {0x21, 280},  {0x22, 281},  {0x23, 279},  {0x24, 278},  {0x25, 276},  {0x26, 273},
        {0x27, 275},  {0x28, 274},  {0x2C, 317},  {0x2D, 277},  {0x2E, 127},  {0x5B, 310},  {0x5C, 309},
        {0x5D, 319},  {0x6A, 268},  {0x6B, 270},  {0x6D, 269},  {0x6E, 266},  {0x6F, 267},  {0x90, 300},
        {0x91, 302},  {0xA0, 304},  {0xA1, 303},  {0xA2, 306},  {0xA3, 305},  {0xA4, 308},  {0xA5, 307},
        {0xBA, 59},   {0xBB, 61},   {0xBC, 44},   {0xBD, 45},   {0xBE, 46},   {0xBF, 47},   {0xC0, 96},
        {0xDB, 91},   {0xDC, 92},   {0xDD, 93},   {0xDE, 39},   {0xDF, 96},   {0xE2, 92},
    };
    for (const auto& row : kRows)
        gVirtualKeyTable[row[0]] = row[1];
}

// Reads the calling thread's last error, so it has to run before another system call replaces that
// value.
QorvaStr SystemErrorText() { return FormatSystemErrorMessage(GetLastError()); }

void LogSystemError(const char* prefix)
{
    QorvaStr text = QorvaStr(prefix) + SystemErrorText();
    DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeError);
}

// Counts presses so that one capture spans overlapping buttons: left down, right down, left up
// leaves the count at 1, and the window keeps receiving the drag outside its area until the right
// button is released.
void BeginMouseCapture(HWND window)
{
    if (window == gMouseCaptureOwner && gMouseCaptureCount > 0)
    {
        ++gMouseCaptureCount;
        return;
    }
    // Releasing makes Windows send WM_CAPTURECHANGED, whose handler clears the owner and the
    // count. Both are therefore set after this step.
    if (window != gMouseCaptureOwner && GetCapture() != nullptr)
        ReleaseCapture();
    gMouseCaptureOwner = window;
    gMouseCaptureCount = 1;
    SetCapture(window);
}

void EndMouseCapture()
{
    // A release can arrive without a counted press, for instance after WM_CAPTURECHANGED has reset
    // the count. It must not drive the count below 0.
    if (gMouseCaptureCount <= 0)
        return;
    if (--gMouseCaptureCount == 0)
    {
        gMouseCaptureOwner = nullptr;
        ReleaseCapture();
    }
}

// Windows keeps one target per usage and process, so calling this again with another window
// redirects the raw mouse input to it.
bool RegisterRawMouse(HWND window)
{
    RAWINPUTDEVICE device{};
    // Usage page 1 with usage 2 is the generic desktop mouse.
    device.usUsagePage = 1;
    device.usUsage = 2;
    // Delivers mouse input even while the window is in the background; this flag requires a target
    // window.
    device.dwFlags = RIDEV_INPUTSINK;
    device.hwndTarget = window;
    if (!RegisterRawInputDevices(&device, 1, sizeof(device)))
    {
        LogSystemError("<RI> Failed to register devices:\r\n");
        return false;
    }
    return true;
}

// The mouse button code of a button message, 0 for none; `down` tells presses from releases.
int MouseButtonKey(UINT message, WPARAM wParam, bool& down)
{
    down = true;
    switch (message)
    {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: return 323;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: return 324;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: return 325;
    case WM_LBUTTONUP: down = false; return 323;
    case WM_RBUTTONUP: down = false; return 324;
    case WM_MBUTTONUP: down = false; return 325;
    case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK: case WM_XBUTTONUP:
    {
        // Both extra buttons share these messages, and the high word of wParam tells them apart.
        down = message != WM_XBUTTONUP;
        WORD button = static_cast<WORD>((wParam >> 16) & 0xFFFF);
        return button == XBUTTON1 ? 326 : button == XBUTTON2 ? 327 : 0;
    }
    default: return 0;
    }
}

// A character above the basic plane arrives as two WM_CHAR units; converted apart, each would
// become a replacement character, so the high unit waits for its low one.
unsigned gPendingHighSurrogate = 0;

// Converts one UTF-16 unit from WM_CHAR to UTF-8 and appends it to the manager's input string. A
// high surrogate is stored and nothing is appended until its partner arrives.
void AppendCharacter(InputManager& input, WPARAM wParam)
{
    unsigned unit = static_cast<unsigned>(wParam & 0xFFFF);
    // Control characters are dropped except backspace (8), line feed (10) and carriage return
    // (13).
    if (unit < 32 && unit != 8 && unit != 10 && unit != 13)
        return;
    if (unit >= 0xD800 && unit <= 0xDBFF)
    {
        gPendingHighSurrogate = unit;
        return;
    }
    unsigned codePoint = unit;
    if (unit >= 0xDC00 && unit <= 0xDFFF)
    {
        // A low unit with no high unit before it has no meaning and is dropped.
        if (gPendingHighSurrogate == 0)
            return;
        // Each half carries 10 bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        codePoint = 0x10000 + ((gPendingHighSurrogate - 0xD800) << 10) + (unit - 0xDC00);
    }
    // Also reached by ordinary characters, so a high unit whose partner never came cannot join a
    // later low one.
    gPendingHighSurrogate = 0;
    char bytes[4];
    int length;
    if (codePoint < 0x80)
    {
        bytes[0] = static_cast<char>(codePoint);
        length = 1;
    }
    else if (codePoint < 0x800)
    {
        // The lead byte takes the upper bits and each following byte six more: U+00E9 becomes 0xC3
        // 0xA9. The longer forms below work the same way.
        bytes[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        bytes[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        length = 2;
    }
    else if (codePoint < 0x10000)
    {
        bytes[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        bytes[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        length = 3;
    }
    else
    {
        bytes[0] = static_cast<char>(0xF0 | (codePoint >> 18));
        bytes[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
        length = 4;
    }
    // The bytes have no terminator, so the length is passed along.
    input.GetInputString().append(bytes, static_cast<size_t>(length));
}
}  // namespace

namespace
{
// Gives 0 when no screen manager exists; the constructor passes the result to the touch state.
float ScreenDpi()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}
}  // namespace

RawInputBackend::RawInputBackend()
    : m_HorizontalWheel(0), m_VerticalWheel(0), m_TargetWindow(nullptr), m_Touches(ScreenDpi(), false), m_Active(false),
      m_NextJoystickIndex(0)
{
    m_MouseMotion[0] = m_MouseMotion[1] = 0;
    m_KeyEvents.reserve(256);
    for (int b = 0; b < 20; ++b)
    {
        char name[40];
        int written = std::snprintf(name, sizeof(name), "joystick button %d", b);
        // Looks up "joystick button 0" to "joystick button 19" by name, so InitializeKeyNameMap
        // must have run before a backend is constructed. The value -1 marks a button to be skipped
        // when key states are set.
        m_GenericJoystickButtons[b] = written > 0 ? StringToKey(name) : -1;
    }
    m_Touches.ResetAll();
}

RawInputBackend::~RawInputBackend() { Shutdown(); }

// Opens the controllers already plugged in and registers for raw mouse input. A failure of the
// device list or of the mouse registration shuts everything down again, whereas a single
// unreadable device is merely skipped.
bool RawInputBackend::Initialize(HWND window)
{
    // Allows a repeated call: devices and states of an earlier run are released first.
    Shutdown();
    m_TargetWindow = window;
    UINT count = 0;
    // With a null list the call just reports how many devices there are.
    if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) == static_cast<UINT>(-1))
    {
        LogSystemError("<RI> Failed to get device count:\r\n");
        Shutdown();
        return false;
    }
    // Shutdown has unloaded XInput, and AddDevice below may open devices that use it.
    LoadXInput();
    std::vector<RAWINPUTDEVICELIST> list(count);
    UINT fetched = 0;
    // A device plugged in after the count was taken makes the fetch fail with
    // ERROR_INSUFFICIENT_BUFFER and updates the count, so the list grows and the fetch is
    // repeated. With no devices the loop is skipped and fetched stays 0.
    while (!list.empty())
    {
        fetched = GetRawInputDeviceList(list.data(), &count, sizeof(RAWINPUTDEVICELIST));
        if (fetched != static_cast<UINT>(-1))
            break;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        {
            LogSystemError("<RI> Failed to get devices:\r\n");
            Shutdown();
            return false;
        }
        list.resize(count);
        fetched = 0;
    }
    for (UINT i = 0; i < fetched && i < list.size(); ++i)
    {
        // Keyboards and mice are left out here: keys arrive as window messages and the mouse
        // through RegisterRawMouse.
        if (list[i].dwType != RIM_TYPEHID)
            continue;
        RID_DEVICE_INFO info{};
        info.cbSize = sizeof(info);
        UINT size = sizeof(info);
        if (GetRawInputDeviceInfoW(list[i].hDevice, RIDI_DEVICEINFO, &info, &size) == static_cast<UINT>(-1))
        {
            QorvaStr text = QorvaStr("<RI> Failed to get device info:\r\n") + SystemErrorText();
            DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeWarning);
            continue;
        }
        // On the generic desktop page, usage 4 is a joystick and 5 a gamepad; page 2 holds
        // simulation controls.
        const bool controller = (info.hid.usUsagePage == 1 && (info.hid.usUsage == 4 || info.hid.usUsage == 5)) ||
                                info.hid.usUsagePage == 2;
        if (!controller)
            continue;
        WCHAR name[1024];
        UINT nameSize = 1024;
        if (GetRawInputDeviceInfoW(list[i].hDevice, RIDI_DEVICENAME, name, &nameSize) == static_cast<UINT>(-1))
        {
            QorvaStr text = QorvaStr("<RI> Failed to get device name:\r\n") + SystemErrorText();
            DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeWarning);
            continue;
        }
        // Guarantees an end for NormalizedDevicePath, which reads up to the terminator.
        name[1023] = 0;
        // Without announcing, AddDevice neither searches for a known device nor logs the
        // connection; Shutdown has already emptied the device list.
        AddDevice(name, false);
    }
    if (!RegisterRawMouse(window))
    {
        Shutdown();
        return false;
    }
    printf_console("<RI> Input initialized.\r\n");
    return true;
}

namespace
{
// The "\\?\" form of a path given as "\??\...", at most 1,024 characters.
std::u16string NormalizedDevicePath(const WCHAR* path)
{
    std::u16string copy;
    // A null path gives an empty string.
    for (const WCHAR* c = path; c != nullptr && *c != 0 && copy.size() < 1023; ++c)
        copy.push_back(*c);
    if (copy.size() >= 3 && copy[0] == u'\\' && copy[1] == u'?' && copy[2] == u'?')
        copy[1] = u'\\';
    return copy;
}

// Folds a to z and nothing else, so "hid#vid" equals "HID#VID" while other characters have to
// match exactly.
bool SamePathIgnoringCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}
}  // namespace

// Opens the controller at the path. When announcing, a device already listed under that path is
// reopened and keeps its joystick index; otherwise a new device takes the next index. The result
// is false just when a known device fails to reopen: a new one that cannot be created or opened is
// dropped and still gives true.
bool RawInputBackend::AddDevice(const WCHAR* path, bool announce)
{
    const std::u16string copy = NormalizedDevicePath(path);
    // XInput slots of joysticks bound to XInput, except those whose device is closed.
    unsigned usedSlots = 0;
    for (const auto& entry : m_Joysticks)
    {
        if (!entry.second->readsXInputTriggers)
            continue;
        // A closed device keeps its state in the map, so its slot would otherwise stay taken after
        // the controller was unplugged.
        bool closed = false;
        for (HidJoystickDevice* device : m_Devices)
            if (device->GetJoystickIndex() == entry.first && !device->IsOpen())
                closed = true;
        // One bit per slot: slot 2 sets the value 4.
        if (!closed)
            usedSlots |= 1u << entry.second->xinputSlot;
    }
    if (announce)
    {
        for (HidJoystickDevice* device : m_Devices)
        {
            if (!SamePathIgnoringCase(device->GetPath(), copy))
                continue;
            if (!device->Open(copy, usedSlots))
                return false;
            JoystickState* state = device->GetState();
            // The map holds a reference of its own. Taking it before the old one is released keeps
            // the count above zero in between, should both be the same state.
            state->AddRef();
            auto found = m_Joysticks.find(device->GetJoystickIndex());
            if (found != m_Joysticks.end())
            {
                found->second->Release();
                found->second = state;
            }
            else
                m_Joysticks[device->GetJoystickIndex()] = state;
            DebugStringToFile(Format("Joystick reconnected (\"%s\").", device->GetProductName().c_str()).c_str(), 0, "", __LINE__,
                              kLogModeLog);
            return true;
        }
    }
    HidJoystickDevice* device = new (std::nothrow) HidJoystickDevice(m_NextJoystickIndex);
    if (device == nullptr)
    {
        WarningString("<RI> Out of memory.");
        return true;
    }
    if (!device->Open(copy, usedSlots))
    {
        // The device is not in the list yet, so its reference is given back here. The index was
        // not used up and goes to the next device.
        device->Release();
        return true;
    }
    m_Devices.push_back(device);
    if (m_Joysticks.find(m_NextJoystickIndex) == m_Joysticks.end())
    {
        device->GetState()->AddRef();
        m_Joysticks[m_NextJoystickIndex] = device->GetState();
    }
    // Indices are not handed out again, which keeps a closed joystick's number free for its
    // return.
    ++m_NextJoystickIndex;
    if (announce)
        DebugStringToFile(Format("Joystick connected (\"%s\").", device->GetProductName().c_str()).c_str(), 0, "", __LINE__, kLogModeLog);
    return true;
}

// Answers true for arrivals and removals alike, whether or not the path was known.
bool RawInputBackend::HandleDeviceChange(const WCHAR* devicePath, bool arrived)
{
    if (arrived)
    {
        AddDevice(devicePath, true);
        return true;
    }
    const std::u16string copy = NormalizedDevicePath(devicePath);
    for (HidJoystickDevice* device : m_Devices)
    {
        if (!SamePathIgnoringCase(device->GetPath(), copy))
            continue;
        if (device->IsOpen())
        {
            // Copied before Close, so the message does not depend on what the device still reports
            // afterwards.
            const QorvaStr name = device->GetProductName();
            // The device is closed but stays in the list, and its state stays in the map;
            // AddDevice finds it there by path when it is plugged in again.
            device->Close();
            DebugStringToFile(Format("Joystick disconnected (\"%s\").", name.c_str()).c_str(), 0, "", __LINE__, kLogModeWarning);
        }
        break;
    }
    return true;
}

// The index counts from 0, and an unknown one gives null. The pointer is borrowed: a caller
// keeping it beyond a reconnection or Shutdown needs its own reference.
const JoystickState* RawInputBackend::GetJoystick(int index) const
{
    auto found = m_Joysticks.find(index);
    return found != m_Joysticks.end() ? found->second : nullptr;
}

// Gives back both sets of references, the map's to the states and the list's to the devices.
// Clearing the containers leaves a second call nothing to release, which matters because
// ShutdownInput calls this and the destructor then does so again.
void RawInputBackend::Shutdown()
{
    UnloadXInput();
    for (auto& entry : m_Joysticks)
        entry.second->Release();
    m_Joysticks.clear();
    for (HidJoystickDevice* device : m_Devices)
        device->Release();
    m_Devices.clear();
    m_TargetWindow = nullptr;
}

// Later cursor conversions use the new window even if the registration fails; the result reports
// the registration alone.
bool RawInputBackend::SetTargetWindow(bool, HWND window)
{
    m_TargetWindow = window;
    return RegisterRawMouse(window);
}

void RawInputBackend::ZeroAccumulators()
{
    m_MouseMotion[0] = m_MouseMotion[1] = 0;
    m_HorizontalWheel = m_VerticalWheel = 0;
}

// Activation prepares the backend before the devices, and deactivation runs the other way round,
// so the key states and axes are cleared after the devices have been reset.
bool RawInputBackend::ResetDevices(bool activating)
{
    bool result = true;
    if (activating)
        result = ResetBackendPart(true);
    for (HidJoystickDevice* device : m_Devices)
        result = device->Reset(activating) && result;
    if (!activating)
        result = ResetBackendPart(false) && result;
    return result;
}

// Activation just empties the accumulators. Deactivation also lets go of the keys and zeroes the
// axes, because releases that happen while input is inactive are not handed on and the keys would
// stay held.
bool RawInputBackend::ResetBackendPart(bool activating)
{
    m_Active = activating;
    ZeroAccumulators();
    if (activating)
        return true;
    m_KeyEvents.clear();
    if (InputManager* input = GetInputManagerPtr())
    {
        for (int i = 0; i < 4; ++i)
            input->SetMouseDelta(i, 0);
        // The seven mouse button codes, 323 to 329.
        for (int key = kFirstMouseButtonKey; key < kFirstMouseButtonKey + 7; ++key)
            input->SetKeyState(key, false);
        // The codes below the mouse buttons, 0 to 322.
        for (int key = 0; key <= 322; ++key)
            input->SetKeyState(key, false);
        for (auto& entry : m_Joysticks)
        {
            JoystickState& state = *entry.second;
            std::memset(state.axes, 0, sizeof(state.axes));
            state.buttonChanges.clear();
            // The map numbers joysticks from 0, while the manager is given numbers from 1.
            for (int axis = 0; axis < 28; ++axis)
                input->SetJoystickPosition(entry.first + 1, axis, 0);
            for (int b = 0; b < 20; ++b)
            {
                if (m_GenericJoystickButtons[b] != -1)
                    input->SetKeyState(m_GenericJoystickButtons[b], false);
                // 0 is no key (joysticks 12 and above have no own codes).
                if (state.ownButtons[b] > 0)
                    input->SetKeyState(state.ownButtons[b], false);
            }
        }
    }
    return true;
}

// Leaves the last position in place when the cursor cannot be read or the window cannot map it.
void RawInputBackend::UpdateCursorPosition()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    POINT point{};
    if (!GetCursorPos(&point))
    {
        // Windows refuses access while another desktop, such as the lock screen, has the input.
        // That is expected and would otherwise be logged on each update.
        if (GetLastError() != ERROR_ACCESS_DENIED)
            LogSystemError("<I> Failed to get cursor position:\r\n");
        return;
    }
    float position[2];
    if (ScreenToPlayerPosition(m_TargetWindow, point, false, position))
        input->SetMousePosition(Vector2f(position[0], position[1]));
}

// Touches first (quick taps merged, the mouse simulated from them), then every HID device.
bool RawInputBackend::ReadDevices()
{
    m_Touches.MergeQuickTaps();
    SimulateMouseFromTouches(m_Touches, 0);
    bool result = true;
    for (HidJoystickDevice* device : m_Devices)
        result = device->Poll() && result;
    return result;
}

// The position in the list is the joystick index. With joysticks 0 and 2 open and 1 unplugged, the
// result has three entries and the middle one is empty.
bool RawInputBackend::GetJoystickNames(std::vector<QorvaStr>& names)
{
    names.clear();
    int largest = -1;
    for (HidJoystickDevice* device : m_Devices)
        largest = std::max(largest, device->GetJoystickIndex());
    if (largest < 0)
        return true;
    names.resize(static_cast<size_t>(largest) + 1);
    for (HidJoystickDevice* device : m_Devices)
        if (device->IsOpen() && device->GetJoystickIndex() >= 0)
            names[static_cast<size_t>(device->GetJoystickIndex())] = device->GetProductName();
    return true;
}

// Hands the gathered input to the manager and empties the queues. With discard set the devices are
// still polled, but what they and the messages delivered is thrown away.
bool RawInputBackend::Update(bool discard)
{
    if (!discard)
        UpdateCursorPosition();
    if (!m_Active)
        return true;
    // Leaves before the queues are emptied, so key events and motion already gathered stay for the
    // next call.
    if (!ReadDevices())
        return false;
    InputManager* input = GetInputManagerPtr();
    if (!discard && input != nullptr)
    {
        // Motion is halved, and y changes sign because raw mouse counts grow downwards: 10 counts
        // right and 8 down become 5 and -4.
        input->SetMouseDelta(InputManager::kMouseAxisX, m_MouseMotion[0] * 0.5f);
        input->SetMouseDelta(InputManager::kMouseAxisY, m_MouseMotion[1] * -0.5f);
        input->SetMouseDelta(InputManager::kMouseScrollX, m_HorizontalWheel);
        input->SetMouseDelta(InputManager::kMouseScrollY, m_VerticalWheel);
        // Keys typed into a focused text field may be withheld from the key states. They are still
        // removed from the queue below, so they do not show up once the field loses focus.
        bool eatKeys = input->GetEatKeyPressOnTextFieldFocus() && input->GetTextFieldInput();
        if (!eatKeys)
            for (const KeyEvent& event : m_KeyEvents)
                input->SetKeyState(event.key, event.down);
        for (auto& entry : m_Joysticks)
        {
            const JoystickState& state = *entry.second;
            for (int axis = 0; axis < 28; ++axis)
                input->SetJoystickPosition(entry.first + 1, axis, state.axes[axis]);
            for (const auto& change : state.buttonChanges)
            {
                // The button number indexes two arrays of 20 entries.
                if (change.first < 0 || change.first >= 20)
                    continue;
                // One button drives two codes, the one for any joystick and the joystick's own:
                // button 3 of the first joystick sets 333 and 353.
                if (m_GenericJoystickButtons[change.first] != -1)
                    input->SetKeyState(m_GenericJoystickButtons[change.first], change.second != 0);
                // An own code of 0 (joysticks 12 and above) is no key: setting it would hold key 0.
                if (state.ownButtons[change.first] > 0)
                    input->SetKeyState(state.ownButtons[change.first], change.second != 0);
            }
        }
    }
    // Motion and wheel are amounts per update and start again from 0. Axis values are positions,
    // so they are left as they are.
    ZeroAccumulators();
    m_KeyEvents.clear();
    for (auto& entry : m_Joysticks)
        entry.second->buttonChanges.clear();
    return true;
}

// Queues key events for the next Update. In lParam, bit 31 is set on release, bit 24 marks an
// extended key and bit 29 says that Alt is held.
void RawInputBackend::HandleKeyMessage(HWND, UINT, WPARAM wParam, LPARAM lParam)
{
    const bool down = (lParam & (1L << 31)) == 0;
    const bool extended = (lParam & (1L << 24)) != 0;
    const bool altContext = (lParam & (1L << 29)) != 0;
    int key = 0;
    switch (wParam)
    {
    case VK_RETURN:
        // The keypad's Enter sends the same virtual key as the main one and differs just in the
        // extended bit.
        key = extended ? 271 : 13;
        break;
    case VK_SHIFT:
        // Both shift keys are read again: one key's message says nothing of the other.
        AppendKey(304, (GetAsyncKeyState(VK_LSHIFT) & 0x8000) != 0);
        AppendKey(303, (GetAsyncKeyState(VK_RSHIFT) & 0x8000) != 0);
        return;
    case VK_CONTROL:
        // Control and Alt messages do not name the side; the extended bit marks the right-hand
        // key.
        if (extended)
            key = 305;
        else
        {
            key = 306;
            // Windows reports AltGr as left Control together with right Alt, so a left Control
            // with Alt held also queues 313.
            if (altContext)
                AppendKey(313, down);
        }
        break;
    case VK_MENU:
        if (extended)
        {
            // Right Alt queues two codes, 313 and then 307.
            AppendKey(313, down);
            key = 307;
        }
        else
            key = 308;
        break;
    default:
        // Keys without a table entry give 0 and queue nothing; the bound keeps the index inside
        // the 256 entries.
        key = wParam < 256 ? gVirtualKeyTable[wParam] : 0;
        break;
    }
    if (key != 0)
        AppendKey(key, down);
}

// Adds the motion and wheel steps of one raw mouse record to the accumulators, which Update hands
// over and clears.
void RawInputBackend::HandleRawInputMessage(HWND, UINT, WPARAM, LPARAM lParam)
{
    // Raw input records need aligned storage. The stack buffer spares an allocation unless a
    // record exceeds 1,024 bytes.
    alignas(8) unsigned char local[1024];
    unsigned char* buffer = local;
    unsigned char* heap = nullptr;
    UINT capacity = sizeof(local);
    bool read = false;
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        // The call overwrites size, and when the buffer is too small it stores the size needed
        // there, so capacity is kept apart.
        UINT size = capacity;
        if (GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, buffer, &size, sizeof(RAWINPUTHEADER)) !=
            static_cast<UINT>(-1))
        {
            read = true;
            break;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        {
            LogSystemError("<RI> Failed to get input data:\r\n");
            break;
        }
        // On the first round heap is null and this acts as malloc. If it fails, the old block
        // remains valid and is freed at the end.
        unsigned char* bigger = static_cast<unsigned char*>(std::realloc(heap, size));
        if (bigger == nullptr)
        {
            ErrorString("<RI> Out of memory.");
            break;
        }
        heap = buffer = bigger;
        capacity = size;
    }
    if (read)
    {
        RAWINPUT record;
        std::memcpy(&record, buffer, sizeof(record));
        if (record.header.dwType == RIM_TYPEMOUSE)
        {
            const RAWMOUSE& mouse = record.data.mouse;
            // Devices that report absolute coordinates add no motion, since their values are
            // positions and not distances.
            if (mouse.usFlags == MOUSE_MOVE_RELATIVE)
            {
                m_MouseMotion[0] += static_cast<float>(mouse.lLastX);
                m_MouseMotion[1] += static_cast<float>(mouse.lLastY);
            }
            // The wheel amount is signed but stored unsigned: 0xFF88 reads as -120. Just the sign
            // counts, so one message is one step whatever its size.
            short data = static_cast<short>(mouse.usButtonData);
            float step = data > 0 ? 1.0f : data < 0 ? -1.0f : 0.0f;
            if (mouse.usButtonFlags & RI_MOUSE_WHEEL)
                m_VerticalWheel += step;
            if (mouse.usButtonFlags & RI_MOUSE_HWHEEL)
                m_HorizontalWheel += step;
        }
    }
    std::free(heap);
}

RawInputBackend* GetRawInputBackend() { return gBackend; }

// Creates a backend only when there is none, so a repeated call changes nothing.
void InitializeInput(HWND window)
{
    if (gBackend == nullptr)
        InitializeInputWith(new RawInputBackend(), window);
}

// Takes ownership of the backend: it is deleted here if another is already in use or if its
// initialisation fails.
void InitializeInputWith(RawInputBackend* backend, HWND window)
{
    if (gBackend != nullptr)
    {
        delete backend;
        return;
    }
    // HandleKeyMessage reads the table without building it, so it has to be filled before the
    // first key message.
    BuildVirtualKeyTable();
    printf_console("<RI> Initializing input.\r\n");
    gBackend = backend;
    if (!gBackend->Initialize(window))
    {
        delete gBackend;
        // Makes IsInputInitialized answer false and lets a later InitializeInput try again.
        gBackend = nullptr;
        printf_console("<RI> Input initialization failed.\r\n");
        return;
    }
    RegisterInputDeviceNotification(window);
}

void RegisterInputDeviceNotification(HWND window)
{
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // The new registration is made before the old one goes: the device folder stays watched
    // throughout, so an arrival not yet pumped is kept, and the watch is not closed and opened
    // again (closing it waits for the kernel to release it, milliseconds at start-up).
    HDEVNOTIFY previous = gDeviceNotification;
    // With all interface classes requested, the filter's class is ignored and other kinds of
    // device are reported too; HandleInputMessage picks out the HID ones.
    gDeviceNotification = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    if (previous != nullptr)
        UnregisterDeviceNotification(previous);
}

// May follow a failed start or an earlier shutdown, since the handle and the backend are tested
// first and set to null once released.
void ShutdownInput()
{
    if (gDeviceNotification != nullptr)
        UnregisterDeviceNotification(gDeviceNotification);
    gDeviceNotification = nullptr;
    if (gBackend == nullptr)
        return;
    gBackend->Shutdown();
    delete gBackend;
    gBackend = nullptr;
    gMouseCaptureOwner = nullptr;
    gMouseCaptureCount = 0;
}

bool IsInputInitialized() { return gBackend != nullptr; }

void OnInputWindowChanged(HWND window)
{
    if (gBackend != nullptr)
    {
        gBackend->SetTargetWindow(false, window);
        // Discards what was gathered for the previous window, so it does not reach the manager as
        // input of the new one.
        gBackend->Update(true);
    }
    if (InputManager* input = GetInputManagerPtr())
        input->InputEndFrame();
}

void OnInputFullScreenChanged(HWND window, bool fullScreen)
{
    // Mouse trails are a Windows desktop setting this platform does not have.
    if (gBackend != nullptr)
    {
        gBackend->SetTargetWindow(fullScreen, window);
        // Device notifications are tied to a window handle, so they are registered anew for the
        // window given.
        RegisterInputDeviceNotification(window);
    }
}

// While the player is paused the input is drained and discarded, so it does not arrive in a burst
// on resuming.
void UpdateInputDevices(bool playerPaused)
{
    if (gBackend != nullptr)
        gBackend->Update(playerPaused);
}

void ActivateInputDevices()
{
    if (gBackend != nullptr)
        gBackend->ResetDevices(true);
}

void DeactivateInputDevices()
{
    if (gBackend != nullptr)
        gBackend->ResetDevices(false);
}

void ResetInputState()
{
    // Emptied before the manager is reset; otherwise the next update would bring in input from
    // before the reset.
    if (gBackend != nullptr)
        gBackend->Update(true);
    if (InputManager* input = GetInputManagerPtr())
        input->ResetInputAxes();
}

namespace
{
// The client point of a mouse message (x and y of lParam as signed 16-bit numbers) as the input
// manager's mouse position, when it converts.
void SetMousePositionFromMessage(InputManager* input, HWND window, LPARAM lParam)
{
    // The casts keep the sign: during a captured drag the pointer may lie left of the client area,
    // and 0xFFF6 then means -10, not 65526.
    POINT point{static_cast<short>(lParam & 0xFFFF), static_cast<short>((lParam >> 16) & 0xFFFF)};
    float position[2];
    if (input != nullptr && ClientToScreen(window, &point) && ScreenToPlayerPosition(window, point, false, position))
        input->SetMousePosition(Vector2f(position[0], position[1]));
}
}  // namespace

// Routes one window message. Key and wheel messages and HID device changes return at once; the
// others go on to HandleTouchMessage and give 0. The handled flag is written just for raw input,
// the wheel and HID device changes, and otherwise keeps the caller's value.
LRESULT HandleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    InputManager* input = GetInputManagerPtr();
    switch (message)
    {
    case WM_INPUT:
        if (gBackend != nullptr)
            gBackend->HandleRawInputMessage(window, message, wParam, lParam);
        // Left unhandled because Windows expects DefWindowProc to see WM_INPUT and clean up after
        // it.
        handled = false;
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (gBackend != nullptr)
            gBackend->HandleKeyMessage(window, message, wParam, lParam);
        return 0;
    case WM_CHAR:
        if (input != nullptr)
            AppendCharacter(*input, wParam);
        break;
    case WM_MOUSEMOVE:
        SetMousePositionFromMessage(input, window, lParam);
        break;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK:
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: case WM_XBUTTONUP:
    {
        bool down;
        int key = MouseButtonKey(message, wParam, down);
        if (key == 0)
            break;
        // A button message carries where it happened: the tick's cursor refresh may already have
        // moved the position on to where the pointer went afterwards, and the GUI event built from
        // this message must be placed at the press (or release) itself.
        SetMousePositionFromMessage(input, window, lParam);
        if (down)
        {
            // Button states go to the manager at once instead of through the queue, so they do not
            // depend on Update or on an active backend.
            BeginMouseCapture(window);
            if (input != nullptr)
                input->SetKeyState(key, true);
        }
        else
        {
            if (input != nullptr)
                input->SetKeyState(key, false);
            EndMouseCapture();
        }
        break;
    }
    case WM_DEVICECHANGE:
        if (gBackend != nullptr && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) && lParam != 0)
        {
            const DEV_BROADCAST_DEVICEINTERFACE_W* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
            GUID hid;
            HidD_GetHidGuid(&hid);
            // The class field exists only in interface broadcasts, so the type is tested before
            // the class is compared.
            if (broadcast->dbcc_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
                std::memcmp(&broadcast->dbcc_classguid, &hid, sizeof(hid)) == 0)
            {
                handled = true;
                return gBackend->HandleDeviceChange(broadcast->dbcc_name, wParam == DBT_DEVICEARRIVAL) ? TRUE : FALSE;
            }
        }
        break;
    case WM_MOUSEWHEEL:
        // Wheel amounts come from raw input only.
        handled = true;
        return 0;
    case WM_CAPTURECHANGED:
        // The capture is gone, whoever took it. With the old count left standing, the next press
        // would merely raise it and never call SetCapture again.
        gMouseCaptureOwner = nullptr;
        gMouseCaptureCount = 0;
        break;
    default:
        break;
    }
    HandleTouchMessage(window, message, wParam, lParam);
    return 0;
}

bool IsMousePresent() { return gBackend != nullptr; }

// Builds the table on demand, so it works before InitializeInput. Virtual keys without a code, and
// values from 256 up, give 0.
int VirtualKeyToKeyCode(unsigned virtualKey)
{
    BuildVirtualKeyTable();
    return virtualKey < 256 ? gVirtualKeyTable[virtualKey] : 0;
}

// Converts a screen point to player coordinates, whose origin is the bottom left. It returns false
// and leaves out untouched when the window is hidden or the conversion fails.
bool ScreenToPlayerPosition(HWND window, POINT screenPoint, bool clamp, float out[2])
{
    if (!IsWindowVisible(window))
        return false;
    POINT client = screenPoint;
    if (!ScreenToClient(window, &client))
    {
        LogSystemError("<I.Mouse> Failed to convert screen coordinates to client:\r\n");
        return false;
    }
    int offsetX = 0, offsetY = 0, width = 0, height = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    if (ScreenManager* screen = GetScreenManager())
    {
        // The offset and scale lead from client pixels to player pixels, which differ when the
        // picture is scaled or does not start at the window's corner.
        screen->GetMouseMapping(offsetX, offsetY, scaleX, scaleY);
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
    else
    {
        RECT rect{};
        GetClientRect(window, &rect);
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
    }
    // Adding 0.5 before floor rounds to the nearest pixel on both sides of 0: 10.6 becomes 11 and
    // -1.4 becomes -1.
    int px = static_cast<int>(std::floor((client.x - offsetX) * scaleX + 0.5f));
    int py = static_cast<int>(std::floor((client.y - offsetY) * scaleY + 0.5f));
    float x = static_cast<float>(px);
    // Client y grows downwards and player y upwards: at a height of 600, the top row 0 becomes 599
    // and row 599 becomes 0.
    float y = static_cast<float>(height - py - 1);
    // Without clamping, a pointer outside the window gives values below 0 or beyond the size.
    if (clamp)
    {
        x = x < 0 ? 0 : (x > width ? static_cast<float>(width) : x);
        y = y < 0 ? 0 : (y > height ? static_cast<float>(height) : y);
    }
    out[0] = x;
    out[1] = y;
    return true;
}
