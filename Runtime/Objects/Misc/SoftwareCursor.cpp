#include "Objects/Misc/SoftwareCursor.h"

namespace
{
SoftwareCursorServices gServices = {};

bool HasServices()
{
    const SoftwareCursorServices& s = gServices;
    return s.getCursorTexture && s.isCursorVisible && s.getMousePosition && s.getCursorHotspot &&
           s.getTextureGPUWidth && s.getTextureGPUHeight && s.pushScreenPixelMatrix && s.popDeviceMatrices &&
           s.drawGUITexture;
}
}  // namespace

void SetSoftwareCursorServices(const SoftwareCursorServices& services) { gServices = services; }

bool AreSoftwareCursorServicesInstalled() { return gServices.drawGUITexture != nullptr; }

void DrawSoftwareCursor()
{
    if (!HasServices())
        return;
    const void* texture = gServices.getCursorTexture();
    if (texture == nullptr || !gServices.isCursorVisible())
        return;
    gServices.pushScreenPixelMatrix();
    const Vector2f mouse = gServices.getMousePosition();
    const Vector2f hotspot = gServices.getCursorHotspot();
    Rectf rect((float)(int)(mouse.x - hotspot.x), (float)(int)(mouse.y + hotspot.y),
               (float)gServices.getTextureGPUWidth(texture), -(float)gServices.getTextureGPUHeight(texture));
    ColorRGBA32 tint;
    tint.FromColorRGBAf(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    gServices.drawGUITexture(rect, texture, tint);
    gServices.popDeviceMatrices();
}
