#include "Objects/Misc/SoftwareCursor.h"

namespace
{
SoftwareCursorServices gCursorServices = {};

bool HasServices()
{
    const SoftwareCursorServices& s = gCursorServices;
    return s.getCursorTexture && s.isCursorVisible && s.getMousePosition && s.getCursorHotspot &&
           s.getTextureGPUWidth && s.getTextureGPUHeight && s.pushScreenPixelMatrix && s.popDeviceMatrices &&
           s.drawGUITexture;
}
}  // namespace

void SetSoftwareCursorServices(const SoftwareCursorServices& services) { gCursorServices = services; }

bool AreSoftwareCursorServicesInstalled() { return gCursorServices.drawGUITexture != nullptr; }

void DrawSoftwareCursor()
{
    if (!HasServices())
        return;
    const void* texture = gCursorServices.getCursorTexture();
    if (texture == nullptr || !gCursorServices.isCursorVisible())
        return;
    gCursorServices.pushScreenPixelMatrix();
    const Vector2f mouse = gCursorServices.getMousePosition();
    const Vector2f hotspot = gCursorServices.getCursorHotspot();
    Rectf rect((float)(int)(mouse.x - hotspot.x), (float)(int)(mouse.y + hotspot.y),
               (float)gCursorServices.getTextureGPUWidth(texture), -(float)gCursorServices.getTextureGPUHeight(texture));
    ColorRGBA32 tint;
    tint.FromColorRGBAf(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    gCursorServices.drawGUITexture(rect, texture, tint);
    gCursorServices.popDeviceMatrices();
}
