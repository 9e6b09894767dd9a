#pragma once
// The audio manager of a test: made directly, placed in the manager context, its kit made by the
// recording decorator over the stand-in chosen by the test (no device or the WAV writer), and
// the log lines it writes collected.
#include "Audio/AudioManager.h"
#include "Audio/Tests/RecordingAudioKit.h"
#include "Foundation/Log/Log.h"

class GameObject;

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace AudioTest
{
std::vector<std::string>& LogLines();
void CaptureLog(const QorvaStr& message, const QorvaStr&, int, bool);
bool Logged(const std::string& text);
std::string ScratchPath(const std::string& name);
// The tests' native audio plug-in (its effects and spatializers), loaded once as the player loads one.
void* LoadTestEffectPlugin();
// As a scene unload does it: the game object deactivated, then its components and itself destroyed.
void DestroyWithComponents(GameObject* go);

class AudioManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogLines().clear();
        KitRecording::GetRecorder() = {};
        SetLogMessageListener(CaptureLog);
        SetAudioKitSystemFactory(KitRecording::CreateRecordingSystem);
        UseWavOutput("manager.wav");
        manager = new AudioManager(kMemAudio, kCreateObjectDefault);
        manager->Reset();
        SetManagerInContext(kAudioManager, manager);
    }
    void TearDown() override
    {
        manager->MainThreadCleanup();
        SetManagerInContext(kAudioManager, nullptr);
        delete manager;
        SetAudioKitSystemFactory(nullptr);
        SetLogMessageListener(nullptr);
        unsetenv("QORVA_AUDIO_OUTPUT");
    }
    void UseWavOutput(const std::string& name)
    {
        setenv("QORVA_AUDIO_OUTPUT", "wav", 1);
        setenv("QORVA_AUDIO_WAV_FILE", ScratchPath(name).c_str(), 1);
    }
    void UseNoDevice() { setenv("QORVA_AUDIO_OUTPUT", "none", 1); }
    KitRecording::RecordingSystem* Kit() const { return KitRecording::LastRecordingSystem(); }
    KitRecording::Recorder& Calls() const { return KitRecording::GetRecorder(); }

    AudioManager* manager = nullptr;
};
}  // namespace AudioTest
