#pragma once
// The shell's execution of documents and URLs, as far as the player opens URLs with it.
//
// ShellExecuteW runs "rundll32.exe" with "url.dll,FileProtocolHandler <url>" by starting the desktop's
// "xdg-open" (found on PATH) with the URL as its one argument, never through a shell. Only URLs of the
// schemes a browser, mail program or file viewer takes (http, https, ftp, mailto, file) are handed
// on; others answer SE_ERR_NOASSOC. Other files or verbs answer SE_ERR_NOASSOC too.

#include "Platform/Windows/WinTypes.h"

enum : int
{
    SE_ERR_FNF = 2,
    SE_ERR_ACCESSDENIED = 5,
    SE_ERR_NOASSOC = 31,
};

// Above 32 on success, else an error code; does not wait for the handler.
HINSTANCE ShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int showCommand);
