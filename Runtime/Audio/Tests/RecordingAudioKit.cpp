/*
 * Wraps the real audio system and its channels so that calls pass a shared recorder, which can
 * also answer with an injected result in place of the real call. CreateRecordingSystem makes the
 * real system and its wrapper, and playSound hands out wrapped channels. With clockStartsAtInit
 * set, clock values are shifted by the base that init captured: subtracted when read, added back
 * when set.
 */
#include "Audio/Tests/RecordingAudioKit.h"

namespace KitRecording
{
namespace
{
// The newest wrapper, not owned here; its destructor resets this.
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

namespace
{
// Just these types carry a 64-bit clock in their two words; other delays pass unshifted.
bool IsClockDelay(AudioKit::FMOD_DELAYTYPE t)
{
    return t == AudioKit::FMOD_DELAYTYPE_DSPCLOCK_START || t == AudioKit::FMOD_DELAYTYPE_DSPCLOCK_END || t == AudioKit::FMOD_DELAYTYPE_DSPCLOCK_PAUSE;
}
}  // namespace

AudioKit::FMOD_RESULT RecordingChannel::setDelay(AudioKit::FMOD_DELAYTYPE t, unsigned h, unsigned l)
{
    const Recorder& recorder = GetRecorder();
    uint64_t clock = (uint64_t)h << 32 | l;
    // With a base of 1000, a start at 500 becomes 1500 on the real clock; zero is passed on as
    // zero.
    if (recorder.clockStartsAtInit && IsClockDelay(t) && clock != 0)
        clock += recorder.clockBase;
    RECORD("Channel::setDelay", m_Inner->setDelay(t, (unsigned)(clock >> 32), (unsigned)clock));
}

AudioKit::FMOD_RESULT RecordingChannel::getDelay(AudioKit::FMOD_DELAYTYPE t, unsigned* h, unsigned* l)
{
    AudioKit::FMOD_RESULT injectedResult;
    if (GetRecorder().Take("Channel::getDelay", injectedResult))
        return injectedResult;
    const AudioKit::FMOD_RESULT result = m_Inner->getDelay(t, h, l);
    const Recorder& recorder = GetRecorder();
    if (result == AudioKit::FMOD_OK && h && l && recorder.clockStartsAtInit && IsClockDelay(t))
    {
        uint64_t clock = (uint64_t)*h << 32 | *l;
        // A clock at or below the base reads as 0 instead of wrapping round, so a delay set to
        // zero also comes back as zero.
        clock = clock > recorder.clockBase ? clock - recorder.clockBase : 0;
        *h = (unsigned)(clock >> 32);
        *l = (unsigned)clock;
    }
    return result;
}

AudioKit::FMOD_RESULT RecordingSystem::init(int n, unsigned f, void* e)
{
    // Noted before an injected failure can return, so failed attempts are listed too.
    initChannels.push_back(n);
    AudioKit::FMOD_RESULT injectedResult;
    if (GetRecorder().Take("System::init", injectedResult))
        return injectedResult;
    const AudioKit::FMOD_RESULT result = m_Inner->init(n, f, e);
    unsigned hi = 0, lo = 0;
    // Asks the inner system directly, past injection and shifting; if that fails, the earlier base
    // stays.
    if (result == AudioKit::FMOD_OK && m_Inner->getDSPClock(&hi, &lo) == AudioKit::FMOD_OK)
        GetRecorder().clockBase = (uint64_t)hi << 32 | lo;
    return result;
}

// Shifts as getDelay does, so a time read here can be given to setDelay.
AudioKit::FMOD_RESULT RecordingSystem::getDSPClock(unsigned* h, unsigned* l)
{
    AudioKit::FMOD_RESULT injectedResult;
    if (GetRecorder().Take("System::getDSPClock", injectedResult))
        return injectedResult;
    const AudioKit::FMOD_RESULT result = m_Inner->getDSPClock(h, l);
    const Recorder& recorder = GetRecorder();
    if (result == AudioKit::FMOD_OK && h && l && recorder.clockStartsAtInit)
    {
        uint64_t clock = (uint64_t)*h << 32 | *l;
        clock = clock > recorder.clockBase ? clock - recorder.clockBase : 0;
        *h = (unsigned)(clock >> 32);
        *l = (unsigned)clock;
    }
    return result;
}

RecordingSystem::~RecordingSystem()
{
    // A newer wrapper may have taken the place, and must then stay.
    if (gLast == this)
        gLast = nullptr;
}

AudioKit::FMOD_RESULT RecordingSystem::release()
{
    const AudioKit::FMOD_RESULT result = m_Inner->release();
    // The wrapper must come from new and is gone after this call, its channel wrappers with it,
    // even if the inner release failed.
    delete this;
    return result;
}

AudioKit::FMOD_RESULT RecordingSystem::getDriverCaps(int id, unsigned* c, int* r, AudioKit::FMOD_SPEAKERMODE* m)
{
    AudioKit::FMOD_RESULT injectedResult;
    if (GetRecorder().Take("System::getDriverCaps", injectedResult))
        return injectedResult;
    const AudioKit::FMOD_RESULT result = m_Inner->getDriverCaps(id, c, r, m);
    // A negative setting keeps the driver's own answer.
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
        // The system owns the wrappers until it is destroyed, and each has its own allocation, so
        // handed-out pointers survive the list's growth.
        m_Channels.push_back(std::make_unique<RecordingChannel>(inner));
        *c = m_Channels.back().get();
    }
    return result;
}

// On failure neither the output nor the newest wrapper changes; on success the caller ends the
// wrapper through release.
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
