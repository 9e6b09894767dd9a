// WebCamTexture over the capture manager with scripted cameras: device names, authorisation, the
// device a name picks, the requested frame rate, frames reaching the picture, a lost camera.
// Every test of this program sees one 640x480 camera unless it scripts others.

#include "Audio/Video/WebCamTexture.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Utilities/UserAuthorization.h"
#include "Input/Tests/FakeVideoCapture.h"
#include "Input/WebCamCaptureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// The platform layer gets this object's address, so a test changes the cameras by assigning to its
// list, with nothing to install again.
FakeCameraBackend gWebCamTestCameras;

// Wraps the whole test run, not each test: googletest calls SetUp before the first test and
// TearDown after the last.
class WebCamEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gWebCamTestCameras.cameras = {FakeCamera{"Default Camera", {FakeCaps(640, 480)}}};
        // The backend goes in before InitializeClass and comes out after CleanupClass, so the
        // class starts and ends with the scripted cameras in place.
        PlatformSetVideoCaptureBackend(&gWebCamTestCameras);
        WebCamTexture::InitializeClass();
    }
    void TearDown() override
    {
        WebCamTexture::CleanupClass();
        PlatformSetVideoCaptureBackend(nullptr);
    }
};
// Being a global, this registers the environment before the tests are run. googletest owns the
// object from then on, so nothing here deletes it.
const ::testing::Environment* const gWebCamEnvironment = ::testing::AddGlobalTestEnvironment(new WebCamEnvironment());

// The listener is a plain function with no context argument, so it finds the running fixture's log
// through this pointer. While it is null, messages are dropped.
std::vector<std::string>* gWebCamLog = nullptr;
void CaptureWebCamLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gWebCamLog != nullptr)
        gWebCamLog->push_back(message.c_str());
}

class WebCamTextures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = gWebCamTestCameras.cameras;
        gWebCamLog = &log;
        SetLogMessageListener(CaptureWebCamLog);
    }
    void TearDown() override
    {
        // The listener and the pointer are cleared here because the log they lead to dies with the
        // fixture.
        SetLogMessageListener(nullptr);
        gWebCamLog = nullptr;
        gWebCamTestCameras.cameras = saved;
        // A test takes the webcam grant away; without this, each later Play in the same run would
        // be refused.
        GetUserAuthorizationState().grantedModes = kUserAuthorizationWebCam | kUserAuthorizationMicrophone;
    }
    std::vector<std::string> Names()
    {
        std::vector<WebCamDeviceRecord> devices;
        WebCamTexture::GetDeviceNames(devices, true);
        std::vector<std::string> names;
        for (const WebCamDeviceRecord& device : devices)
        {
            EXPECT_EQ(1, device.flags);
            names.push_back(device.name.c_str());
        }
        return names;
    }

    std::vector<FakeCamera> saved;
    std::vector<std::string> log;
};
}  // namespace

TEST_F(WebCamTextures, CamerasOfOneNameAreNumberedInTheDeviceList)
{
    // The fourth camera is expected as "N 1 2", not "N 2": its number is added to a name that
    // already carries one.
    gWebCamTestCameras.cameras = {FakeCamera{"N", {}}, FakeCamera{"Other", {}}, FakeCamera{"N", {}}, FakeCamera{"N", {}}};
    EXPECT_EQ((std::vector<std::string>{"N", "Other", "N 1", "N 1 2"}), Names());
    gWebCamTestCameras.cameras.clear();
    EXPECT_TRUE(Names().empty());
}

TEST_F(WebCamTextures, PlayPicksTheDeviceByNameAndRefusesWhatItCannotOpen)
{
    // "Back" is second and has its own width, so a width of 640 shows that the name chose the
    // device and not its position.
    gWebCamTestCameras.cameras = {FakeCamera{"Front", {FakeCaps(320, 240)}}, FakeCamera{"Back", {FakeCaps(640, 480, 200000, 1000000)}}};
    WebCamTexture byName(kMemTexture, kCreateObjectDefault);
    byName.SetDevice("Back");
    // 29.97 tells cutting off from rounding: 10000000 / 29 is 344827, while 30 frames would give
    // 333333.
    byName.SetRequestedFPS(29.97f);
    byName.Play();
    // An ASSERT, because the lines below dereference the last opened camera.
    ASSERT_TRUE(byName.IsPlaying());
    EXPECT_EQ(640, byName.GetDataWidth());
    // 29.97 asks for 29 frames a second.
    EXPECT_EQ(10000000 / 29, gWebCamTestCameras.lastOpened->formatsSet.back().avgTimePerFrame);
    byName.Play();  // only the playing flag: not opened again
    EXPECT_EQ(1, byName.GetCaptureStartCount());
    byName.Stop();

    WebCamTexture first(kMemTexture, kCreateObjectDefault);
    first.Play();
    ASSERT_TRUE(first.IsPlaying());
    EXPECT_EQ(320, first.GetDataWidth());  // device 0 for an empty name
    // With no rate requested, two outcomes pass: no format was set, or the last one set has an
    // interval of 0. The empty test comes first because back() needs an element.
    EXPECT_EQ(0, gWebCamTestCameras.lastOpened->formatsSet.empty() ? 0 : gWebCamTestCameras.lastOpened->formatsSet.back().avgTimePerFrame);
    first.Stop();

    WebCamTexture unknown(kMemTexture, kCreateObjectDefault);
    unknown.SetDevice("Side");
    unknown.Play();
    EXPECT_FALSE(unknown.IsPlaying());
    EXPECT_FALSE(unknown.IsCaptureStarted());
    // The whole log is compared, so this also shows that the two successful textures above logged
    // nothing.
    EXPECT_EQ((std::vector<std::string>{"Cannot find webcam device Side."}), log);

    log.clear();
    gWebCamTestCameras.cameras.clear();
    first.Play();
    EXPECT_FALSE(first.IsPlaying());
    EXPECT_EQ((std::vector<std::string>{"No available webcams are found. Either there is no webcam connected, or they are all in use by "
                                        "other applications (like Skype)."}),
              log);

    log.clear();
    // The camera is back, so only the missing grant can make this Play fail.
    gWebCamTestCameras.cameras = saved;
    GetUserAuthorizationState().grantedModes = kUserAuthorizationMicrophone;
    first.Play();
    EXPECT_FALSE(first.IsPlaying());
    EXPECT_EQ((std::vector<std::string>{"Cannot use web cam, since the user has not authorized this!"}), log);
}

TEST_F(WebCamTextures, FramesReachThePictureAndALostCameraStopsTheTexture)
{
    gWebCamTestCameras.cameras = {FakeCamera{"Cam", {FakeCaps(2, 2)}}};
    WebCamTexture texture(kMemTexture, kCreateObjectDefault);
    texture.Play();
    ASSERT_TRUE(texture.IsPlaying());
    // No frame has been delivered yet, and the update clears the flag first, so it must read
    // false.
    UpdateVideoTextures();
    EXPECT_FALSE(texture.DidUpdateThisFrame());
    // BGRX pixels, bottom row first, become the picture's ARGB32 pixels in the same order.
    const std::vector<uint8_t> frame = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    gWebCamTestCameras.lastOpened->Deliver(frame);
    UpdateVideoTextures();
    EXPECT_TRUE(texture.DidUpdateThisFrame());
    const uint8_t* picture = reinterpret_cast<const uint8_t*>(texture.GetImageBuffer());
    ASSERT_NE(nullptr, picture);
    // The first pixel 1, 2, 3, 0 becomes 255, 3, 2, 1: the colour bytes are reversed and the
    // unused fourth byte gives way to full alpha.
    const uint8_t expected[] = {255, 3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10};
    EXPECT_EQ(std::vector<uint8_t>(expected, expected + 16), std::vector<uint8_t>(picture, picture + 16));

    // The camera goes: after the stall and a failed restart the texture logs and stops.
    gWebCamTestCameras.cameras.clear();
    // The limit of 500 updates turns a texture that never stops into a failed check instead of an
    // endless loop.
    for (int frameNumber = 0; frameNumber < 500 && texture.IsPlaying(); ++frameNumber)
        UpdateVideoTextures();
    EXPECT_FALSE(texture.IsPlaying());
    EXPECT_FALSE(texture.IsCaptureStarted());
    EXPECT_EQ(nullptr, texture.GetImageBuffer());
    // Counting one message lets others stand in the log, yet the error must come exactly once.
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "Error capturing camera feed. Maybe the camera has been disconnected?"));
}
