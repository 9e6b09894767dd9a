/*
 * Small wrappers over the Win32 caret and clipboard calls; each clipboard function closes the
 * clipboard on every path after opening it.
 */
#include "IMGUI/GUISettings.h"

#include "Platform/Windows/WinCaret.h"
#include "Platform/Windows/WinClipboard.h"

#include <cstring>

float GetGUICursorFlashSpeed()
{
    // A blink time of 500 ms gives 2 flashes per second, and the fallback of 530 about 1.89. The
    // fallback also prevents a division by zero.
    uint32_t blink = GetCaretBlinkTime();
    if (blink == 0)
        blink = 530;
    return 1000.0f / float(blink);
}

std::u16string GetGUIClipboardText()
{
    std::u16string text;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr))
        return text;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const char16_t* wide = data != nullptr ? static_cast<const char16_t*>(GlobalLock(data)) : nullptr;
    if (wide != nullptr)
    {
        // The text ends at its terminator, or at the end of the block when it has none.
        const size_t capacity = GlobalSize(data) / sizeof(char16_t);
        size_t length = 0;
        while (length < capacity && wide[length] != 0)
            ++length;
        text.assign(wide, length);
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

void SetGUIClipboardText(const std::u16string& text)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    // The terminator is included: two characters take 6 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes))
    {
        if (void* block = GlobalLock(memory))
        {
            std::memcpy(block, text.c_str(), bytes);
            GlobalUnlock(memory);
            // Once SetClipboardData succeeds, the system owns the memory and it must not be freed
            // here; after a failure it is still ours to free.
            if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr)
                GlobalFree(memory);
        }
        else
            GlobalFree(memory);
    }
    CloseClipboard();
}
