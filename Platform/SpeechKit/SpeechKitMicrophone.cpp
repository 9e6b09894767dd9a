// The microphone a session hears: the first recording driver of an audio kit system of the
// session's own, without output, recording 16-bit sound at the decoder's rate into a looping
// buffer of ten seconds (room for a decoder that falls behind on a loaded machine), read as it
// fills.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/KitSDLLibrary.h"
#include "Platform/SpeechKit/SpeechKit.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace SpeechKit
{
namespace
{
// SDL's audio started (or counted once more); the microphone's close counts it down again.
bool HoldSDLAudio()
{
    const AudioKit::KitSDLFunctions* sdl = AudioKit::KitSDL();
    return sdl != nullptr && sdl->InitSubSystem(SDL_INIT_AUDIO) == 0;
}

using namespace AudioKit;

const unsigned kBufferFrames = kSpeechSampleRate * 10;

class MicrophoneSource : public SpeechAudioSource
{
public:
    ~MicrophoneSource() override { Close(); }

    bool Open(std::string& error) override
    {
        // The recording drivers are SDL's capture devices unless the settings name others. The
        // source holds SDL's audio for as long as it records and lets it go at the end, so that SDL
        // shuts its audio down (and frees what it holds) once nothing else uses it.
        const char* record = std::getenv("QORVA_AUDIO_RECORD");
        const bool sdlDrivers = record != nullptr && *record != '\0' ? std::strcmp(record, "sdl") == 0 : GetKitOutputSetting() != kKitOutputWav;
        if (sdlDrivers)
        {
            if (!HoldSDLAudio())
                return error = "SDL's audio does not start", false;
            m_HoldsSDL = true;
        }
        if (System_Create(&m_System) != FMOD_OK || m_System == nullptr)
            return error = "the audio system cannot be made", false;
        m_System->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        if (m_System->init(1, 0, nullptr) != FMOD_OK)
            return error = "the audio system cannot start", false;
        int drivers = 0;
        if (m_System->getRecordNumDrivers(&drivers) != FMOD_OK || drivers <= 0)
            return error = "there is no recording device", false;
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.numchannels = 1;
        info.defaultfrequency = kSpeechSampleRate;
        info.format = FMOD_SOUND_FORMAT_PCM16;
        info.length = kBufferFrames * 2;
        if (m_System->createSound(nullptr, FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_2D, &info, &m_Sound) != FMOD_OK || m_Sound == nullptr)
            return error = "the recording buffer cannot be made", false;
        if (m_System->recordStart(0, m_Sound, true) != FMOD_OK)
            return error = "the recording device does not start", false;
        m_Recording = true;
        return true;
    }

    size_t Read(int16_t* samples, size_t capacity) override
    {
        if (!m_Recording)
            return 0;
        // The fake microphones record as the system advances.
        m_System->update();
        unsigned position = 0;
        if (m_System->getRecordPosition(0, &position) != FMOD_OK || position >= kBufferFrames)
            return 0;
        size_t available = (position + kBufferFrames - m_Read) % kBufferFrames;
        available = std::min(available, capacity);
        size_t done = 0;
        while (done < available)
        {
            const size_t run = std::min(available - done, static_cast<size_t>(kBufferFrames - m_Read));
            void *first = nullptr, *second = nullptr;
            unsigned firstLength = 0, secondLength = 0;
            if (m_Sound->lock(m_Read * 2, static_cast<unsigned>(run * 2), &first, &second, &firstLength, &secondLength) != FMOD_OK)
                break;
            std::memcpy(samples + done, first, std::min<size_t>(firstLength, run * 2));
            m_Sound->unlock(first, second, firstLength, secondLength);
            done += run;
            m_Read = static_cast<unsigned>((m_Read + run) % kBufferFrames);
        }
        return done;
    }

    void Close() override
    {
        if (m_System != nullptr && m_Recording)
            m_System->recordStop(0);
        m_Recording = false;
        if (m_Sound != nullptr)
            m_Sound->release();
        m_Sound = nullptr;
        if (m_System != nullptr)
            m_System->release();
        m_System = nullptr;
        if (m_HoldsSDL)
            KitSDL()->QuitSubSystem(SDL_INIT_AUDIO);
        m_HoldsSDL = false;
    }

private:
    System* m_System = nullptr;
    Sound* m_Sound = nullptr;
    bool m_Recording = false;
    bool m_HoldsSDL = false;
    unsigned m_Read = 0;  // the next frame to hand over
};
}  // namespace

SpeechAudioSource* NewMicrophoneSource() { return new MicrophoneSource(); }
}  // namespace SpeechKit
