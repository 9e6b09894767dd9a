/*
 * Moves text between the engine's UTF-8 strings and the clipboard's wide format, closing the
 * clipboard on every path that opened it.
 */
#include "WindowsPlayer/Clipboard.h"

#include "WindowsPlayer/TextConversion.h"

#include "Platform/Windows/WinClipboard.h"


void SetClipboardText(const QorvaStr& text)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    // Two bytes per UTF-8 byte are enough, since no character takes more UTF-16 units than UTF-8
    // bytes; the extra two hold the terminator.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() * 2 + 2);
    if (memory != nullptr)
    {
        WCHAR* wide = static_cast<WCHAR*>(GlobalLock(memory));
        ConvertUTF8ToWideBuffer(text.c_str(), wide, static_cast<int>(text.size() + 1));
        GlobalUnlock(memory);
        // Once this succeeds the system owns the block, so it is freed only on failure.
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr)
            GlobalFree(memory);
    }
    CloseClipboard();
}

QorvaStr GetClipboardText()
{
    QorvaStr text;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr))
        return text;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const WCHAR* wide = data != nullptr ? static_cast<const WCHAR*>(GlobalLock(data)) : nullptr;
    if (wide != nullptr)
    {
        // The text ends at its terminator, or at the end of the block when it has none.
        size_t capacity = GlobalSize(data) / sizeof(WCHAR);
        size_t length = 0;
        while (length < capacity && wide[length] != 0)
            ++length;
        QorvaStr converted;
        ConvertWideToMultiByte(wide, static_cast<int>(length), converted, 65001);
        text = converted;
        // The block still belongs to the clipboard: it is unlocked but not freed.
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}
