#pragma once
// Device-independent bitmaps and cursors: enough GDI for a cursor made from pixels. With a display a
// cursor is an Xcursor image and SetCursor shows it over this process's windows; headless, cursors
// keep their pixels and the current cursor is only remembered.

#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinTypes.h"

#include <cstdint>
#include <vector>

struct BITMAPV5HEADER
{
    DWORD bV5Size;
    LONG bV5Width;
    LONG bV5Height;  // positive: rows bottom-up
    WORD bV5Planes;
    WORD bV5BitCount;
    DWORD bV5Compression;
    DWORD bV5SizeImage;
    LONG bV5XPelsPerMeter;
    LONG bV5YPelsPerMeter;
    DWORD bV5ClrUsed;
    DWORD bV5ClrImportant;
    DWORD bV5RedMask;
    DWORD bV5GreenMask;
    DWORD bV5BlueMask;
    DWORD bV5AlphaMask;
    DWORD bV5CSType;
    LONG bV5Endpoints[9];
    DWORD bV5GammaRed;
    DWORD bV5GammaGreen;
    DWORD bV5GammaBlue;
    DWORD bV5Intent;
    DWORD bV5ProfileData;
    DWORD bV5ProfileSize;
    DWORD bV5Reserved;
};
static_assert(sizeof(BITMAPV5HEADER) == 124, "BITMAPV5HEADER is 124 bytes");

struct ICONINFO
{
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};

enum : DWORD
{
    BI_RGB = 0,
    BI_BITFIELDS = 3,
    DIB_RGB_COLORS = 0,
};

// A 32-bit DIB described by a BITMAPV5HEADER (BI_RGB or BI_BITFIELDS with the usual masks); bits
// receives its memory, width x height x 4 bytes.
HBITMAP CreateDIBSection(HDC dc, const void* bitmapInfo, UINT usage, void** bits, HANDLE section, DWORD offset);
// A bitmap of 1 or 32 bits per pixel, cleared or filled from bits (rows of whole 16-bit words for 1 bpp).
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
BOOL DeleteObject(HGDIOBJ object);

struct BITMAP
{
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};
// The BITMAP of a bitmap object; returns the bytes written, 0 for anything else.
int GetObjectW(HGDIOBJ object, int size, void* out);

enum : UINT
{
    LR_LOADFROMFILE = 0x0010,
    LR_COPYDELETEORG = 0x0008,
};
// IMAGE_BITMAP (0) from an uncompressed 24- or 32-bit .bmp file with LR_LOADFROMFILE (the file is
// checked: a damaged or oversized one gives null); cx and cy 0 keep its size.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
// A scaled copy of a bitmap (nearest pixel); LR_COPYDELETEORG deletes the original.
HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags);

// A cursor (fIcon false) from the colour bitmap (32-bit with alpha) and the hotspot.
HICON CreateIconIndirect(const ICONINFO* info);
BOOL DestroyCursor(HCURSOR cursor);
BOOL DestroyIcon(HICON icon);
#define IDC_ARROW (reinterpret_cast<const char*>(static_cast<uintptr_t>(32512)))
// The system arrow (shared: DestroyCursor leaves it alone); other names are not found.
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
// Makes the cursor current (null hides it) and returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Inspection for tests: the cursor's size, hotspot and 0xAARRGGBB pixels, rows top-down.
bool PlatformGetCursorImage(HCURSOR cursor, int* width, int* height, int* hotspotX, int* hotspotY,
                            std::vector<uint32_t>* argb);
// Number of cursors made by CreateIconIndirect and not yet destroyed.
int PlatformLiveCursorCount();
