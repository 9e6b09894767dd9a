#include "WindowsPlayer/Connections/CursorConnection.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/Misc/SoftwareCursor.h"
#include "Shaders/Materials/Material.h"
#include "Textures/Texture2D.h"
#include "WindowsPlayer/CursorManager.h"

#include "Platform/Windows/WinCursors.h"
#include "Platform/Windows/WinDisplay.h"

#include <gtest/gtest.h>

#include <vector>

// Once the player connects cursors to textures, a hardware cursor is made from a 2D texture's
// pixels (scaled to the system cursor size, hotspot scaled with it); anything but a readable 2D
// texture gives no cursor handle.
TEST(CursorConnection, HardwareCursorReadsTheTexturePixels)
{
    Texture2D* texture = NewObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    std::vector<ColorRGBA32> pixels(16, ColorRGBA32(0, 0, 255, 255));
    texture->SetPixels32(0, pixels.data(), 1);
    Material* notATexture = NewObject<Material>();

    const bool connectedBefore = AreSoftwareCursorServicesInstalled();
    DisconnectCursorsFromTextures();
    EXPECT_EQ(CreateCursorForTexture(texture, Vector2f(1, 2), kCursorModeAuto).handle, nullptr) << "not connected";
    ConnectCursorsToTextures();
    const CursorRecord record = CreateCursorForTexture(texture, Vector2f(1, 2), kCursorModeAuto);
    EXPECT_NE(record.handle, nullptr);
    EXPECT_EQ(record.textureInstanceID, 0);
    EXPECT_FLOAT_EQ(record.hotspot.x, 1.0f * GetSystemMetrics(SM_CXCURSOR) / 4);
    EXPECT_FLOAT_EQ(record.hotspot.y, 2.0f * GetSystemMetrics(SM_CYCURSOR) / 4);
    EXPECT_EQ(CreateCursorForTexture(notATexture, Vector2f(0, 0), kCursorModeAuto).handle, nullptr);
    EXPECT_TRUE(AreSoftwareCursorServicesInstalled());
    DisconnectCursorsFromTextures();
    EXPECT_FALSE(AreSoftwareCursorServicesInstalled());
    if (record.handle != nullptr)
        DestroyCursor(record.handle);
    DestroyObjectHighLevel(texture);
    DestroyObjectHighLevel(notATexture);
    if (connectedBefore)
        ConnectCursorsToTextures();
}
