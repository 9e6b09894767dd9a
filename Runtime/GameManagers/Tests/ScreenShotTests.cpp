#include "GameManagers/ScreenShot.h"
#include "GameManagers/Tests/StandInClasses.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// A 640 x 480 screen whose pixels tell the tile they were rendered for: R = column, G = row,
// B = 10 + current tile column, A = 20 + current tile row.
int gTileRow = 0, gTileColumn = 0, gReads = 0, gBegins = 0, gEnds = 0;
bool gFailRead = false;
int gScreenWidth = 640, gScreenHeight = 480;
bool ScreenSize(int* w, int* h) { *w = gScreenWidth; *h = gScreenHeight; return true; }
bool ReadScreen(int w, int h, uint8_t* rgba)
{
    // Counted before the failure check, so a failed read counts too and 0 means that the screen
    // was never read.
    ++gReads;
    if (gFailRead)
        return false;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
        {
            uint8_t* p = rgba + ((size_t)r * w + c) * 4;
            // The casts wrap at 256, so column 300 is stored as 44. Only positions below 256
            // identify a pixel without doubt.
            p[0] = (uint8_t)c; p[1] = (uint8_t)r; p[2] = (uint8_t)(10 + gTileColumn); p[3] = (uint8_t)(20 + gTileRow);
        }
    return true;
}
void Begin(int) { ++gBegins; }
void End() { ++gEnds; }
// Has to run before the read of its tile, because ReadScreen marks the pixels with the values
// remembered here.
void Tile(int row, int column, int) { gTileRow = row; gTileColumn = column; }

class ScreenShotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static, so the installed addresses stay valid after SetUp has returned.
        static const ScreenshotServices kServices = {ScreenSize, ReadScreen};
        static const SuperSamplingServices kSuperSampling = {Begin, End, Tile};
        SetScreenshotServices(&kServices);
        SetSuperSamplingServices(&kSuperSampling);
        gTileRow = gTileColumn = gReads = gBegins = gEnds = 0;
        gFailRead = false;
        gScreenWidth = 640;
        gScreenHeight = 480;
        // The process id keeps test runs that share a temporary folder apart.
        m_Dir = fs::path(testing::TempDir()) / ("qorva_shots_" + std::to_string(getpid()));
        fs::create_directories(m_Dir);
    }
    void TearDown() override
    {
        // Comes first, as a store still running could write into the folder while it is being
        // removed.
        WaitForScreenshotStore();
        SetScreenshotServices(nullptr);
        SetSuperSamplingServices(nullptr);
        fs::remove_all(m_Dir);
    }
    fs::path m_Dir;
};

struct Decoded
{
    png_uint_32 width = 0, height = 0;
    int colorType = -1;
    std::vector<uint8_t> rgb;
};

// A file that cannot be opened gives width 0 and no pixels, which the callers notice by comparing
// sizes. The buffer is laid out for three bytes per pixel and nothing is converted, so the file
// must be 8-bit RGB.
Decoded DecodePNG(const fs::path& path)
{
    Decoded d;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point with a non-zero value. Decoding is then
    // skipped, and the cleanup below still runs.
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, f);
        png_read_info(png, info);
        d.width = png_get_image_width(png, info);
        d.height = png_get_image_height(png, info);
        d.colorType = png_get_color_type(png, info);
        d.rgb.resize((size_t)d.width * d.height * 3);
        for (png_uint_32 y = 0; y < d.height; ++y)
            png_read_row(png, &d.rgb[(size_t)y * d.width * 3], nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return d;
}
}  // namespace

TEST_F(ScreenShotTest, SuperSizeTwoTilesIntoADoubleSizedPNG)
{
    const fs::path path = m_Dir / "shot.png";
    RequestScreenshot(path.c_str(), 2);
    CaptureScreenshotAtEndOfFrame();
    WaitForScreenshotStore();
    // Super size 2 means 2 x 2 tiles, so four reads inside a single Begin and End pair.
    EXPECT_EQ(4, gReads);
    EXPECT_EQ(1, gBegins);
    EXPECT_EQ(1, gEnds);

    const Decoded d = DecodePNG(path);
    ASSERT_EQ(1280u, d.width);
    ASSERT_EQ(960u, d.height);
    EXPECT_EQ(PNG_COLOR_TYPE_RGB, d.colorType);
    // Pixel (1, 0) comes from screen pixel (0, 0) of the tile of column 1, row 0. Image rows run
    // from the bottom (as the device reads the screen), the PNG's from the top: image row r is PNG
    // row 959 - r.
    const uint8_t* p10 = &d.rgb[((959 - 0) * 1280 + 1) * 3];
    EXPECT_EQ(0, p10[0]);
    EXPECT_EQ(0, p10[1]);
    // 10 + tile column 1.
    EXPECT_EQ(11, p10[2]);
    // Pixel (5, 3): screen pixel (2, 1) of the tile of column 1, row 1.
    const uint8_t* p53 = &d.rgb[((959 - 3) * 1280 + 5) * 3];
    // With super size 2 an image position is twice the screen position plus the tile index: x = 2
    // * 2 + 1 = 5 and y = 2 * 1 + 1 = 3. The tile row is marked in alpha, which the RGB file does
    // not hold, so it shows only through this position.
    EXPECT_EQ(2, p53[0]);
    EXPECT_EQ(1, p53[1]);
    EXPECT_EQ(11, p53[2]);

    // Has a second program judge the file apart from libpng. A missing tool counts as a failure,
    // so the check cannot drop out unnoticed.
    if (system("command -v pngcheck > /dev/null 2>&1") == 0)
        EXPECT_EQ(0, system(("pngcheck -q '" + path.string() + "' > /dev/null").c_str()));
    else
        ADD_FAILURE() << "pngcheck is not installed (scripts/install-deps.sh lists it)";
}

TEST_F(ScreenShotTest, SuperSizeClampsAndLaterRequestsReplaceEarlierOnes)
{
    // 0 is raised to 1, and 20 is cut to 16, which gives 16 * 16 = 256 reads and a width of 1024.
    const struct
    {
        int superSize;
        int reads;
        unsigned width;
    } cases[] = {{0, 1, 64}, {1, 1, 64}, {20, 256, 64 * 16}};
    gScreenWidth = 64;  // small: 16 x 16 tiles
    gScreenHeight = 48;
    for (const auto& c : cases)
    {
        gReads = 0;
        const fs::path first = m_Dir / "first.png";
        const fs::path second = m_Dir / ("second" + std::to_string(c.superSize) + ".png");
        RequestScreenshot(first.c_str(), 1);
        RequestScreenshot(second.c_str(), c.superSize);
        CaptureScreenshotAtEndOfFrame();
        CaptureScreenshotAtEndOfFrame();  // nothing pending any more
        WaitForScreenshotStore();
        EXPECT_EQ(c.reads, gReads) << c.superSize;
        // Only one request is held at a time: the second replaced this one before the capture, so
        // its file is never written.
        EXPECT_FALSE(fs::exists(first));
        EXPECT_EQ(c.width, DecodePNG(second).width) << c.superSize;
    }
}

TEST_F(ScreenShotTest, FailuresAreLogged)
{
    LogCapture log;
    gFailRead = true;
    const fs::path path = m_Dir / "never.png";
    RequestScreenshot(path.c_str(), 0);
    CaptureScreenshotAtEndOfFrame();
    EXPECT_TRUE(log.Has("Failed to capture screen shot"));
    EXPECT_FALSE(fs::exists(path));

    gFailRead = false;
    // Here the read succeeds and the missing folder makes the store fail, so the log is checked
    // only after the wait. The failed read above is already logged when the capture call returns.
    RequestScreenshot((m_Dir / "no" / "such" / "folder.png").c_str(), 0);
    CaptureScreenshotAtEndOfFrame();
    WaitForScreenshotStore();
    EXPECT_TRUE(log.Has("Failed to store screen shot"));
}

// Without the cameras' tile rendering a super-sampled capture fails as a failed capture: no file of
// repeated pixels is written; a plain capture still works.
TEST_F(ScreenShotTest, SuperSamplingWithoutTileRenderingFailsInsteadOfRepeatingPixels)
{
    LogCapture log;
    SetSuperSamplingServices(nullptr);
    const fs::path tiled = m_Dir / "tiled.png";
    RequestScreenshot(tiled.c_str(), 2);
    CaptureScreenshotAtEndOfFrame();
    WaitForScreenshotStore();
    EXPECT_TRUE(log.Has("Failed to capture screen shot"));
    EXPECT_FALSE(fs::exists(tiled));
    // The capture is refused before the first read, not after tiles have been collected.
    EXPECT_EQ(0, gReads);

    const fs::path plain = m_Dir / "plain.png";
    RequestScreenshot(plain.c_str(), 1);
    CaptureScreenshotAtEndOfFrame();
    WaitForScreenshotStore();
    EXPECT_EQ(640u, DecodePNG(plain).width);
}
