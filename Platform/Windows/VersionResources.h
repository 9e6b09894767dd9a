#pragma once
// Version resources of executables and libraries (PE files), read by a portable reader: the
// RT_VERSION resource is found through the resource directory and handed out as the VS_VERSIONINFO
// block; VerQueryValueA walks the block. Every size and offset is checked against the file and the
// block, so a damaged file gives no information rather than a crash.

#include "Platform/Windows/WinTypes.h"

struct VS_FIXEDFILEINFO
{
    DWORD dwSignature; // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// The size of the buffer GetFileVersionInfoW needs; 0 when the file has no usable version resource.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, void* data);
// "\\" gives the VS_FIXEDFILEINFO, "\\VarFileInfo\\Translation" the language and code-page pairs,
// "\\StringFileInfo\\<lang><codepage>\\<name>" the string (UTF-8, terminated). Names are compared
// without regard to ASCII case.
BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length);
