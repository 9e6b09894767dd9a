#include "Audio/Tests/RecordingAudioKit.h"

namespace KitRecording
{
namespace
{
RecordingSystem* gLast = nullptr;
}

Recorder& GetRecorder()
{
    static Recorder recorder;
    return recorder;
}


AudioKit::FMOD_RESULT RecordingChannel::setCallback(AudioKit::FMOD_CHANNEL_CALLBACK c)
{
    RECORD("Channel::setCallback", m_Inner->setCallback(c));
}

RecordingSystem::~RecordingSystem()
{
    if (gLast == this)
        gLast = nullptr;
}

AudioKit::FMOD_RESULT RecordingSystem::release()
{
    const AudioKit::FMOD_RESULT result = m_Inner->release();
    delete this;
    return result;
}

AudioKit::FMOD_RESULT RecordingSystem::getDriverCaps(int id, unsigned* c, int* r, AudioKit::FMOD_SPEAKERMODE* m)
{
    AudioKit::FMOD_RESULT injectedResult;
    if (GetRecorder().Take("System::getDriverCaps", injectedResult))
        return injectedResult;
    const AudioKit::FMOD_RESULT result = m_Inner->getDriverCaps(id, c, r, m);
    if (m && driverSpeakerMode >= 0)
        *m = (AudioKit::FMOD_SPEAKERMODE)driverSpeakerMode;
    return result;
}

AudioKit::FMOD_RESULT RecordingSystem::playSound(int id, AudioKit::Sound* s, bool p, AudioKit::Channel** c)
{
    AudioKit::FMOD_RESULT injectedResult;
    if (GetRecorder().Take("System::playSound", injectedResult))
    {
        if (c)
            *c = nullptr;
        return injectedResult;
    }
    AudioKit::Channel* inner = nullptr;
    const AudioKit::FMOD_RESULT result = m_Inner->playSound(id, s, p, &inner);
    if (c)
        *c = nullptr;
    if (result == AudioKit::FMOD_OK && inner && c)
    {
        m_Channels.push_back(std::make_unique<RecordingChannel>(inner));
        *c = m_Channels.back().get();
    }
    return result;
}

AudioKit::FMOD_RESULT CreateRecordingSystem(AudioKit::System** system)
{
    AudioKit::System* inner = nullptr;
    const AudioKit::FMOD_RESULT result = AudioKit::System_Create(&inner);
    if (result != AudioKit::FMOD_OK)
        return result;
    gLast = new RecordingSystem(inner);
    *system = gLast;
    return AudioKit::FMOD_OK;
}

RecordingSystem* LastRecordingSystem() { return gLast; }
}  // namespace KitRecording
