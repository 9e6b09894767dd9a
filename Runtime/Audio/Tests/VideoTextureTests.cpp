#include "Audio/Video/WebCamTexture.h"

#include <gtest/gtest.h>

namespace
{
class TestWebCam : public WebCamTexture
{
public:
    TestWebCam() : WebCamTexture(kMemTexture, kCreateObjectDefault) {}
    void SetRequestedSize(int width, int height)
    {
        m_RequestedWidth = width;
        m_RequestedHeight = height;
    }
    bool failStart = false;
    int stops = 0;

protected:
    bool StartCaptureDevice() override { return failStart ? false : WebCamTexture::StartCaptureDevice(); }
    void StopCaptureDevice() override { ++stops; }
};

// A video texture that keeps every default body of the base.
class PlainVideoTexture : public BaseVideoTexture
{
public:
    PlainVideoTexture() : BaseVideoTexture(kMemTexture, kCreateObjectDefault) {}
    void Update() override {}
};
} // namespace

TEST(VideoTexture, RuntimeMemoryCountsThePictureOnly)
{
    TestWebCam cam;
    EXPECT_EQ(cam.GetRuntimeMemorySize(), 1024);  // 16 x 16 before video memory is set up
    EXPECT_EQ(cam.GetDataWidth(), 16);
    cam.InitVideoMemory(640, 480);
    EXPECT_EQ(cam.GetRuntimeMemorySize(), 1228800);  // not the 2,560-byte spare row
    EXPECT_EQ(cam.GetDataWidth(), 640);
    EXPECT_EQ(cam.GetDataHeight(), 480);
    ASSERT_NE(cam.GetImageBuffer(), nullptr);
    cam.GetImageBuffer()[640 * 480 - 1] = 0xffffffffu;  // last pixel of the picture is inside the buffer
}

TEST(VideoTexture, RuntimeMemoryWrapsIn32Bits)
{
    // 32768 x 32768 x 4 is 2^32, which a 32-bit count reads as 0; the size is only reported.
    struct Sized : PlainVideoTexture { void Set(int w, int h) { m_PictureWidth = w; m_PictureHeight = h; } } sized;
    sized.Set(32768, 32768);
    EXPECT_EQ(sized.GetRuntimeMemorySize(), 0);
    sized.Set(30000, 20000);
    EXPECT_EQ(sized.GetRuntimeMemorySize(), static_cast<int32_t>(2400000000u));
}

TEST(VideoTexture, DefaultPlayPauseStopOnlyTouchThePlayingFlag)
{
    PlainVideoTexture texture;
    EXPECT_FALSE(texture.IsPlaying());
    texture.Pause();
    texture.Pause();
    EXPECT_FALSE(texture.IsPlaying());
    texture.Play();
    EXPECT_TRUE(texture.IsPlaying());
    texture.Pause();
    EXPECT_FALSE(texture.IsPlaying());
    texture.Play();
    texture.Stop();
    EXPECT_FALSE(texture.IsPlaying());
    EXPECT_EQ(texture.GetRuntimeMemorySize(), 1024);
}

TEST(VideoTexture, WebCamPauseKeepsTheDeviceAndPicture)
{
    TestWebCam cam;
    cam.Play();
    ASSERT_TRUE(cam.IsPlaying());
    ASSERT_TRUE(cam.IsCaptureStarted());
    uint32_t* picture = cam.GetImageBuffer();
    ASSERT_NE(picture, nullptr);

    cam.Pause();
    EXPECT_FALSE(cam.IsPlaying());
    EXPECT_TRUE(cam.IsCaptureStarted());
    EXPECT_EQ(cam.GetImageBuffer(), picture);
    EXPECT_EQ(cam.stops, 0);

    cam.Play();  // the device still runs: not started again
    EXPECT_TRUE(cam.IsPlaying());
    EXPECT_EQ(cam.GetCaptureStartCount(), 1);
}

TEST(VideoTexture, WebCamStopClosesTheDeviceAndReleasesThePicture)
{
    TestWebCam cam;
    cam.Stop();  // never started: only the flag
    EXPECT_EQ(cam.stops, 0);
    cam.Play();
    cam.Stop();
    EXPECT_FALSE(cam.IsPlaying());
    EXPECT_FALSE(cam.IsCaptureStarted());
    EXPECT_EQ(cam.GetImageBuffer(), nullptr);
    EXPECT_EQ(cam.stops, 1);
    cam.Play();
    EXPECT_EQ(cam.GetCaptureStartCount(), 2);
    EXPECT_TRUE(cam.IsPlaying());
}

TEST(VideoTexture, WebCamWhoseDeviceFailsDoesNotPlay)
{
    TestWebCam cam;
    cam.failStart = true;
    cam.Play();
    EXPECT_FALSE(cam.IsPlaying());
    EXPECT_FALSE(cam.IsCaptureStarted());
    cam.failStart = false;
    cam.Play();
    EXPECT_TRUE(cam.IsPlaying());
}
