#pragma once
// Drawing the script-given cursor texture at the mouse position, on top of the frame's GUI. The
// cursor state, screen, input and GUI drawing belong to later layers, which install the services.

#include "Math/Color.h"
#include "Math/Rect.h"
#include "Math/Vector2.h"

struct SoftwareCursorServices
{
    const void* (*getCursorTexture)();          // null: no cursor texture
    bool (*isCursorVisible)();                  // the screen manager's cursor visibility
    Vector2f (*getMousePosition)();             // the input manager's mouse position
    Vector2f (*getCursorHotspot)();             // the cursor state's hotspot
    int (*getTextureGPUWidth)(const void* texture);
    int (*getTextureGPUHeight)(const void* texture);
    void (*pushScreenPixelMatrix)();            // saves the device matrices, loads the screen's pixel matrix
    void (*popDeviceMatrices)();                // restores the saved matrices
    void (*drawGUITexture)(const Rectf& rect, const void* texture, const ColorRGBA32& color);
};

void SetSoftwareCursorServices(const SoftwareCursorServices& services);
// Whether a layer above has installed them (the player connects them at start-up).
bool AreSoftwareCursorServicesInstalled();

// Draws the cursor texture when there is one and the cursor is visible: the rectangle starts at
// the mouse position moved left by the hotspot's x and up by its y (truncated toward zero), spans
// the texture's GPU width and minus its GPU height, and is tinted (128, 128, 128, 128).
void DrawSoftwareCursor();
