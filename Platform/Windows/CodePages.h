#pragma once
// The code-page conversions of the Windows kernel. The system code page (CP_ACP) of this platform is
// UTF-8, so both code pages convert between UTF-8 and UTF-16 with surrogate pairs.

#include "Platform/Windows/WinTypes.h"

enum : UINT
{
    CP_ACP = 0,
    CP_UTF8 = 65001,
};

enum : DWORD
{
    MB_ERR_INVALID_CHARS = 0x00000008,
    WC_ERR_INVALID_CHARS = 0x00000080,
};

enum : DWORD
{
    ERROR_NO_UNICODE_TRANSLATION = 1113,
};

// Windows semantics: a length of -1 converts up to and including the terminating NUL; a capacity of
// 0 asks for the size needed. Ill-formed input becomes U+FFFD unless the *_ERR_INVALID_CHARS flag
// is given, which fails the call with ERROR_NO_UNICODE_TRANSLATION. Results are counts of units
// written (or needed); 0 is failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, LPWSTR out, int capacity);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, char* out, int capacity,
                        const char* defaultChar, BOOL* usedDefaultChar);
