/*
 * Keeps bitmaps and cursors as heap records whose addresses serve as handles, and shows cursors
 * through X11. Bitmaps are created empty, from given bits, from a BMP file or as a scaled copy;
 * CreateIconIndirect copies the pixels of a 32-bit one into a cursor, so the bitmap may be deleted
 * afterwards. SetCursor then applies that cursor to the windows EnumWindows reports. Two sets list
 * the live records and decide whether a handle is valid. One mutex guards the sets, the current
 * cursor and the count, and is released before image cursors are created or freed in X11 and
 * before windows are walked.
 */
#include "Platform/Windows/WinCursors.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace
{
struct Bitmap
{
    uint32_t magic;
    int width;
    int height;  // negative: rows top-down
    int bitsPerPixel;
    // Never resized once the bitmap is registered, because CreateDIBSection and GetObjectW give
    // out pointers into it.
    std::vector<uint8_t> bits;
};
constexpr uint32_t kBitmapMagic = 0x424D4150;

struct CursorRecord
{
    int width;
    int height;
    int hotspotX;
    int hotspotY;
    std::vector<uint32_t> argb;  // rows top-down
    unsigned long xcursor;
    // Set for the standard arrow, which DestroyCursor leaves alone.
    bool shared;
};

std::mutex gCursorImageLock;
std::set<Bitmap*> gBitmaps;
std::set<CursorRecord*> gCursors;
// Made by the first LoadCursorA call and reused by later ones.
CursorRecord* gArrow = nullptr;
HCURSOR gCurrent = nullptr;
// Shown when SetCursor gets null; 0 until it is first needed.
unsigned long gHiddenXCursor = 0;
// Counts cursors from CreateIconIndirect only; the shared arrow is left out.
int gLiveCursors = 0;

// Looks the address up without dereferencing it, so a handle that is not in the set gives null
// instead of a read of foreign memory. The caller holds gCursorImageLock.
Bitmap* FindBitmap(HGDIOBJ object)
{
    Bitmap* b = static_cast<Bitmap*>(object);
    return gBitmaps.count(b) != 0 ? b : nullptr;
}

CursorRecord* FindCursor(HCURSOR cursor)
{
    CursorRecord* c = static_cast<CursorRecord*>(cursor);
    return gCursors.count(c) != 0 ? c : nullptr;
}

// Shows the cursor over every window of this process that the display knows.
struct ApplyParams
{
    unsigned long xcursor;
};
BOOL ApplyToWindow(HWND window, LPARAM param)
{
    X11DefineCursor(PlatformGetX11Window(window), reinterpret_cast<ApplyParams*>(param)->xcursor);
    // TRUE keeps the enumeration going to the next window.
    return TRUE;
}
} // namespace

HBITMAP CreateDIBSection(HDC, const void* bitmapInfo, UINT, void** bits, HANDLE, DWORD)
{
    // Shorter headers are accepted as well: the fields read here all lie within the first 40
    // bytes, the size of a BITMAPINFOHEADER.
    const BITMAPV5HEADER* header = static_cast<const BITMAPV5HEADER*>(bitmapInfo);
    if (header == nullptr || header->bV5Size < 40 || header->bV5BitCount != 32 || header->bV5Width <= 0 ||
        header->bV5Height == 0 || header->bV5Width > 4096 || header->bV5Height > 4096 || header->bV5Height < -4096 ||
        (header->bV5Compression != BI_RGB && header->bV5Compression != BI_BITFIELDS))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The height keeps its sign, since a positive one marks rows stored bottom first; only its
    // magnitude sizes the buffer.
    auto* b = new Bitmap{kBitmapMagic, header->bV5Width, header->bV5Height, 32, {}};
    b->bits.assign(static_cast<size_t>(b->width) * static_cast<size_t>(b->height < 0 ? -b->height : b->height) * 4, 0);
    std::lock_guard<std::mutex> guard(gCursorImageLock);
    gBitmaps.insert(b);
    // The caller draws straight into the record's pixels; the pointer ends with DeleteObject.
    if (bits != nullptr)
        *bits = b->bits.data();
    return b;
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits)
{
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || (bitsPerPixel != 1 && bitsPerPixel != 32))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // One-bit rows are padded to 16 bits: a width of 17 takes 4 bytes. The caller's bits must use
    // the same layout, as stride times height bytes are copied from them.
    size_t stride = bitsPerPixel == 1 ? static_cast<size_t>((width + 15) / 16 * 2) : static_cast<size_t>(width) * 4;
    // The negative height records that the given rows run top-down.
    auto* b = new Bitmap{kBitmapMagic, width, -height, static_cast<int>(bitsPerPixel), {}};
    b->bits.assign(stride * static_cast<size_t>(height), 0);
    if (bits != nullptr)
        std::memcpy(b->bits.data(), bits, b->bits.size());
    std::lock_guard<std::mutex> guard(gCursorImageLock);
    gBitmaps.insert(b);
    return b;
}

BOOL DeleteObject(HGDIOBJ object)
{
    std::lock_guard<std::mutex> guard(gCursorImageLock);
    Bitmap* b = FindBitmap(object);
    if (b == nullptr)
        return FALSE;
    gBitmaps.erase(b);
    b->magic = 0;
    delete b;
    return TRUE;
}

HICON CreateIconIndirect(const ICONINFO* info)
{
    if (info == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* c = new CursorRecord{};
    {
        std::lock_guard<std::mutex> guard(gCursorImageLock);
        // Only the colour bitmap is looked at; the mask in the ICONINFO is not used.
        Bitmap* color = FindBitmap(info->hbmColor);
        if (color == nullptr || color->bitsPerPixel != 32)
        {
            delete c;
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        c->width = color->width;
        c->height = color->height < 0 ? -color->height : color->height;
        // Icons ignore the given hotspot and use the centre: 32 x 32 gives 16, 16.
        c->hotspotX = static_cast<int>(info->fIcon ? c->width / 2 : static_cast<int>(info->xHotspot));
        c->hotspotY = static_cast<int>(info->fIcon ? c->height / 2 : static_cast<int>(info->yHotspot));
        c->argb.resize(static_cast<size_t>(c->width) * static_cast<size_t>(c->height));
        // A DIB with a positive height keeps its bottom row first.
        for (int y = 0; y < c->height; ++y)
        {
            // With a positive height of 4, target row 0 comes from source row 3.
            int sourceRow = color->height > 0 ? c->height - 1 - y : y;
            std::memcpy(&c->argb[static_cast<size_t>(y) * static_cast<size_t>(c->width)],
                        &color->bits[static_cast<size_t>(sourceRow) * static_cast<size_t>(c->width) * 4],
                        static_cast<size_t>(c->width) * 4);
        }
        c->shared = false;
        gCursors.insert(c);
        gLiveCursors++;
    }
    // Done without the lock; the handle has not been returned yet, so no caller can be using the
    // record.
    c->xcursor = X11CreateArgbCursor(c->width, c->height, c->hotspotX, c->hotspotY, c->argb.data());
    return c;
}

BOOL DestroyCursor(HCURSOR cursor)
{
    unsigned long xcursor;
    {
        std::lock_guard<std::mutex> guard(gCursorImageLock);
        CursorRecord* c = FindCursor(cursor);
        if (c == nullptr)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Destroying the shared arrow reports success but changes nothing.
        if (c->shared)
            return TRUE;
        gCursors.erase(c);
        gLiveCursors--;
        // Forgets the handle so that GetCursor and SetCursor do not return a deleted record. The
        // windows are not updated here.
        if (gCurrent == c)
            gCurrent = nullptr;
        // The X11 cursor's number is copied out because the record is gone by the time it is freed
        // outside the lock.
        xcursor = c->xcursor;
        delete c;
    }
    X11FreeCursor(xcursor);
    return TRUE;
}

BOOL DestroyIcon(HICON icon) { return DestroyCursor(icon); }

HCURSOR LoadCursorA(HINSTANCE, const char* name)
{
    // Compares the pointer value, not text; a name other than this constant fails.
    if (name != IDC_ARROW)
    {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(gCursorImageLock);
    if (gArrow == nullptr)
    {
        gArrow = new CursorRecord{};
        // The arrow carries no pixels, so PlatformGetCursorImage succeeds for it with a size of 0
        // x 0 and an empty image.
        gArrow->width = gArrow->height = 0;
        gArrow->shared = true;
        gArrow->xcursor = X11StandardCursor(false);
        gCursors.insert(gArrow);
    }
    return gArrow;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous;
    unsigned long xcursor = 0;
    {
        std::lock_guard<std::mutex> guard(gCursorImageLock);
        CursorRecord* c = FindCursor(cursor);
        // An unknown handle changes nothing and returns the cursor in use.
        if (cursor != nullptr && c == nullptr)
            return gCurrent;
        previous = gCurrent;
        // Setting the cursor already in use skips the walk over the windows.
        if (previous == cursor)
            return previous;
        gCurrent = cursor;
        if (c != nullptr)
            xcursor = c->xcursor;
        else if (X11Available())
        {
            // A window without a cursor of its own shows its parent's in X11, so hiding needs a
            // real cursor, made once and kept.
            if (gHiddenXCursor == 0)
                gHiddenXCursor = X11StandardCursor(true);
            xcursor = gHiddenXCursor;
        }
    }
    if (X11Available())
    {
        // The parameters can live on the stack because EnumWindows calls back before it returns.
        ApplyParams params{xcursor};
        EnumWindows(ApplyToWindow, reinterpret_cast<LPARAM>(&params));
    }
    return previous;
}

HCURSOR GetCursor()
{
    std::lock_guard<std::mutex> guard(gCursorImageLock);
    return gCurrent;
}

// Each output may be null and is then skipped. The pixels are copied, so they outlive the cursor.
bool PlatformGetCursorImage(HCURSOR cursor, int* width, int* height, int* hotspotX, int* hotspotY,
                            std::vector<uint32_t>* argb)
{
    std::lock_guard<std::mutex> guard(gCursorImageLock);
    CursorRecord* c = FindCursor(cursor);
    if (c == nullptr)
        return false;
    if (width) *width = c->width;
    if (height) *height = c->height;
    if (hotspotX) *hotspotX = c->hotspotX;
    if (hotspotY) *hotspotY = c->hotspotY;
    if (argb) *argb = c->argb;
    return true;
}

int PlatformLiveCursorCount()
{
    std::lock_guard<std::mutex> guard(gCursorImageLock);
    return gLiveCursors;
}

int GetObjectW(HGDIOBJ object, int size, void* out)
{
    std::lock_guard<std::mutex> guard(gCursorImageLock);
    Bitmap* b = FindBitmap(object);
    // Cursors are not in the bitmap set and give 0, as does a buffer smaller than BITMAP.
    if (b == nullptr || out == nullptr || size < static_cast<int>(sizeof(BITMAP)))
        return 0;
    BITMAP info{};
    info.bmWidth = b->width;
    // Reported without its sign, so the caller cannot tell from it whether the rows behind bmBits
    // run bottom-up.
    info.bmHeight = b->height < 0 ? -b->height : b->height;
    info.bmBitsPixel = static_cast<WORD>(b->bitsPerPixel);
    info.bmPlanes = 1;
    info.bmWidthBytes = b->bitsPerPixel == 1 ? (b->width + 15) / 16 * 2 : b->width * 4;
    info.bmBits = b->bits.data();
    std::memcpy(out, &info, sizeof(info));
    return static_cast<int>(sizeof(info));
}

namespace
{
// Builds the value from the highest byte down, whatever the host's byte order: 36 00 00 00 (hex)
// gives 54. At most four bytes fit.
uint32_t ReadLE(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The result is not registered; the caller must insert it into gBitmaps before its handle is of
// use.
Bitmap* MakeTopDownBitmap(int width, int height)
{
    auto* b = new Bitmap{kBitmapMagic, width, -height, 32, {}};
    b->bits.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return b;
}
} // namespace

HANDLE LoadImageW(HINSTANCE, LPCWSTR name, UINT type, int, int, UINT flags)
{
    // Type 0 is a bitmap, and only files are loaded. The requested size is ignored: the image
    // keeps its own.
    if (type != 0 || (flags & LR_LOADFROMFILE) == 0 || name == nullptr)
        return nullptr;
    char path[4096];
    PlatformUtf16ToUtf8(name, path, sizeof(path));
    // Backslashes become slashes so that Windows-style relative paths open here.
    for (char* p = path; *p != 0; ++p)
        if (*p == '\\')
            *p = '/';
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t n;
    // A banner larger than 64 MB is not a banner.
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0 && data.size() < (64u << 20))
        data.insert(data.end(), chunk, chunk + n);
    std::fclose(file);
    // 54 bytes are the 14-byte file header and a 40-byte info header, which puts the fixed offsets
    // read below inside the data.
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M')
        return nullptr;
    uint32_t offset = ReadLE(&data[10], 4);
    uint32_t headerSize = ReadLE(&data[14], 4);
    int32_t width = static_cast<int32_t>(ReadLE(&data[18], 4));
    int32_t height = static_cast<int32_t>(ReadLE(&data[22], 4));
    uint32_t bpp = ReadLE(&data[28], 2);
    uint32_t compression = ReadLE(&data[30], 4);
    // The limits also keep the size sums small: 16384 x 16384 at 4 bytes is 1 GiB, and negating
    // the height cannot overflow.
    if (headerSize < 40 || width <= 0 || width > 16384 || height == 0 || height > 16384 || height < -16384 ||
        (bpp != 24 && bpp != 32) || compression != BI_RGB)
        return nullptr;
    int rows = height < 0 ? -height : height;
    // File rows are padded to four bytes: 5 pixels at 24 bits are 15 bytes, stored as 16.
    size_t stride = (static_cast<size_t>(width) * bpp / 8 + 3) & ~static_cast<size_t>(3);
    // The offset is checked first, so the subtraction cannot wrap below zero. A file cut short by
    // the read limit fails here if its rows are incomplete.
    if (offset > data.size() || stride * static_cast<size_t>(rows) > data.size() - offset)
        return nullptr;
    Bitmap* b = MakeTopDownBitmap(width, rows);
    for (int y = 0; y < rows; ++y)
    {
        const uint8_t* source = &data[offset + stride * static_cast<size_t>(height > 0 ? rows - 1 - y : y)];
        uint8_t* target = &b->bits[static_cast<size_t>(y) * static_cast<size_t>(width) * 4];
        for (int x = 0; x < width; ++x)
        {
            target[x * 4 + 0] = source[x * (bpp / 8) + 0];
            target[x * 4 + 1] = source[x * (bpp / 8) + 1];
            target[x * 4 + 2] = source[x * (bpp / 8) + 2];
            // Made opaque even for 32-bit files, whose fourth byte is dropped.
            target[x * 4 + 3] = 255;
        }
    }
    // The lock is needed only now, as no other thread could reach the bitmap before it was
    // registered.
    std::lock_guard<std::mutex> guard(gCursorImageLock);
    gBitmaps.insert(b);
    return b;
}

HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags)
{
    if (type != 0)
        return nullptr;
    Bitmap* copy = nullptr;
    {
        std::lock_guard<std::mutex> guard(gCursorImageLock);
        Bitmap* b = FindBitmap(image);
        if (b == nullptr || b->bitsPerPixel != 32)
            return nullptr;
        int width = b->width, height = b->height < 0 ? -b->height : b->height;
        // A zero or negative size takes the source's own, each side by itself.
        if (cx <= 0) cx = width;
        if (cy <= 0) cy = height;
        if (cx > 16384 || cy > 16384)
            return nullptr;
        copy = MakeTopDownBitmap(cx, cy);
        for (int y = 0; y < cy; ++y)
        {
            // Picks the nearest source row at or above, without blending: from 100 rows to 50, row
            // 10 reads row 20 and the last, 49, reads 98.
            int sy = static_cast<int>(static_cast<long long>(y) * height / cy);
            // Bottom-up sources are flipped here, so the copy is top-down in either case.
            int sourceRow = b->height > 0 ? height - 1 - sy : sy;
            for (int x = 0; x < cx; ++x)
            {
                int sx = static_cast<int>(static_cast<long long>(x) * width / cx);
                std::memcpy(&copy->bits[(static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)) * 4],
                            &b->bits[(static_cast<size_t>(sourceRow) * static_cast<size_t>(width) + static_cast<size_t>(sx)) * 4], 4);
            }
        }
        gBitmaps.insert(copy);
    }
    // DeleteObject takes the same mutex, so it must run after the block above has released it. A
    // failed copy returns earlier and leaves the original in place.
    if (flags & LR_COPYDELETEORG)
        DeleteObject(image);
    return copy;
}
