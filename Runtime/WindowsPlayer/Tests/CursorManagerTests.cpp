/*
 * Drives the cursor code through its public calls and checks what it leaves in the cursor manager,
 * in the current system cursor and in the count of live cursors. The fixture installs a reader
 * that serves pixels from a map keyed by instance id and counts its calls, which lets a test tell
 * a cached cursor from a newly built one. Tests make textures through the fixture and may then
 * change or drop their pixels before asking for a cursor. Teardown cleans up the cursors first,
 * then checks that none is left, and only then destroys the textures.
 */
#include "WindowsPlayer/CursorManager.h"
#include "WindowsPlayer/ScreenManager.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"

#include "Platform/Windows/WinCursors.h"
#include "Platform/Windows/WinUser.h"

#include "Foundation/Memory/MemoryManager.h"
#include "GameManagers/BuildSettings.h"
#include "Objects/BaseClasses/Object.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
// Textures stand in as objects of another class whose pixels the reader hands out by instance id.
struct TexturePixels
{
    int width;
    int height;
    std::vector<ColorRGBA32> pixels;
};
std::map<int, TexturePixels> gPixels;
// Counts attempts rather than successes: it goes up before the lookup, so a texture without an
// entry is counted too.
int gReads = 0;

// Returns false for an unknown id and leaves the three outs as they were; on success the caller
// gets its own copy of the pixels.
bool ReadTexture(Object* texture, std::vector<ColorRGBA32>& pixels, int& width, int& height)
{
    ++gReads;
    auto it = gPixels.find(texture->GetInstanceID());
    if (it == gPixels.end())
        return false;
    pixels = it->second.pixels;
    width = it->second.width;
    height = it->second.height;
    return true;
}

struct CursorTest : ::testing::Test
{
    std::vector<Object*> textures;

    void SetUp() override
    {
        ResetPlayerForTest();
        CreateScreenManager();
        SetCursorTextureReader(ReadTexture);
        gPixels.clear();
        gReads = 0;
    }
    void TearDown() override
    {
        // Has to come before the count: cached cursors and a texture default are still alive here,
        // 500 of them after the eviction test.
        CleanupCursors();
        EXPECT_EQ(PlatformLiveCursorCount(), 0) << "every cursor made was destroyed";
        for (Object* texture : textures)
            DestroySingleObject(texture);
        SetCursorTextureReader(nullptr);
        ResetPlayerForTest();
    }

    // The fixture keeps the object in its list and destroys it in teardown, so a test must not
    // destroy it. Pixels are opaque red unless a fill is given, and pixel (x, y) sits at y * width
    // + x.
    Object* MakeTexture(int width, int height, ColorRGBA32 fill = ColorRGBA32(255, 0, 0, 255))
    {
        Object::StaticInitialize();
        Object* texture = Object::AllocateAndAssignInstanceID(QORVA_NEW(BuildSettings, kMemManager)(kMemManager, kCreateObjectDefault));
        textures.push_back(texture);
        gPixels[texture->GetInstanceID()] = TexturePixels{width, height, std::vector<ColorRGBA32>(static_cast<size_t>(width * height), fill)};
        return texture;
    }
};

TEST_F(CursorTest, AHardwareCursorIsScaledToTheSystemSizeWithItsHotspot)
{
    // The expected numbers depend on this size: 64 to 32 halves everything, so the hotspot (10,
    // 20) becomes (5, 10).
    ASSERT_EQ(GetSystemMetrics(SM_CXCURSOR), 32);
    Object* texture = MakeTexture(64, 64);
    // Row 0 of a texture is its bottom row: make the bottom half blue.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            gPixels[texture->GetInstanceID()].pixels[static_cast<size_t>(y * 64 + x)] = ColorRGBA32(0, 0, 255, 128);
    CursorRecord record = CreateCursorForTexture(texture, Vector2f(10, 20), kCursorModeAuto);
    ASSERT_NE(record.handle, nullptr);
    // A direct call leaves the id at 0.
    EXPECT_EQ(record.textureInstanceID, 0);
    EXPECT_FLOAT_EQ(record.hotspot.x, 5.0f);
    EXPECT_FLOAT_EQ(record.hotspot.y, 10.0f);
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(PlatformGetCursorImage(record.handle, &width, &height, &hotX, &hotY, &argb));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(hotX, 5);
    EXPECT_EQ(hotY, 10);
    // The image comes back top row first, the reverse of the texture, so the first pixel is from
    // the red upper half. The alpha of 128 is the 0x80 at the front of the last pixel.
    EXPECT_EQ(argb.front(), 0xFFFF0000u) << "top row red";
    EXPECT_EQ(argb.back(), 0x800000FFu) << "bottom row blue, half transparent";
    // This record never went through the cache, so the test destroys the cursor itself; otherwise
    // the teardown count would be 1.
    DestroyCursor(record.handle);
}

TEST_F(CursorTest, SoftwareCursorsAreCachedAndReused)
{
    Object* texture = MakeTexture(16, 16);
    GetScreenManagerWin()->SetCursorInsideWindow(true);
    SetCursorTexture(texture, Vector2f(1, 2), kCursorModeForceSoftware);
    EXPECT_EQ(GetSoftwareCursorTexture(), texture);
    EXPECT_FLOAT_EQ(GetCursorHotspot().y, 2.0f);
    EXPECT_EQ(GetCursor(), nullptr) << "the system cursor is hidden while the engine draws one";
    SetCursorTexture(texture, Vector2f(1, 2), kCursorModeForceSoftware);
    EXPECT_EQ(GetCursorManager().m_Cache.size(), 1u);
    EXPECT_EQ(gReads, 0) << "a software cursor never reads pixels";

    // Same texture and hotspot, but the cached record has no system cursor, so the pixels are read
    // for the first time.
    SetCursorTexture(texture, Vector2f(1, 2), kCursorModeAuto);
    EXPECT_EQ(gReads, 1) << "a software record is not a hardware cursor";
    HCURSOR hardware = GetCursorManager().m_CurrentCursor.handle;
    ASSERT_NE(hardware, nullptr);
    EXPECT_EQ(GetCursor(), hardware);
    SetCursorTexture(texture, Vector2f(1, 2), kCursorModeAuto);
    EXPECT_EQ(gReads, 1);
    // The cache is keyed by instance id alone, so a changed hotspot replaces the texture's record
    // instead of adding a second one.
    SetCursorTexture(texture, Vector2f(1, 3), kCursorModeAuto);
    EXPECT_EQ(gReads, 2) << "another hotspot makes another cursor";
    EXPECT_EQ(PlatformLiveCursorCount(), 1) << "the replaced record's cursor was destroyed";
}

TEST_F(CursorTest, TheCacheKeepsFiveHundredEntriesAndEvictsTheSmallestIds)
{
    std::vector<Object*> made;
    // One texture more than the cache holds, so exactly one eviction takes place.
    for (int i = 0; i < 501; ++i)
        made.push_back(MakeTexture(2, 2));
    for (Object* texture : made)
        SetCursorTexture(texture, Vector2f(), kCursorModeAuto);
    const auto& cache = GetCursorManager().m_Cache;
    EXPECT_EQ(cache.size(), 500u);
    // When the last texture came, the entry with the smallest id among the 500 cached went.
    int smallest = made[0]->GetInstanceID();
    // Stops short of the last texture, which was not cached yet when room was made for it.
    // Searching for the minimum avoids assuming that ids grow in order of creation.
    for (size_t i = 0; i < 500; ++i)
        smallest = std::min(smallest, made[i]->GetInstanceID());
    EXPECT_EQ(cache.count(smallest), 0u);
    EXPECT_EQ(cache.count(made[500]->GetInstanceID()), 1u);
    EXPECT_EQ(PlatformLiveCursorCount(), 500);
}

TEST_F(CursorTest, NoTextureRestoresTheDefaultWhichIsTheSystemArrow)
{
    SetDefaultCursor(nullptr, Vector2f());
    EXPECT_TRUE(GetCursorManager().m_DefaultIsSystem);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    EXPECT_EQ(GetCursorManager().m_CurrentCursor.handle, arrow);
    Object* texture = MakeTexture(8, 8);
    SetCursorTexture(texture, Vector2f(), kCursorModeAuto);
    EXPECT_NE(GetCursorManager().m_CurrentCursor.handle, arrow);
    SetCursorTexture(nullptr, Vector2f(), kCursorModeAuto);
    EXPECT_EQ(GetCursorManager().m_CurrentCursor.handle, arrow);

    // A texture default is a cursor of its own, destroyed when replaced or cleaned up.
    SetDefaultCursor(texture, Vector2f(4, 4));
    EXPECT_FALSE(GetCursorManager().m_DefaultIsSystem);
    EXPECT_NE(GetCursorManager().m_DefaultCursor.handle, arrow);
    // One is the cursor still cached for the texture, the other the default made from the same
    // texture; the system arrow is not counted.
    EXPECT_EQ(PlatformLiveCursorCount(), 2);
}

TEST_F(CursorTest, SetCursorMessagesAreHandledOnlyOverTheWindow)
{
    SetDefaultCursor(nullptr, Vector2f());
    // Starting from no cursor makes it visible whether a message applied one.
    SetCursor(nullptr);
    EXPECT_FALSE(HandleSetCursorMessage(WM_SETCURSOR));
    EXPECT_EQ(GetCursor(), nullptr);
    GetScreenManagerWin()->SetCursorInsideWindow(true);
    // The cursor is applied although the result is false; of the messages tried here only
    // WM_SETCURSOR over the window reports true.
    EXPECT_FALSE(HandleSetCursorMessage(WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW)) << "mouse moves apply the cursor too";
    EXPECT_TRUE(HandleSetCursorMessage(WM_SETCURSOR));
    EXPECT_FALSE(HandleSetCursorMessage(WM_KEYDOWN));
}

TEST_F(CursorTest, ATextureWithoutPixelsGivesAHiddenCursor)
{
    Object* texture = MakeTexture(8, 8);
    // Without its entry the reader fails, which must give a null handle and leave nothing for
    // teardown to count.
    gPixels.clear();
    CursorRecord record = CreateCursorForTexture(texture, Vector2f(), kCursorModeAuto);
    EXPECT_EQ(record.handle, nullptr);
}
} // namespace
