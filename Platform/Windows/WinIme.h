#pragma once
// Input method contexts (IMM32) and the input method itself.
//
// A window has no input context until ImmAssociateContextEx gives it the default one. The input
// method is driven through the Platform* calls below, which change the context and send the window
// the WM_IME_* messages in the order Windows sends them: WM_IME_STARTCOMPOSITION, then
// WM_IME_COMPOSITION with GCS_COMPSTR for every change of the composition, WM_IME_COMPOSITION with
// GCS_RESULTSTR when it is committed, then WM_IME_ENDCOMPOSITION.

#include "Platform/Windows/WinTypes.h"

typedef void* HIMC;

enum : DWORD
{
    GCS_COMPSTR = 0x0008,
    GCS_RESULTSTR = 0x0800,
    SCS_SETSTR = 0x0009,
    IACE_DEFAULT = 0x0010,
    IME_CMODE_NATIVE = 0x0001,
};
enum : WPARAM
{
    IMN_CHANGECANDIDATE = 3,
    IMN_CLOSECANDIDATE = 4,
    IMN_OPENCANDIDATE = 5,
    IMN_SETCONVERSIONMODE = 6,
    IMR_QUERYCHARPOSITION = 6,
};

struct IMECHARPOSITION
{
    DWORD dwSize;
    DWORD dwCharPos;
    POINT pt;
    UINT cLineHeight;
    RECT rcDocument;
};

HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
BOOL ImmAssociateContextEx(HWND window, HIMC context, DWORD flags);
// Bytes of the string (GCS_COMPSTR or GCS_RESULTSTR) without terminator; copies when a buffer is given.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bufferBytes);
BOOL ImmSetCompositionStringW(HIMC context, DWORD index, const void* composition, DWORD compositionBytes,
                              const void* reading, DWORD readingBytes);
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
BOOL ImmGetOpenStatus(HIMC context);
BOOL ImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence);

// The input method's side: each returns the window procedure's result of the last message it sent.
// Opens the context and sets the composition (start message on the first change).
LRESULT PlatformImeCompose(HWND window, const WCHAR* composition);
// Commits the composition as the result string and ends the composition.
LRESULT PlatformImeCommit(HWND window);
LRESULT PlatformImeSetConversionMode(HWND window, DWORD conversion);
// Sends WM_IME_NOTIFY with the candidate command (IMN_OPENCANDIDATE and the rest).
LRESULT PlatformImeNotifyCandidates(HWND window, WPARAM command);
