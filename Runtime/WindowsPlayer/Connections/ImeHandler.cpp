/*
 * Turns the window's input method messages into calls on the input manager. While the user
 * composes, the unfinished text becomes the composition string; finished text is read from the
 * input context and sent on as characters. A mouse click during a composition commits the text as
 * it stands and then empties the context. The context is fetched at the start of a message and
 * released before returning, so no state is kept here between messages.
 */
#include "WindowsPlayer/Connections/ImeHandler.h"

#include "Input/GUIEventManager.h"
#include "Input/InputManager.h"
#include "WindowsPlayer/ScreenManager.h"
#include "WindowsPlayer/TextConversion.h"

#include "Platform/Windows/WinIme.h"
#include "Platform/Windows/WinUser.h"

#include <vector>

namespace
{
// A string of the context as UTF-16; empty when there is none.
std::vector<WCHAR> ReadString(HIMC context, DWORD index)
{
    // Without a buffer the call gives the length in bytes, not in characters, and a negative value
    // on error: 6 bytes make room for 3 units.
    LONG bytes = ImmGetCompositionStringW(context, index, nullptr, 0);
    if (bytes <= 0)
        return {};
    std::vector<WCHAR> text(static_cast<size_t>(bytes) / sizeof(WCHAR));
    LONG read = ImmGetCompositionStringW(context, index, text.data(), static_cast<DWORD>(text.size() * sizeof(WCHAR)));
    // The second call's own count decides the final length, so a failed read gives an empty text
    // rather than a run of zero units.
    text.resize(read > 0 ? static_cast<size_t>(read) / sizeof(WCHAR) : 0);
    return text;
}

QorvaStr ToUtf8(const WCHAR* text, size_t length)
{
    QorvaStr out;
    ConvertWideToMultiByte(text, static_cast<int>(length), out, 65001);
    return out;
}

// Each unit of the result goes to the input system as a character message and to the typed text.
void CommitString(HWND window, InputManager& input, const std::vector<WCHAR>& result)
{
    for (WCHAR unit : result)
    {
        QueueInputEventForMessage(window, WM_CHAR, unit, 0);
        input.GetInputString() += ToUtf8(&unit, 1);
    }
}

// The composition the user has typed so far is committed as characters.
void CommitComposition(HWND window, InputManager& input, HIMC context)
{
    CommitString(window, input, ReadString(context, GCS_COMPSTR));
}
} // namespace

bool HandleImeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    HIMC context = ImmGetContext(window);
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
    {
        ImmReleaseContext(window, context);
        return false;
    }
    // A window without a context gets its default one back, and the fetch is repeated.
    if (context == nullptr)
    {
        ImmAssociateContextEx(window, nullptr, IACE_DEFAULT);
        context = ImmGetContext(window);
    }
    bool handled = false;
    switch (message)
    {
    case WM_IME_STARTCOMPOSITION:
        result = 0;
        handled = true;
        break;
    case WM_IME_COMPOSITION:
    {
        std::vector<WCHAR> composition = ReadString(context, GCS_COMPSTR);
        // An empty composition leaves the previous composition string in place;
        // WM_IME_ENDCOMPOSITION clears it.
        if (!composition.empty())
        {
            input->SetCompositionString(ToUtf8(composition.data(), composition.size()));
            // An empty key-down tells text fields that the composition changed.
            InputEvent event;
            InputEvent::InitEmpty(event, 0);
            event.type = InputEvent::kKeyDown;
            GetGUIEventManager().QueueEvent(event);
        }
        // One message can carry both a new composition and finished text; the flags in lParam tell
        // whether there is a result to read.
        if ((static_cast<DWORD>(lParam) & GCS_RESULTSTR) != 0)
            CommitString(window, *input, ReadString(context, GCS_RESULTSTR));
        result = 0;
        handled = true;
        break;
    }
    case WM_IME_ENDCOMPOSITION:
        input->SetCompositionString(QorvaStr());
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // The text must be read and committed before the context is emptied, or it would be lost.
        // The message stays unhandled, so the caller still has the click to process.
        if (!ReadString(context, GCS_COMPSTR).empty())
        {
            CommitComposition(window, *input, context);
            ImmSetOpenStatus(context, FALSE);
            ImmSetCompositionStringW(context, SCS_SETSTR, u"", 0, u"", 0);
        }
        break;
    case WM_IME_NOTIFY:
    {
        if (wParam == IMN_SETCONVERSIONMODE)
        {
            DWORD conversion = 0, sentence = 0;
            ImmGetConversionStatus(context, &conversion, &sentence);
            input->SetIMEIsSelected((conversion & IME_CMODE_NATIVE) != 0);
        }
        ScreenManager* screen = GetScreenManagerWin();
        // The range takes in the change, close and open notices of the candidate list.
        if (screen != nullptr && screen->IsFullscreen() && wParam >= IMN_CHANGECANDIDATE && wParam <= IMN_OPENCANDIDATE)
        {
            // No candidate window in full screen.
            result = 0;
            handled = true;
        }
        break;
    }
    case WM_IME_REQUEST:
        if (wParam == IMR_QUERYCHARPOSITION)
        {
            IMECHARPOSITION* position = reinterpret_cast<IMECHARPOSITION*>(lParam);
            RECT rect{};
            GetWindowRect(window, &rect);
            if (position != nullptr)
            {
                // The answer is in screen coordinates, hence the window's corner: a cursor at
                // (100, 50) in a window at (200, 300) gives (300, 380), the last 30 being a fixed
                // step down.
                position->pt.x = static_cast<LONG>(input->GetCompositionCursorPos().x) + rect.left;
                position->pt.y = static_cast<LONG>(input->GetCompositionCursorPos().y) + rect.top + 30;
            }
            result = 1;
            handled = true;
        }
        break;
    default:
        break;
    }
    ImmReleaseContext(window, context);
    return handled;
}
