/*
 * Keeps the state of input contexts and turns the input method's actions into window messages.
 * gAssociations maps windows to contexts; windows associated with IACE_DEFAULT share one default
 * context, and with it the composition, open and conversion state. The Platform calls that change
 * a context do so under gImeLock and release it before sending, because a window procedure may
 * answer by calling the Imm functions, which take the same non-recursive lock. The strings are
 * stored before the message goes out, since the message carries just a flag telling which string
 * to read.
 */
#include "Platform/Windows/WinIme.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace
{
struct InputContext
{
    uint32_t magic;
    std::u16string composition;
    std::u16string result;
    bool open = false;
    bool composing = false;
    DWORD conversion = 0;
};
// ContextOf reads this mark through the handle itself, so a non-null HIMC must point to readable
// memory.
constexpr uint32_t kContextMagic = 0x494D4543;

std::mutex gImeLock;
InputContext gDefaultContext{kContextMagic, {}, {}, false, false, 0};
std::map<HWND, InputContext*> gAssociations;

InputContext* ContextOf(HIMC context)
{
    InputContext* c = static_cast<InputContext*>(context);
    return c != nullptr && c->magic == kContextMagic ? c : nullptr;
}

InputContext* AssociatedContext(HWND window)
{
    auto it = gAssociations.find(window);
    // An entry can outlast its window; the IsWindow test makes it count as no context.
    return it != gAssociations.end() && IsWindow(window) ? it->second : nullptr;
}
} // namespace

HIMC ImmGetContext(HWND window)
{
    std::lock_guard<std::mutex> guard(gImeLock);
    return AssociatedContext(window);
}

BOOL ImmReleaseContext(HWND, HIMC context)
{
    // Contexts are not counted, so there is nothing to give back; the result just tells whether
    // the handle was a context.
    return ContextOf(context) != nullptr ? TRUE : FALSE;
}

BOOL ImmAssociateContextEx(HWND window, HIMC context, DWORD flags)
{
    if (!IsWindow(window))
        return FALSE;
    std::lock_guard<std::mutex> guard(gImeLock);
    // IACE_DEFAULT wins over the context argument, which is then not looked at.
    if ((flags & IACE_DEFAULT) != 0)
        gAssociations[window] = &gDefaultContext;
    else if (context == nullptr)
        gAssociations.erase(window);
    else if (InputContext* c = ContextOf(context))
        gAssociations[window] = c;
    else
        return FALSE;
    return TRUE;
}

LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bufferBytes)
{
    std::lock_guard<std::mutex> guard(gImeLock);
    InputContext* c = ContextOf(context);
    if (c == nullptr || (index != GCS_COMPSTR && index != GCS_RESULTSTR))
        return -1;  // IMM_ERROR_GENERAL
    const std::u16string& text = index == GCS_COMPSTR ? c->composition : c->result;
    DWORD bytes = static_cast<DWORD>(text.size() * sizeof(WCHAR));
    if (buffer == nullptr || bufferBytes == 0)
        return static_cast<LONG>(bytes);
    // Clearing the low bit keeps whole UTF-16 units: a 3-unit text has 6 bytes, and a 5-byte
    // buffer receives 4. No terminator is written.
    DWORD copied = std::min(bytes, bufferBytes) & ~1u;
    std::memcpy(buffer, text.data(), copied);
    return static_cast<LONG>(copied);
}

BOOL ImmSetCompositionStringW(HIMC context, DWORD index, const void* composition, DWORD compositionBytes, const void*, DWORD)
{
    std::lock_guard<std::mutex> guard(gImeLock);
    InputContext* c = ContextOf(context);
    if (c == nullptr || index != SCS_SETSTR)
        return FALSE;
    c->composition.assign(static_cast<const char16_t*>(composition) ? static_cast<const char16_t*>(composition) : u"",
                          composition != nullptr ? compositionBytes / sizeof(WCHAR) : 0);
    // An emptied composition counts as ended, so the next PlatformImeCompose sends the start
    // message again.
    if (c->composition.empty())
        c->composing = false;
    return TRUE;
}

BOOL ImmSetOpenStatus(HIMC context, BOOL open)
{
    std::lock_guard<std::mutex> guard(gImeLock);
    InputContext* c = ContextOf(context);
    if (c == nullptr)
        return FALSE;
    c->open = open != FALSE;
    if (!c->open)
        c->composing = false;
    return TRUE;
}

BOOL ImmGetOpenStatus(HIMC context)
{
    std::lock_guard<std::mutex> guard(gImeLock);
    InputContext* c = ContextOf(context);
    return c != nullptr && c->open ? TRUE : FALSE;
}

BOOL ImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence)
{
    std::lock_guard<std::mutex> guard(gImeLock);
    InputContext* c = ContextOf(context);
    if (c == nullptr)
        return FALSE;
    if (conversion) *conversion = c->conversion;
    if (sentence) *sentence = 0;
    return TRUE;
}

LRESULT PlatformImeCompose(HWND window, const WCHAR* composition)
{
    bool start;
    {
        std::lock_guard<std::mutex> guard(gImeLock);
        InputContext* c = AssociatedContext(window);
        if (c == nullptr)
            c = gAssociations[window] = &gDefaultContext;
        // Must be read before composing is set below; it decides whether this change opens a new
        // composition.
        start = !c->composing;
        c->open = true;
        c->composing = true;
        c->composition = composition != nullptr ? composition : u"";
        c->result.clear();
    }
    if (start)
        SendMessageW(window, WM_IME_STARTCOMPOSITION, 0, 0);
    return SendMessageW(window, WM_IME_COMPOSITION, 0, GCS_COMPSTR);
}

LRESULT PlatformImeCommit(HWND window)
{
    {
        std::lock_guard<std::mutex> guard(gImeLock);
        InputContext* c = AssociatedContext(window);
        // Without a running composition nothing is sent, so a second commit in a row does nothing.
        if (c == nullptr || !c->composing)
            return 0;
        // The text has to move to result before the message with GCS_RESULTSTR, whose receiver
        // fetches it through ImmGetCompositionStringW.
        c->result = c->composition;
        c->composition.clear();
        c->composing = false;
    }
    SendMessageW(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    return SendMessageW(window, WM_IME_ENDCOMPOSITION, 0, 0);
}

LRESULT PlatformImeSetConversionMode(HWND window, DWORD conversion)
{
    {
        std::lock_guard<std::mutex> guard(gImeLock);
        InputContext* c = AssociatedContext(window);
        if (c == nullptr)
            c = gAssociations[window] = &gDefaultContext;
        c->conversion = conversion;
    }
    return SendMessageW(window, WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0);
}

LRESULT PlatformImeNotifyCandidates(HWND window, WPARAM command)
{
    return SendMessageW(window, WM_IME_NOTIFY, command, 0);
}
