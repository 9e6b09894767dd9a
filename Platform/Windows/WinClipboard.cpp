/*
 * Implements tagged memory blocks and a clipboard that maps each format to one block, with Unicode
 * text also exchanged through X11. The handle is the address of a header that sits before the
 * data, and the block functions check its tag before using it. Emptying, setting and getting work
 * only between OpenClipboard and CloseClipboard on the thread that opened it; asking whether a
 * format is available needs no opening. One mutex guards the shared state during each call. A
 * block that is set belongs to the map, while text read from another client lives in a separate
 * block.
 */
#include "Platform/Windows/WinClipboard.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/X11Display.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace
{
// A global block: its size in a header in front of the data.
struct GlobalHeader
{
    size_t size;
    int locks;
    uint32_t magic;
};
constexpr uint32_t kGlobalMagic = 0x474C4F42;

// Expects the handle itself, not the data pointer GlobalLock returns, which lies one header
// further on.
GlobalHeader* HeaderOf(HGLOBAL memory)
{
    GlobalHeader* h = static_cast<GlobalHeader*>(memory);
    return h != nullptr && h->magic == kGlobalMagic ? h : nullptr;
}

// Held for single calls only; the span from opening to closing is kept by gClipboardOpen and
// gOpenerThread.
std::mutex gClipboardLock;
bool gClipboardOpen = false;
DWORD gOpenerThread = 0;
std::map<UINT, HGLOBAL> gClipboardData;
// A block made from text another X11 client offered; replaced at the next read.
HGLOBAL gForeignText = nullptr;

// Callers hold gClipboardLock. Clearing the map keeps freed handles from being found or freed
// again.
void FreeAll()
{
    for (auto& entry : gClipboardData)
        GlobalFree(entry.second);
    gClipboardData.clear();
}

// The blocks the clipboard owns are given back when the process ends, as the system frees a
// clipboard's data with its owner (destroying the map alone would drop them unfreed). Defined
// after the map, so it runs before the map is destroyed.
struct ReleaseClipboardAtExit
{
    ~ReleaseClipboardAtExit()
    {
        std::lock_guard<std::mutex> guard(gClipboardLock);
        FreeAll();
        GlobalFree(gForeignText);
        gForeignText = nullptr;
    }
} gReleaseClipboardAtExit;

// Takes no lock itself: callers already hold gClipboardLock, and std::mutex cannot be locked twice
// by one thread.
bool OpenedByThisThread()
{
    return gClipboardOpen && gOpenerThread == GetCurrentThreadId();
}
} // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
    // Only the zero-fill flag matters here; fixed and movable blocks are made alike. Zero bytes
    // still give a valid handle, with size 0.
    void* block = (flags & GMEM_ZEROINIT) != 0 ? std::calloc(1, sizeof(GlobalHeader) + bytes)
                                                : std::malloc(sizeof(GlobalHeader) + bytes);
    if (block == nullptr)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    GlobalHeader* h = static_cast<GlobalHeader*>(block);
    h->size = bytes;
    h->locks = 0;
    h->magic = kGlobalMagic;
    return h;
}

void* GlobalLock(HGLOBAL memory)
{
    GlobalHeader* h = HeaderOf(memory);
    if (h == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    h->locks++;
    return h + 1;
}

BOOL GlobalUnlock(HGLOBAL memory)
{
    GlobalHeader* h = HeaderOf(memory);
    if (h == nullptr || h->locks == 0)
        return FALSE;
    // TRUE means locks remain: after two locks the first unlock returns TRUE and the second FALSE.
    return --h->locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL memory)
{
    GlobalHeader* h = HeaderOf(memory);
    return h != nullptr ? h->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    GlobalHeader* h = HeaderOf(memory);
    // Handing the block back signals failure; a null handle counts as freed.
    if (memory != nullptr && h == nullptr)
        return memory;
    if (h != nullptr)
    {
        h->magic = 0;
        std::free(h);
    }
    return nullptr;
}

HLOCAL LocalAlloc(UINT flags, size_t bytes)
{
    // A request for zero bytes becomes one, as malloc(0) may return null and look like a failure.
    // These blocks have no header, so the Global functions cannot take them.
    void* block = (flags & LMEM_ZEROINIT) != 0 ? std::calloc(1, bytes == 0 ? 1 : bytes) : std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}

BOOL OpenClipboard(HWND)
{
    std::lock_guard<std::mutex> guard(gClipboardLock);
    // The opener's own second call is refused too; openings do not nest.
    if (gClipboardOpen)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    gClipboardOpen = true;
    gOpenerThread = GetCurrentThreadId();
    return TRUE;
}

BOOL CloseClipboard()
{
    std::lock_guard<std::mutex> guard(gClipboardLock);
    if (!OpenedByThisThread())
    {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    gClipboardOpen = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    std::lock_guard<std::mutex> guard(gClipboardLock);
    if (!OpenedByThisThread())
    {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    FreeAll();
    // Other clients see an empty clipboard too.
    X11SetClipboardText(nullptr);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    // Filled under the lock but offered after its release, so the X11 call does not hold up other
    // clipboard users.
    std::string text;
    bool offerText = false;
    {
        std::lock_guard<std::mutex> guard(gClipboardLock);
        // On this failure the block is not stored and stays the caller's to free.
        if (!OpenedByThisThread() || HeaderOf(data) == nullptr)
        {
            SetLastError(gClipboardOpen ? ERROR_INVALID_HANDLE : ERROR_CLIPBOARD_NOT_OPEN);
            return nullptr;
        }
        auto it = gClipboardData.find(format);
        // Setting the same handle again must not free the block that is about to be stored.
        if (it != gClipboardData.end() && it->second != data)
            GlobalFree(it->second);
        gClipboardData[format] = data;
        if (format == CF_UNICODETEXT)
        {
            GlobalHeader* h = HeaderOf(data);
            size_t units = h->size / sizeof(WCHAR);
            const WCHAR* wide = reinterpret_cast<const WCHAR*>(h + 1);
            // The block may lack a terminator, so its units are copied into a string that supplies
            // one, then cut at the first zero.
            std::u16string terminated(wide, units);
            terminated.resize(std::char_traits<char16_t>::length(terminated.c_str()));
            // A UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair four for its two
            // units; two units thus reserve 7 bytes with the terminator.
            text.assign(terminated.size() * 3 + 1, '\0');
            PlatformUtf16ToUtf8(terminated.c_str(), text.data(), text.size());
            text.resize(std::strlen(text.c_str()));
            offerText = true;
        }
    }
    if (offerText)
        X11SetClipboardText(text.c_str());
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    std::lock_guard<std::mutex> guard(gClipboardLock);
    if (!OpenedByThisThread())
    {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (format == CF_UNICODETEXT && X11Available())
    {
        // The selection's owner decides; when this process owns it the local block is current.
        std::string text;
        if (!X11GetClipboardText(text, 500))
            return nullptr;
        auto own = gClipboardData.find(format);
        if (own != gClipboardData.end())
        {
            GlobalHeader* h = HeaderOf(own->second);
            // Three bytes for each two-byte unit: a 10-byte block holds 5 units and gets 16 bytes.
            std::string local(h->size * 3 / 2 + 1, '\0');
            PlatformUtf16ToUtf8(reinterpret_cast<const WCHAR*>(h + 1), local.data(), local.size());
            local.resize(std::strlen(local.c_str()));
            // Equal text returns the block that was set, so its handle stays the same and no copy
            // is made.
            if (local == text)
                return own->second;
        }
        // Ends the handle given out by an earlier read of foreign text, so callers must not keep
        // it. On the first read it is null, which GlobalFree accepts.
        GlobalFree(gForeignText);
        // UTF-8 never has fewer bytes than the UTF-16 form has units, so the byte count is room
        // enough: "é" is two bytes but one unit.
        gForeignText = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
        if (gForeignText == nullptr)
            return nullptr;
        WCHAR* wide = static_cast<WCHAR*>(GlobalLock(gForeignText));
        size_t n = PlatformUtf8ToUtf16(text.c_str(), wide, text.size() + 1);
        wide[n] = 0;
        GlobalUnlock(gForeignText);
        return gForeignText;
    }
    auto it = gClipboardData.find(format);
    return it != gClipboardData.end() ? it->second : nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    std::lock_guard<std::mutex> guard(gClipboardLock);
    if (gClipboardData.count(format) != 0)
        return TRUE;
    // For text this is only a possibility: GetClipboardData can still return null afterwards.
    return format == CF_UNICODETEXT && X11ClipboardMayHaveText() ? TRUE : FALSE;
}
