// The audio-clip download handler with the engine's audio: the object system with the audio
// classes and an audio manager without an output device, a WAVE file from the recording server,
// and the clip that reads the handler's bytes through its stream source.
#include "WebTestSupport.h"
#include "Web/Tests/WWWTestSupport.h"

#include "Audio/AudioClip.h"
#include "Audio/AudioManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Web/DownloadHandlerAudioClip.h"
#include "Web/UploadHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
class WebAudioClip : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SetUpWWWObjectSystem();
    }
    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning());
        setenv("QORVA_AUDIO_OUTPUT", "none", 1);
        manager = new AudioManager(kMemAudio, kCreateObjectDefault);
        manager->Reset();
        SetManagerInContext(kAudioManager, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(manager->GetSoundManager(), nullptr);
    }
    void TearDown() override
    {
        manager->MainThreadCleanup();
        SetManagerInContext(kAudioManager, nullptr);
        delete manager;
        unsetenv("QORVA_AUDIO_OUTPUT");
    }
    RecordingServer server;
    AudioManager* manager = nullptr;
};

TEST_F(WebAudioClip, AWaveDownloadBecomesOneClipWithTheServersSamples)
{
    const std::string url = server.Url("/audio/wav");
    DownloadHandlerAudioClip* handler = NewWebObject<DownloadHandlerAudioClip>(url.c_str(), 20);  // 20: WAVE
    QorvaWebRequest* request = QorvaWebRequest::Create();
    request->SetUrl(url.c_str());
    request->SetDownloadHandler(handler);
    ASSERT_TRUE(RunToCompletion(*request));
    ASSERT_EQ(request->GetState(), kWebRequestDone);
    EXPECT_TRUE(handler->IsDone());

    AudioClip* clip = handler->GetAudioClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(handler->GetAudioClip(), clip) << "the same clip on each call";
    EXPECT_EQ(clip->GetFrequency(), 8000);
    EXPECT_EQ(clip->GetChannelCount(), 1);
    ASSERT_EQ(clip->GetSampleCount(), 800u);
    std::vector<float> samples(800);
    ASSERT_TRUE(clip->GetData(samples.data(), 800, 0));
    for (int i = 0; i < 800; ++i)
    {
        const double expected = std::round(10000.0 * std::sin(2.0 * M_PI * 440.0 * i / 8000.0)) / 32768.0;
        ASSERT_NEAR(samples[i], expected, 1.0 / 32768.0) << i;
    }
    // The clip's stream keeps the handler alive after the request and the script let it go.
    request->Release();
    handler->Release();
    EXPECT_EQ(clip->GetSampleCount(), 800u);
    DestroySingleObject(clip);
}

TEST_F(WebAudioClip, AnUnknownTypeMakesNoClipAndTheNextCallTriesAgain)
{
    const std::string url = server.Url("/audio/wav");  // no extension and type 0: the type cannot be told
    DownloadHandlerAudioClip* handler = NewWebObject<DownloadHandlerAudioClip>(url.c_str(), 0);
    QorvaWebRequest* request = QorvaWebRequest::Create();
    request->SetUrl(url.c_str());
    request->SetDownloadHandler(handler);
    ASSERT_TRUE(RunToCompletion(*request));
    EXPECT_EQ(handler->GetAudioClip(), nullptr);
    EXPECT_EQ(handler->GetReferenceCount(), 2) << "the failed clip's source gave its reference back";
    EXPECT_EQ(handler->GetAudioClip(), nullptr);
    request->Release();
    handler->Release();
}
}  // namespace
