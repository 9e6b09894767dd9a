#pragma once
// Cursors made from textures: hardware cursors (a system cursor scaled from the texture) and
// software cursors (drawn by the engine from the texture), a cache of the cursors made, and the
// default and current cursor that the window procedure applies.

#include "Platform/Windows/WinTypes.h"

#include "Math/Color.h"
#include "Math/Vector2.h"

#include <map>
#include <vector>

class Object;

struct CursorRecord
{
    HCURSOR handle = nullptr;  // null for a software cursor
    int textureInstanceID = 0;  // 0 for system cursors and hardware cursors
    Vector2f hotspot;  // cursor pixels for a hardware cursor, texture pixels for a software one
    // The hotspot asked for, in texture pixels: the cache compares requests with it (a hardware
    // cursor's own hotspot is scaled, so comparing with that would never find the cursor again).
    Vector2f requestedHotspot;
};

enum
{
    kCursorModeAuto = 0,
    kCursorModeForceSoftware = 1,
    kMaxCachedCursors = 500,
};

class CursorManager
{
public:
    CursorRecord m_DefaultCursor;
    CursorRecord m_CurrentCursor;
    bool m_DefaultIsSystem = false;
    std::map<int, CursorRecord> m_Cache;  // by texture instance id
};

// Made on first use, deleted by CleanupCursors.
CursorManager& GetCursorManager();
bool HasCursorManager();
void CleanupCursors();

// The texture subsystem gives the pixels of a texture: RGBA rows bottom-up, as textures keep them.
typedef bool (*CursorTextureReader)(Object* texture, std::vector<ColorRGBA32>& pixels, int& width, int& height);
void SetCursorTextureReader(CursorTextureReader reader);

HCURSOR CreateCursorFromPixels(const ColorRGBA32* pixels, int width, int height, const Vector2f& hotspot);
CursorRecord CreateCursorForTexture(Object* texture, const Vector2f& hotspot, int mode);
// Null texture: the system arrow.
void SetDefaultCursor(Object* texture, const Vector2f& hotspot);
void SetCursorTexture(Object* texture, const Vector2f& hotspot, int mode);
// True when the message was WM_SETCURSOR and has been handled.
bool HandleSetCursorMessage(UINT message);
Object* GetSoftwareCursorTexture();
Vector2f GetCursorHotspot();

// Scales RGBA pixels (bilinear, rows in the same order) into the target size.
void ScaleCursorImage(const ColorRGBA32* source, int sourceWidth, int sourceHeight, ColorRGBA32* target, int targetWidth,
                      int targetHeight);
