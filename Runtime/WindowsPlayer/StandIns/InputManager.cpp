// STAND-IN until the input manager lands (see StandInInputManager.h).
#include "WindowsPlayer/StandIns/InputManager.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"

#include <cstdio>
#include <map>

namespace
{
StandInInputManager* gInputManager = nullptr;
}

namespace
{
bool gRawInput = false;
HWND gRawInputWindow = nullptr;
bool gRawInputFocus = false;
RawInputPollHook gPollHook = nullptr;

const char* const kPunctuation[] = {
    // 33 .. 64
    "!", "\"", "#", "$", "", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?", "@",
};
const char* const kSpecial[] = {
    // 256 .. 322
    "[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[9]", "[.]", "[/]", "[*]", "[-]", "[+]",
    "enter", "equals", "up", "down", "right", "left", "insert", "home", "end", "page up", "page down",
    "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "f13", "f14", "f15",
    "", "", "", "numlock", "caps lock", "scroll lock", "right shift", "left shift", "right ctrl", "left ctrl",
    "right alt", "left alt", "right cmd", "left cmd", "left super", "right super", "alt gr", "compose", "help",
    "print screen", "sys req", "break", "menu", "power", "euro", "undo",
};

QorvaStr BuildKeyName(int key)
{
    char buffer[32] = "";
    switch (key)
    {
    case 8: return "backspace";
    case 9: return "tab";
    case 12: return "clear";
    case 13: return "return";
    case 19: return "pause";
    case 27: return "escape";
    case 32: return "space";
    case 91: return "[";
    case 92: return "\\";
    case 93: return "]";
    case 94: return "^";
    case 95: return "_";
    case 96: return "`";
    case 127: return "delete";
    default: break;
    }
    if (key >= 33 && key <= 64)
        return kPunctuation[key - 33];
    if (key >= 97 && key <= 122)
        return QorvaStr(1, static_cast<char>(key));
    if (key >= 160 && key <= 255)
        snprintf(buffer, sizeof(buffer), "world %d", key - 160);
    else if (key >= 256 && key <= 322)
        return kSpecial[key - 256];
    else if (key >= 323 && key <= 329)
        snprintf(buffer, sizeof(buffer), "mouse %d", key - 323);
    else if (key >= 330 && key <= 349)
        snprintf(buffer, sizeof(buffer), "joystick button %d", key - 330);
    else if (key >= 350 && key < kKeyCodeCount)
        snprintf(buffer, sizeof(buffer), "joystick %d button %d", (key - 330) / 20, (key - 330) % 20);
    return buffer;
}

const std::vector<QorvaStr>& KeyNames()
{
    static std::vector<QorvaStr> names = [] {
        std::vector<QorvaStr> table;
        for (int key = 0; key < kKeyCodeCount; ++key)
            table.push_back(BuildKeyName(key));
        return table;
    }();
    return names;
}

const std::map<QorvaStr, int>& KeyCodes()
{
    static std::map<QorvaStr, int> codes = [] {
        std::map<QorvaStr, int> map;
        for (int key = 0; key < kKeyCodeCount; ++key)
            map[KeyNames()[static_cast<size_t>(key)]] = key;
        return map;
    }();
    return codes;
}
} // namespace

void StandInInputManager::SetKeyState(int key, bool down)
{
    if (!IsKeyCode(key))
        return;
    if (down && !m_Keys[key])
        m_KeysDown[key] = true;
    if (!down && m_Keys[key])
        m_KeysUp[key] = true;
    m_Keys[key] = down;
}

void StandInInputManager::ClearKeyTransitions()
{
    m_KeysDown.reset();
    m_KeysUp.reset();
}

void StandInInputManager::ClearFrameState()
{
    ClearKeyTransitions();
    m_InputString.clear();
}

void StandInInputManager::ClearAllKeys()
{
    m_Keys.reset();
    m_KeysDown.reset();
    m_KeysUp.reset();
    m_DeltaX = m_DeltaY = m_ScrollX = m_ScrollY = 0;
    m_Modifiers = 0;
}

void StandInInputManager::Reset()
{
    static const char* const kDefaultAxes[] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump",
                                               "Mouse X", "Mouse Y", "Mouse ScrollWheel", "Submit", "Cancel"};
    m_AxisNames.clear();
    for (const char* name : kDefaultAxes)
        m_AxisNames.push_back(name);
}

void StandInInputManager::UpdateModifierKeys()
{
    m_Modifiers = ((GetKey(kLeftShift) || GetKey(kRightShift)) ? kShift : 0u) |
                  ((GetKey(kLeftControl) || GetKey(kRightControl)) ? kControl : 0u) |
                  ((GetKey(kLeftAlt) || GetKey(kRightAlt)) ? kAlt : 0u);
}

StandInInputManager* GetStandInInputManagerPtr()
{
    return gInputManager;
}

void CreateStandInInputManager()
{
    if (gInputManager == nullptr)
        gInputManager = QORVA_NEW(StandInInputManager, kMemInput)();
}

void ReleaseStandInInputManager()
{
    QORVA_DELETE(gInputManager, kMemInput);
    gInputManager = nullptr;
    ReleaseRawInput();
    GetInputEventQueue().DropConsumed();
}

QorvaStr StandInInputAxis::GetRowLabel(const StandInInputAxis& axis, bool negative)
{
    const QorvaStr& name = axis.descriptiveName.empty() ? axis.m_Name : axis.descriptiveName;
    if (negative)
        return !axis.descriptiveNegativeName.empty() ? axis.descriptiveNegativeName : name + " (-)";
    if (axis.negativeButton == 0 || !axis.descriptiveNegativeName.empty())
        return name;
    return name + " (+)";
}

QorvaStr GetKeyName(int key)
{
    if (static_cast<unsigned>(key) >= static_cast<unsigned>(kKeyCodeCount))
        return QorvaStr();
    return KeyNames()[static_cast<size_t>(key)];
}

int GetKeyFromName(const QorvaStr& name)
{
    if (name.empty())
        return 0;
    auto it = KeyCodes().find(name);
    return it != KeyCodes().end() ? it->second : 0;
}

bool FindPressedKey(int& key)
{
    StandInInputManager* input = GetStandInInputManagerPtr();
    if (input == nullptr)
        return false;
    for (int k = 0; k < kKeyCodeCount; ++k)
    {
        if (k == 330)
            k = 350;
        if (input->GetKeyDown(k))
        {
            key = k;
            return true;
        }
    }
    return false;
}

int StandInVirtualKeyToKeyCode(UINT vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<int>(vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9')
        return static_cast<int>(vk);
    if (vk >= VK_F1 && vk < VK_F1 + 15)
        return static_cast<int>(282 + (vk - VK_F1));
    switch (vk)
    {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    case VK_SPACE: return 32;
    case VK_UP: return 273;
    case VK_DOWN: return 274;
    case VK_RIGHT: return 275;
    case VK_LEFT: return 276;
    case VK_SHIFT: return 304;
    case VK_CONTROL: return 306;
    case VK_MENU: return 308;
    default: return 0;
    }
}

void InitializeRawInput(HWND window)
{
    if (gRawInput)
        return;
    printf_console("<RI> Initializing input.\r\n");
    gRawInput = true;
    gRawInputWindow = window;
}

void SetRawInputWindow(HWND window)
{
    if (!gRawInput)
        return;
    gRawInputWindow = window;
    UpdateRawInput();
    if (StandInInputManager* input = GetStandInInputManagerPtr())
        input->ClearKeyTransitions();
}

void UpdateRawInput()
{
    if (gRawInput && gPollHook != nullptr && GetStandInInputManagerPtr() != nullptr)
        gPollHook(*GetStandInInputManagerPtr());
}

void SetInputFocus(bool focus)
{
    if (gRawInput)
        gRawInputFocus = focus;
}

void ReleaseRawInput()
{
    gRawInput = false;
    gRawInputWindow = nullptr;
    gRawInputFocus = false;
    gPollHook = nullptr;
}

bool HasRawInput() { return gRawInput; }
HWND GetRawInputWindow() { return gRawInputWindow; }
bool GetRawInputFocus() { return gRawInputFocus; }
void SetRawInputPollHook(RawInputPollHook hook) { gPollHook = hook; }

void ProcessInputMessage(HWND, UINT message, WPARAM wParam, LPARAM, bool& handled)
{
    StandInInputManager* input = GetStandInInputManagerPtr();
    if (input == nullptr)
        return;
    switch (message)
    {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        input->SetKeyState(StandInVirtualKeyToKeyCode(static_cast<UINT>(wParam)), message == WM_KEYDOWN || message == WM_SYSKEYDOWN);
        break;
    case WM_LBUTTONDOWN: input->SetKeyState(323, true); break;
    case WM_LBUTTONUP: input->SetKeyState(323, false); break;
    case WM_RBUTTONDOWN: input->SetKeyState(324, true); break;
    case WM_RBUTTONUP: input->SetKeyState(324, false); break;
    case WM_MBUTTONDOWN: input->SetKeyState(325, true); break;
    case WM_MBUTTONUP: input->SetKeyState(325, false); break;
    default: break;
    }
    (void)handled;
}

StandInInputEvent StandInInputEvent::InitEmpty(int displayIndex, int type, uint32_t character)
{
    StandInInputEvent event;
    event.displayIndex = displayIndex;
    event.type = type;
    event.character = character;
    return event;
}

InputEventQueue& GetInputEventQueue()
{
    static InputEventQueue queue;
    return queue;
}

void QueueInputEventFromMessage(HWND, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_CHAR)
        GetInputEventQueue().push(StandInInputEvent::InitEmpty(0, StandInInputEvent::kKeyDown, static_cast<uint32_t>(wParam)));
    else if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
    {
        StandInInputEvent event = StandInInputEvent::InitEmpty(0, StandInInputEvent::kKeyDown, 0);
        event.keyCode = StandInVirtualKeyToKeyCode(static_cast<UINT>(wParam));
        GetInputEventQueue().push(event);
    }
}
