// The audio manager's microphones: the kit's recording drivers by name, and recordings into a
// clip whose one-channel sound the kit keeps filling.
#include "Audio/AudioClip.h"
#include "Audio/AudioManager.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Utilities/UserAuthorization.h"
#include "Objects/BaseClasses/ClassIDs.h"

#include <cstring>

using namespace AudioKit;

namespace
{
void LogRecordFailure(const char* message, FMOD_RESULT result)
{
    ErrorString(Format("%s. result=%d (%s)", message, (int)result, FMOD_ErrorString(result)));
}

bool MicrophoneAllowed() { return HasUserAuthorization(kUserAuthorizationMicrophone); }
}  // namespace

std::vector<QorvaStr> AudioManager::GetRecordDevices()
{
    std::vector<QorvaStr> names;
    m_MicrophoneDeviceIDs.clear();
    if (!m_FMODSystem || !MicrophoneAllowed())
        return names;
    int count = 0;
    if (m_FMODSystem->getRecordNumDrivers(&count) != FMOD_OK)
        return names;
    for (int i = 0; i < count; ++i)
    {
        char name[255] = {};
        m_FMODSystem->getRecordDriverInfo(i, name, sizeof(name), nullptr);
        // A name heard twice gets the first free suffix " 1", " 2", ...
        QorvaStr unique = name;
        for (int suffix = 1; m_MicrophoneDeviceIDs.count(unique) != 0; ++suffix)
            unique = QorvaStr(name) + Format(" %i", suffix).c_str();
        names.push_back(unique);
        m_MicrophoneDeviceIDs[unique] = i;
    }
    return names;
}

int AudioManager::GetMicrophoneDeviceIDFromName(const QorvaStr& name)
{
    if (!m_FMODSystem)
        return -1;
    if (m_MicrophoneDeviceIDs.empty())
        GetRecordDevices();
    if (m_MicrophoneDeviceIDs.empty())
        return -1;
    auto found = m_MicrophoneDeviceIDs.find(name);
    if (found != m_MicrophoneDeviceIDs.end())
        return found->second;
    // Any other name: the driver a VR device prefers, else the first.
    int count = 0;
    if (m_FMODSystem->getRecordNumDrivers(&count) != FMOD_OK)
        return 0;
    for (int i = 0; i < count; ++i)
    {
        char text[64] = {};
        FMOD_GUID guid = {};
        if (m_FMODSystem->getRecordDriverInfo(i, text, sizeof(text), &guid) == FMOD_OK &&
            std::memcmp(&guid, m_PreferredRecordDeviceGUID, sizeof(guid)) == 0)
            return i;
    }
    return 0;
}

SoundHandle::Instance* AudioManager::CreateRecordSound(int deviceID, int lengthSec, int frequency, AudioClip* clip)
{
    unsigned caps = 0;
    FMOD_RESULT result = m_FMODSystem->getRecordDriverCaps(deviceID, &caps, nullptr, nullptr);
    if (result != FMOD_OK)
    {
        LogRecordFailure("Failed to get record driver caps", result);
        return nullptr;
    }
    // The first format the driver offers, in this order; 16-bit when it names none.
    struct Choice
    {
        unsigned bit;
        FMOD_SOUND_FORMAT format;
        int bytes;
    };
    const Choice choices[] = {{FMOD_CAPS_OUTPUT_FORMAT_PCM16, FMOD_SOUND_FORMAT_PCM16, 2}, {FMOD_CAPS_OUTPUT_FORMAT_PCM8, FMOD_SOUND_FORMAT_PCM8, 1},
                              {FMOD_CAPS_OUTPUT_FORMAT_PCM24, FMOD_SOUND_FORMAT_PCM24, 3}, {FMOD_CAPS_OUTPUT_FORMAT_PCM32, FMOD_SOUND_FORMAT_PCM32, 4},
                              {FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, FMOD_SOUND_FORMAT_PCMFLOAT, 4}};
    Choice chosen = choices[0];
    for (const Choice& choice : choices)
        if (caps & choice.bit)
        {
            chosen = choice;
            break;
        }
    // The kit's lengths are 32-bit: a longer recording is refused instead of wrapping.
    const uint64_t bytes = (uint64_t)lengthSec * (uint64_t)chosen.bytes * (uint64_t)frequency;
    if (bytes > 0xFFFFFFFFull)
    {
        ErrorString(Format("A recording of %d s at %d Hz would exceed 4 GiB", lengthSec, frequency));
        return nullptr;
    }
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = frequency;
    info.format = chosen.format;
    info.length = (unsigned)bytes;
    SoundHandle::Instance* instance = nullptr;
    SoundManager* sounds = GetSoundManager();
    result = sounds ? sounds->CreateFMODSound(&instance, nullptr, FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D, clip, 0, 0, &info)
                    : FMOD_ERR_UNINITIALIZED;
    if (result != FMOD_OK || !instance)
    {
        LogRecordFailure("Failed to create sound clip for recording", result);
        return nullptr;
    }
    return instance;
}

AudioClip* AudioManager::StartRecord(int deviceID, bool loop, int lengthSec, int frequency)
{
    if (!m_FMODSystem || !MicrophoneAllowed())
        return nullptr;
    if (lengthSec <= 0)
    {
        ErrorString("Length of the recording must be greater than zero (0)");
        return nullptr;
    }
    if (frequency <= 0)
    {
        ErrorString("Frequency must be greater than zero (0)");
        return nullptr;
    }
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(kClassIDAudioClip, 0, kMemAudio, kCreateObjectDefault));
    SoundHandle::Instance* instance = CreateRecordSound(deviceID, lengthSec, frequency, clip);
    if (!instance)
    {
        DestroySingleObject(clip);
        return nullptr;
    }
    const FMOD_RESULT result = m_FMODSystem->recordStart(deviceID, instance->m_FSB, loop);
    if (result != FMOD_OK)
    {
        instance->m_FSB->release();
        QORVA_DELETE(instance, kMemAudio);
        DestroySingleObject(clip);
        LogRecordFailure("Starting Microphone failed", result);
        return nullptr;
    }
    clip->Reset();
    clip->SetFMODSound(instance);
    clip->SetName("Microphone");
    return clip;
}

void AudioManager::EndRecord(int deviceID)
{
    if (m_FMODSystem)
        m_FMODSystem->recordStop(deviceID);
}

bool AudioManager::IsRecording(int deviceID) const
{
    bool recording = false;
    if (m_FMODSystem)
        m_FMODSystem->isRecording(deviceID, &recording);
    return recording;
}

unsigned AudioManager::GetRecordPosition(int deviceID) const
{
    unsigned position = 0;
    if (m_FMODSystem)
        m_FMODSystem->getRecordPosition(deviceID, &position);
    return position;
}

void AudioManager::GetDeviceCaps(int deviceID, int* minFrequency, int* maxFrequency) const
{
    if (!m_FMODSystem)
        return;
    const FMOD_RESULT result = m_FMODSystem->getRecordDriverCaps(deviceID, nullptr, minFrequency, maxFrequency);
    if (result != FMOD_OK)
        LogRecordFailure("Failed to get record driver caps", result);
}
