// Scripts on this machine: speech recognition answers as on a machine without it, and as on one
// with it when the test's runtime stands in; a webcam texture made by a script lists, opens,
// pauses and stops the test's cameras.

#include "RenderingBindingChecks.h"

#include "Audio/Video/WebCamTexture.h"
#include "Input/Tests/FakeVideoCapture.h"
#include "Input/Tests/SpeechFakeRuntime.h"
#include "Input/WebCamCaptureManager.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Plugins/EventQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

const char* const* GetWebCamBindingNames();

TEST(SpeechBindings, WithoutSpeechRecognitionScriptsMeetTheUnsupportedTexts)
{
    EXPECT_EQ(RenderingCheck("SpeechAnswers"),
              "supported False False\n"
              "status Stopped\n"
              "restart QorvaException: Speech recognition is not supported on this machine.\n"
              "dictation QorvaException: Speech recognition is not supported on this machine.\n"
              "keywords QorvaException: Speech recognition is not supported on this machine.\n"
              // A grammar file makes no support test: without the platform's factory nothing is made
              // and nothing raised; the recognizer's calls and a second Dispose touch nothing.
              "grammar none\n"
              "grammar running False\n"
              "disposed twice False\n"
              "status Stopped\n");
}

TEST(WebCamBindings, AScriptsWebCamTextureListsOpensAndStopsTheCameras)
{
    // The video module's table is registered with the core list's.
    bool listed = false;
    for (const char* const* name = GetWebCamBindingNames(); *name != nullptr; ++name)
        listed = listed || std::strcmp(*name, "QorvaEngine.WebCamTexture::INTERNAL_CALL_Play") == 0;
    EXPECT_TRUE(listed);

    FakeCameraBackend cameras;
    cameras.cameras = {FakeCamera{"Desk Cam", {FakeCaps(2, 2)}}, FakeCamera{"Desk Cam", {FakeCaps(4, 4)}}};
    PlatformSetVideoCaptureBackend(&cameras);
    if (Object::ClassIDToRTTI(kClassIDWebCamTexture) == nullptr)
        WebCamTexture::RegisterClassA();
    WebCamTexture::InitializeClass();
    EXPECT_EQ(RenderingCheck("WebCamAnswers"),
              "devices [Desk Cam True] [Desk Cam 1 True]\n"
              "requested Desk Cam 2x2 30\n"
              "playing True 2x2\n"
              "pixels 4 0,0,0,255\n"  // opaque black until the first frame
              "paused False\n"
              "stopped False False\n"
              "missing False\n");
    EXPECT_EQ(1, cameras.opens);
    WebCamTexture::CleanupClass();
    PlatformSetVideoCaptureBackend(nullptr);
}

TEST(WebCamBindings, PixelReadsNeedARunningCameraAndArraysOfThePicturesLength)
{
    EXPECT_EQ(20, [] {
        int count = 0;
        for (const char* const* name = GetWebCamBindingNames(); *name != nullptr; ++name)
            ++count;
        return count;
    }());
    FakeCameraBackend cameras;
    cameras.cameras = {FakeCamera{"Desk Cam", {FakeCaps(2, 2)}}};
    PlatformSetVideoCaptureBackend(&cameras);
    if (Object::ClassIDToRTTI(kClassIDWebCamTexture) == nullptr)
        WebCamTexture::RegisterClassA();
    WebCamTexture::InitializeClass();
    // Stopped: (0, 0, 0, 0), and a new array of the 16 x 16 picture left untouched; running: the
    // array given is filled and returned, a new one made, one of another length refused.
    EXPECT_EQ(RenderingCheck("WebCamPixelAnswers"),
              "stopped pixel 0,0,0,0 256\n"
              "same True new 4 wrong True\n"
              "block 4 2 True alpha 1\n"
              "rotation 0 mirrored False\n"
              "errors Cannot get pixels when webcam is not running|Cannot get pixels when webcam is not running|"
              "Input color array length needs to match width * height, but 3 != 2 * 2|\n");
    WebCamTexture::CleanupClass();
    FakeCameraBackend none;
    PlatformSetVideoCaptureBackend(&none);
    WebCamTexture::InitializeClass();
    EXPECT_EQ(RenderingCheck("WebCamWithoutCameras"), "name no camera available. devices 0\n");
    WebCamTexture::CleanupClass();
    PlatformSetVideoCaptureBackend(nullptr);
}

TEST(SpeechBindings, AScriptsKeywordRecognizerHearsItsPhraseAndTheSystemsStatusAndErrors)
{
    if (GetGlobalEventQueue() == nullptr)
        CreateGlobalEventQueue();
    fakespeech::Runtime runtime;
    fakespeech::Install();
    EXPECT_EQ(RenderingCheck("SpeechStartKeywords"), "supported True\nrunning True Running\n");
    // The platform compiles and starts the session, hears "lights on", then loses its microphone.
    ASSERT_TRUE(runtime.Complete("compile"));
    GetGlobalEventQueue()->Dispatch();
    ASSERT_TRUE(runtime.Complete("start"));
    GetGlobalEventQueue()->Dispatch();
    fakespeech::ResultShape result;
    result.text = u"lights on";
    result.confidence = 0;
    result.constraint = runtime.ConstraintWith(u"lights on");
    ASSERT_NE(nullptr, result.constraint);
    result.meanings = {{u"room", {u"hall", u"stairs"}}, {u"level", {u"50"}}};
    result.start = 132000000000000000;
    result.duration = 12345678;
    runtime.RaiseResult(result);
    runtime.EndSession(10);
    GetGlobalEventQueue()->Dispatch();
    EXPECT_EQ(RenderingCheck("SpeechHeard"),
              "status Running\n"
              "phrase lights on High room=hall,stairs level=50 132000000000000000 12345678\n"
              "error MicrophoneUnavailable\n"
              "status Failed\n"
              "status Stopped\n");
    runtime.CompleteAll();
    GetGlobalEventQueue()->Dispatch();
    fakespeech::Uninstall();
}
