#pragma once
// Movable global memory and the system clipboard.
//
// The clipboard holds one block per format. With a display, CF_UNICODETEXT is also offered to other
// X11 clients as the CLIPBOARD selection (UTF-8), and text another client owns is read from it; without
// one the clipboard lives in this process only.

#include "Platform/Windows/WinTypes.h"

enum : UINT
{
    GMEM_FIXED = 0x0000,
    GMEM_MOVEABLE = 0x0002,
    GMEM_ZEROINIT = 0x0040,
    LMEM_FIXED = 0x0000,
    LMEM_ZEROINIT = 0x0040,
};

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
size_t GlobalSize(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);  // null on success
HLOCAL LocalAlloc(UINT flags, size_t bytes);
HLOCAL LocalFree(HLOCAL memory);  // null on success

enum : UINT
{
    CF_TEXT = 1,
    CF_BITMAP = 2,
    CF_UNICODETEXT = 13,
};

// Only one opener at a time; a second OpenClipboard fails until CloseClipboard.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard takes over the block (it frees it when the contents are replaced).
HANDLE SetClipboardData(UINT format, HANDLE data);
// The block stays the clipboard's; null when the format is not there.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
