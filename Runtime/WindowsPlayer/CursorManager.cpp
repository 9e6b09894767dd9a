#include "WindowsPlayer/CursorManager.h"
#include "Math/FloatConversion.h"

#include "WindowsPlayer/ScreenManager.h"

#include "Platform/Windows/WinCursors.h"
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinUser.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Objects/BaseClasses/Object.h"

#include <cmath>
#include <cstring>

namespace
{
CursorManager* gCursorManager = nullptr;
CursorTextureReader gTextureReader = nullptr;

bool MouseOverPlayerWindow()
{
    ScreenManager* screen = GetScreenManagerWin();
    return screen != nullptr && screen->GetCursorInsideWindow();
}

void DestroyHandle(HCURSOR handle)
{
    if (handle != nullptr)
        DestroyCursor(handle);
}

CursorRecord SystemArrow()
{
    CursorRecord record;
    record.handle = LoadCursorA(nullptr, IDC_ARROW);
    return record;
}

bool SameHotspot(const Vector2f& a, const Vector2f& b)
{
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f;
}
} // namespace

CursorManager& GetCursorManager()
{
    if (gCursorManager == nullptr)
    {
        gCursorManager = QORVA_NEW(CursorManager, kMemManager)();
        // Until the player settings name a default, the default is the system arrow: an empty record
        // would hide the pointer over the window.
        gCursorManager->m_DefaultCursor = SystemArrow();
        gCursorManager->m_DefaultIsSystem = true;
        gCursorManager->m_CurrentCursor = gCursorManager->m_DefaultCursor;
    }
    return *gCursorManager;
}

bool HasCursorManager() { return gCursorManager != nullptr; }

void CleanupCursors()
{
    if (gCursorManager == nullptr)
        return;
    if (!gCursorManager->m_DefaultIsSystem)
        DestroyHandle(gCursorManager->m_DefaultCursor.handle);
    for (auto& entry : gCursorManager->m_Cache)
        DestroyHandle(entry.second.handle);
    gCursorManager->m_Cache.clear();
    QORVA_DELETE(gCursorManager, kMemManager);
    gCursorManager = nullptr;
}

void SetCursorTextureReader(CursorTextureReader reader) { gTextureReader = reader; }

void ScaleCursorImage(const ColorRGBA32* source, int sourceWidth, int sourceHeight, ColorRGBA32* target, int targetWidth,
                      int targetHeight)
{
    for (int y = 0; y < targetHeight; ++y)
    {
        float fy = std::max(0.0f, (y + 0.5f) * sourceHeight / targetHeight - 0.5f);
        int y0 = std::min(static_cast<int>(fy), sourceHeight - 1), y1 = std::min(y0 + 1, sourceHeight - 1);
        float ty = fy - y0;
        for (int x = 0; x < targetWidth; ++x)
        {
            float fx = std::max(0.0f, (x + 0.5f) * sourceWidth / targetWidth - 0.5f);
            int x0 = std::min(static_cast<int>(fx), sourceWidth - 1), x1 = std::min(x0 + 1, sourceWidth - 1);
            float tx = fx - x0;
            const ColorRGBA32& a = source[y0 * sourceWidth + x0];
            const ColorRGBA32& b = source[y0 * sourceWidth + x1];
            const ColorRGBA32& c = source[y1 * sourceWidth + x0];
            const ColorRGBA32& d = source[y1 * sourceWidth + x1];
            auto mix = [&](uint8_t pa, uint8_t pb, uint8_t pc, uint8_t pd) {
                float top = pa + (pb - pa) * tx, bottom = pc + (pd - pc) * tx;
                return static_cast<uint8_t>(std::lround(top + (bottom - top) * ty));
            };
            target[y * targetWidth + x] = ColorRGBA32(mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g),
                                                      mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a));
        }
    }
}

HCURSOR CreateCursorFromPixels(const ColorRGBA32* pixels, int width, int height, const Vector2f& hotspot)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = width;
    header.bV5Height = height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    HDC dc = GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(dc, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, dc);
    if (color == nullptr)
        return nullptr;
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    if (mask == nullptr)
    {
        DeleteObject(color);
        return nullptr;
    }
    // Rows in the order given; each RGBA value becomes the DIB's BGRA.
    uint8_t* out = static_cast<uint8_t*>(bits);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const ColorRGBA32& p = pixels[y * width + x];
            uint8_t* q = out + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            q[0] = p.b;
            q[1] = p.g;
            q[2] = p.r;
            q[3] = p.a;
        }
    }
    ICONINFO info{};
    info.fIcon = FALSE;
    // A negative, NaN or huge hot spot is held to the unsigned range (its conversion was undefined).
    info.xHotspot = ClampedFloatToInt<DWORD>(hotspot.x);
    info.yHotspot = ClampedFloatToInt<DWORD>(hotspot.y);
    info.hbmMask = mask;
    info.hbmColor = color;
    HICON cursor = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(color);
    return cursor;
}

CursorRecord CreateCursorForTexture(Object* texture, const Vector2f& hotspot, int mode)
{
    CursorRecord record;
    if (texture == nullptr)
        return record;
    if (mode == kCursorModeForceSoftware)
    {
        record.textureInstanceID = texture->GetInstanceID();
        record.hotspot = hotspot;
        return record;
    }
    std::vector<ColorRGBA32> pixels;
    int width = 0, height = 0;
    if (gTextureReader == nullptr || !gTextureReader(texture, pixels, width, height) || width <= 0 || height <= 0 ||
        pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return record;  // a null handle: the cursor is hidden over the window
    int cursorWidth = GetSystemMetrics(SM_CXCURSOR), cursorHeight = GetSystemMetrics(SM_CYCURSOR);
    std::vector<ColorRGBA32> scaled(static_cast<size_t>(cursorWidth) * static_cast<size_t>(cursorHeight));
    ScaleCursorImage(pixels.data(), width, height, scaled.data(), cursorWidth, cursorHeight);
    record.hotspot = Vector2f(hotspot.x * cursorWidth / width, hotspot.y * cursorHeight / height);
    record.handle = CreateCursorFromPixels(scaled.data(), cursorWidth, cursorHeight, record.hotspot);
    return record;
}

void SetDefaultCursor(Object* texture, const Vector2f& hotspot)
{
    CursorManager& manager = GetCursorManager();
    if (!manager.m_DefaultIsSystem)
        DestroyHandle(manager.m_DefaultCursor.handle);
    if (texture != nullptr)
    {
        manager.m_DefaultCursor = CreateCursorForTexture(texture, hotspot, kCursorModeAuto);
        manager.m_DefaultIsSystem = false;
    }
    else
    {
        manager.m_DefaultCursor = SystemArrow();
        manager.m_DefaultIsSystem = true;
    }
    manager.m_CurrentCursor = manager.m_DefaultCursor;
}

void SetCursorTexture(Object* texture, const Vector2f& hotspot, int mode)
{
    CursorManager& manager = GetCursorManager();
    if (texture == nullptr)
        manager.m_CurrentCursor = manager.m_DefaultCursor;
    else
    {
        const int id = texture->GetInstanceID();
        bool kept = false;
        auto it = manager.m_Cache.find(id);
        if (it != manager.m_Cache.end())
        {
            const CursorRecord& cached = it->second;
            if (SameHotspot(cached.requestedHotspot, hotspot))
            {
                if (mode == kCursorModeAuto)
                    kept = cached.handle != nullptr;
                else if (mode == kCursorModeForceSoftware)
                    kept = Object::IDToPointer(cached.textureInstanceID) != nullptr;
                else
                    kept = true;
            }
            if (!kept)
            {
                DestroyHandle(cached.handle);
                manager.m_Cache.erase(it);
            }
        }
        if (!kept)
        {
            while (manager.m_Cache.size() > kMaxCachedCursors - 1)
            {
                DestroyHandle(manager.m_Cache.begin()->second.handle);
                manager.m_Cache.erase(manager.m_Cache.begin());
            }
            CursorRecord made = CreateCursorForTexture(texture, hotspot, mode);
            made.requestedHotspot = hotspot;
            manager.m_Cache[id] = made;
        }
        manager.m_CurrentCursor = manager.m_Cache[id];
    }
    if (MouseOverPlayerWindow())
        SetCursor(manager.m_CurrentCursor.handle);
}

bool HandleSetCursorMessage(UINT message)
{
    if (!MouseOverPlayerWindow())
        return false;
    if (message == WM_SETCURSOR || message == WM_MOUSEMOVE)
        SetCursor(GetCursorManager().m_CurrentCursor.handle);
    return message == WM_SETCURSOR;
}

Object* GetSoftwareCursorTexture()
{
    if (gCursorManager == nullptr || gCursorManager->m_CurrentCursor.textureInstanceID == 0)
        return nullptr;
    return Object::IDToPointer(gCursorManager->m_CurrentCursor.textureInstanceID);
}

Vector2f GetCursorHotspot()
{
    return gCursorManager != nullptr ? gCursorManager->m_CurrentCursor.hotspot : Vector2f();
}
