// The player's cursors made from textures. A hardware cursor is made from a texture's pixels; a
// software cursor is drawn by the frame, at the mouse position, on top of display 0's GUI. Both read
// textures and the second draws through the device, so the rendering layer connects them to the
// shell's cursor state when the player starts.
#include "WindowsPlayer/Connections/CursorConnection.h"

#include "Objects/BaseClasses/ClassIDs.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Input/InputManager.h"
#include "Objects/Misc/SoftwareCursor.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/GUITextureDrawing.h"
#include "Textures/Texture2D.h"
#include "WindowsPlayer/CursorManager.h"
#include "WindowsPlayer/ScreenManager.h"

#include <optional>

namespace
{
// A texture's pixels as RGBA rows, bottom row first; false for anything but a 2D texture whose
// pixels the CPU holds.
bool ReadCursorTexturePixels(Object* object, std::vector<ColorRGBA32>& pixels, int& width, int& height)
{
    Texture2D* texture = object != nullptr && object->IsDerivedFrom(kClassIDTexture2D) ? static_cast<Texture2D*>(object) : nullptr;
    if (texture == nullptr)
        return false;
    width = texture->GetDataWidth();
    height = texture->GetDataHeight();
    if (width <= 0 || height <= 0)
        return false;
    pixels.resize(size_t(width) * size_t(height));
    return texture->GetPixels(0, 0, width, height, 0, pixels.data());
}

const void* SoftwareCursorTexture() { return GetSoftwareCursorTexture(); }

bool CursorShown()
{
    const ScreenManager* screen = GetScreenManagerWin();
    return screen != nullptr && screen->GetShowCursor();
}

Vector2f MousePosition()
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr ? input->GetMousePosition() : Vector2f();
}

Vector2f CursorHotspot() { return GetCursorHotspot(); }

const Texture& TextureOf(const void* texture) { return *static_cast<const Texture*>(static_cast<const Object*>(texture)); }
int TextureGPUWidth(const void* texture) { return TextureOf(texture).GetGPUWidth(); }
int TextureGPUHeight(const void* texture) { return TextureOf(texture).GetGPUHeight(); }

std::optional<DeviceMatrixScope> gSavedMatrices;

void PushScreenPixelMatrix()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    gSavedMatrices.emplace(*device);
    LoadScreenPixelMatrix(*device);
}

void PopDeviceMatrices() { gSavedMatrices.reset(); }

void DrawCursorTexture(const Rectf& rect, const void* texture, const ColorRGBA32& color)
{
    DrawGUITextureDefault(rect, const_cast<Texture*>(&TextureOf(texture)), color, nullptr);
}

const SoftwareCursorServices kCursorServices = {SoftwareCursorTexture, CursorShown,       MousePosition,
                                                CursorHotspot,         TextureGPUWidth,   TextureGPUHeight,
                                                PushScreenPixelMatrix, PopDeviceMatrices, DrawCursorTexture};
}  // namespace

void ConnectCursorsToTextures()
{
    SetCursorTextureReader(ReadCursorTexturePixels);
    SetSoftwareCursorServices(kCursorServices);
}

void DisconnectCursorsFromTextures()
{
    SetCursorTextureReader(nullptr);
    SetSoftwareCursorServices(SoftwareCursorServices{});
    gSavedMatrices.reset();
}
