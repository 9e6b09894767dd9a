#pragma once
// A recording decorator of the audio kit's system and channels: every call is forwarded to the
// kit and its name written to a log; a test can make a named call answer a result of its choice
// (the next n times) instead of reaching the kit.
#include "Platform/AudioKit/AudioKit.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KitRecording
{
struct Recorder
{
    std::vector<std::string> calls;
    std::map<std::string, std::vector<AudioKit::FMOD_RESULT> > injected;
    // A kit whose DSP clock starts again at 0 with every init: the kit's clock less its value at the
    // last init, in what the system reports and in the channels' DSP-clock delays.
    bool clockStartsAtInit = false;
    uint64_t clockBase = 0;
    void Inject(const std::string& call, AudioKit::FMOD_RESULT result, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            injected[call].push_back(result);
    }
    // True (with the result) when the call is to be answered without the kit.
    bool Take(const std::string& call, AudioKit::FMOD_RESULT& result)
    {
        calls.push_back(call);
        auto it = injected.find(call);
        if (it == injected.end() || it->second.empty())
            return false;
        result = it->second.front();
        it->second.erase(it->second.begin());
        return true;
    }
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call;
        return n;
    }
};
Recorder& GetRecorder();

#define RECORD(name, ...)                          \
    do                                             \
    {                                              \
        AudioKit::FMOD_RESULT injectedResult;      \
        if (GetRecorder().Take(name, injectedResult)) \
            return injectedResult;                 \
        return __VA_ARGS__;                        \
    } while (0)

class RecordingChannel : public AudioKit::Channel
{
public:
    explicit RecordingChannel(AudioKit::Channel* inner) : m_Inner(inner) {}
    AudioKit::Channel* m_Inner;
    using FR = AudioKit::FMOD_RESULT;
    FR stop() override { RECORD("Channel::stop", m_Inner->stop()); }
    FR setPaused(bool p) override { RECORD("Channel::setPaused", m_Inner->setPaused(p)); }
    FR getPaused(bool* p) override { RECORD("Channel::getPaused", m_Inner->getPaused(p)); }
    FR setVolume(float v) override { RECORD("Channel::setVolume", m_Inner->setVolume(v)); }
    FR getVolume(float* v) override { RECORD("Channel::getVolume", m_Inner->getVolume(v)); }
    FR setFrequency(float f) override { RECORD("Channel::setFrequency", m_Inner->setFrequency(f)); }
    FR getFrequency(float* f) override { RECORD("Channel::getFrequency", m_Inner->getFrequency(f)); }
    FR setPan(float p) override { RECORD("Channel::setPan", m_Inner->setPan(p)); }
    FR setMute(bool m) override { RECORD("Channel::setMute", m_Inner->setMute(m)); }
    FR getMute(bool* m) override { RECORD("Channel::getMute", m_Inner->getMute(m)); }
    FR setPriority(int p) override { RECORD("Channel::setPriority", m_Inner->setPriority(p)); }
    FR setDelay(AudioKit::FMOD_DELAYTYPE t, unsigned h, unsigned l) override;
    FR getDelay(AudioKit::FMOD_DELAYTYPE t, unsigned* h, unsigned* l) override;
    FR setReverbProperties(const AudioKit::FMOD_REVERB_CHANNELPROPERTIES* p) override { RECORD("Channel::setReverbProperties", m_Inner->setReverbProperties(p)); }
    FR getReverbProperties(AudioKit::FMOD_REVERB_CHANNELPROPERTIES* p) override { RECORD("Channel::getReverbProperties", m_Inner->getReverbProperties(p)); }
    FR setChannelGroup(AudioKit::ChannelGroup* g) override { RECORD("Channel::setChannelGroup", m_Inner->setChannelGroup(g)); }
    FR getChannelGroup(AudioKit::ChannelGroup** g) override { RECORD("Channel::getChannelGroup", m_Inner->getChannelGroup(g)); }
    FR setCallback(AudioKit::FMOD_CHANNEL_CALLBACK c) override;
    FR set3DAttributes(const AudioKit::FMOD_VECTOR* p, const AudioKit::FMOD_VECTOR* v) override { RECORD("Channel::set3DAttributes", m_Inner->set3DAttributes(p, v)); }
    FR get3DAttributes(AudioKit::FMOD_VECTOR* p, AudioKit::FMOD_VECTOR* v) override { RECORD("Channel::get3DAttributes", m_Inner->get3DAttributes(p, v)); }
    FR set3DMinMaxDistance(float a, float b) override { RECORD("Channel::set3DMinMaxDistance", m_Inner->set3DMinMaxDistance(a, b)); }
    FR set3DConeSettings(float a, float b, float c) override { RECORD("Channel::set3DConeSettings", m_Inner->set3DConeSettings(a, b, c)); }
    FR set3DConeOrientation(AudioKit::FMOD_VECTOR* o) override { RECORD("Channel::set3DConeOrientation", m_Inner->set3DConeOrientation(o)); }
    FR get3DConeOrientation(AudioKit::FMOD_VECTOR* o) override { RECORD("Channel::get3DConeOrientation", m_Inner->get3DConeOrientation(o)); }
    FR set3DDopplerLevel(float l) override { RECORD("Channel::set3DDopplerLevel", m_Inner->set3DDopplerLevel(l)); }
    FR set3DPanLevel(float l) override { RECORD("Channel::set3DPanLevel", m_Inner->set3DPanLevel(l)); }
    FR set3DSpread(float a) override { RECORD("Channel::set3DSpread", m_Inner->set3DSpread(a)); }
    FR isPlaying(bool* p) override { RECORD("Channel::isPlaying", m_Inner->isPlaying(p)); }
    FR isVirtual(bool* v) override { RECORD("Channel::isVirtual", m_Inner->isVirtual(v)); }
    FR getAudibility(float* a) override { RECORD("Channel::getAudibility", m_Inner->getAudibility(a)); }
    FR getCurrentSound(AudioKit::Sound** s) override { RECORD("Channel::getCurrentSound", m_Inner->getCurrentSound(s)); }
    FR setPosition(unsigned p, AudioKit::FMOD_TIMEUNIT u) override { RECORD("Channel::setPosition", m_Inner->setPosition(p, u)); }
    FR getPosition(unsigned* p, AudioKit::FMOD_TIMEUNIT u) override { RECORD("Channel::getPosition", m_Inner->getPosition(p, u)); }
    FR addDSP(AudioKit::DSP* d, AudioKit::DSPConnection** c) override { RECORD("Channel::addDSP", m_Inner->addDSP(d, c)); }
    FR setMode(AudioKit::FMOD_MODE m) override { RECORD("Channel::setMode", m_Inner->setMode(m)); }
    FR getMode(AudioKit::FMOD_MODE* m) override { RECORD("Channel::getMode", m_Inner->getMode(m)); }
    FR setUserData(void* u) override { RECORD("Channel::setUserData", m_Inner->setUserData(u)); }
    FR getUserData(void** u) override { RECORD("Channel::getUserData", m_Inner->getUserData(u)); }
};

class RecordingSystem : public AudioKit::System
{
public:
    explicit RecordingSystem(AudioKit::System* inner) : m_Inner(inner) {}
    ~RecordingSystem() override;
    AudioKit::System* m_Inner;
    std::vector<std::unique_ptr<RecordingChannel> > m_Channels;
    // Arguments of the calls the start-up tests look at.
    std::vector<int> speakerModes, sampleRates, softwareChannels, initChannels, outputs;
    using FR = AudioKit::FMOD_RESULT;
    FR release() override;
    FR setOutput(AudioKit::FMOD_OUTPUTTYPE o) override { outputs.push_back(o); RECORD("System::setOutput", m_Inner->setOutput(o)); }
    FR getOutput(AudioKit::FMOD_OUTPUTTYPE* o) override { RECORD("System::getOutput", m_Inner->getOutput(o)); }
    FR getNumDrivers(int* n) override { RECORD("System::getNumDrivers", m_Inner->getNumDrivers(n)); }
    FR getDriverInfo(int id, char* name, int len, AudioKit::FMOD_GUID* g) override { RECORD("System::getDriverInfo", m_Inner->getDriverInfo(id, name, len, g)); }
    FR getDriverCaps(int id, unsigned* c, int* r, AudioKit::FMOD_SPEAKERMODE* m) override;
    FR setDriver(int d) override { RECORD("System::setDriver", m_Inner->setDriver(d)); }
    FR getDriver(int* d) override { RECORD("System::getDriver", m_Inner->getDriver(d)); }
    FR setSoftwareChannels(int n) override { softwareChannels.push_back(n); RECORD("System::setSoftwareChannels", m_Inner->setSoftwareChannels(n)); }
    FR setSoftwareFormat(int rate, AudioKit::FMOD_SOUND_FORMAT f, int o, int i, AudioKit::FMOD_DSP_RESAMPLER r) override
    {
        sampleRates.push_back(rate);
        RECORD("System::setSoftwareFormat", m_Inner->setSoftwareFormat(rate, f, o, i, r));
    }
    FR getSoftwareFormat(int* rate, AudioKit::FMOD_SOUND_FORMAT* f, int* o, int* i, AudioKit::FMOD_DSP_RESAMPLER* r, int* b) override
    {
        RECORD("System::getSoftwareFormat", m_Inner->getSoftwareFormat(rate, f, o, i, r, b));
    }
    FR setDSPBufferSize(unsigned l, int n) override { RECORD("System::setDSPBufferSize", m_Inner->setDSPBufferSize(l, n)); }
    FR getDSPBufferSize(unsigned* l, int* n) override { RECORD("System::getDSPBufferSize", m_Inner->getDSPBufferSize(l, n)); }
    FR setFileSystem(AudioKit::FMOD_FILE_OPENCALLBACK a, AudioKit::FMOD_FILE_CLOSECALLBACK b, AudioKit::FMOD_FILE_READCALLBACK c,
                     AudioKit::FMOD_FILE_SEEKCALLBACK d, int e) override
    {
        RECORD("System::setFileSystem", m_Inner->setFileSystem(a, b, c, d, e));
    }
    FR setSpeakerMode(AudioKit::FMOD_SPEAKERMODE m) override { speakerModes.push_back(m); RECORD("System::setSpeakerMode", m_Inner->setSpeakerMode(m)); }
    FR getSpeakerMode(AudioKit::FMOD_SPEAKERMODE* m) override { RECORD("System::getSpeakerMode", m_Inner->getSpeakerMode(m)); }
    FR setCallback(AudioKit::FMOD_SYSTEM_CALLBACK c) override { RECORD("System::setCallback", m_Inner->setCallback(c)); }
    FR set3DRolloffCallback(AudioKit::FMOD_3D_ROLLOFFCALLBACK c) override { RECORD("System::set3DRolloffCallback", m_Inner->set3DRolloffCallback(c)); }
    FR setStreamBufferSize(unsigned s, AudioKit::FMOD_TIMEUNIT u) override { RECORD("System::setStreamBufferSize", m_Inner->setStreamBufferSize(s, u)); }
    FR init(int n, unsigned f, void* e) override;
    FR close() override { RECORD("System::close", m_Inner->close()); }
    FR update() override { RECORD("System::update", m_Inner->update()); }
    FR set3DSettings(float a, float b, float c) override { RECORD("System::set3DSettings", m_Inner->set3DSettings(a, b, c)); }
    FR set3DListenerAttributes(int l, const AudioKit::FMOD_VECTOR* p, const AudioKit::FMOD_VECTOR* v, const AudioKit::FMOD_VECTOR* f,
                               const AudioKit::FMOD_VECTOR* u) override
    {
        RECORD("System::set3DListenerAttributes", m_Inner->set3DListenerAttributes(l, p, v, f, u));
    }
    FR getVersion(unsigned* v) override { RECORD("System::getVersion", m_Inner->getVersion(v)); }
    FR getDSPClock(unsigned* h, unsigned* l) override;
    FR getChannelsPlaying(int* c) override { RECORD("System::getChannelsPlaying", m_Inner->getChannelsPlaying(c)); }
    FR createSound(const char* n, AudioKit::FMOD_MODE m, AudioKit::FMOD_CREATESOUNDEXINFO* e, AudioKit::Sound** s) override
    {
        RECORD("System::createSound", m_Inner->createSound(n, m, e, s));
    }
    FR createStream(const char* n, AudioKit::FMOD_MODE m, AudioKit::FMOD_CREATESOUNDEXINFO* e, AudioKit::Sound** s) override
    {
        RECORD("System::createStream", m_Inner->createStream(n, m, e, s));
    }
    FR createDSP(AudioKit::FMOD_DSP_DESCRIPTION* d, AudioKit::DSP** u) override { RECORD("System::createDSP", m_Inner->createDSP(d, u)); }
    FR createDSPByType(int t, AudioKit::DSP** u) override { RECORD("System::createDSPByType", m_Inner->createDSPByType(t, u)); }
    FR createChannelGroup(const char* n, AudioKit::ChannelGroup** g) override { RECORD("System::createChannelGroup", m_Inner->createChannelGroup(n, g)); }
    FR createReverb(AudioKit::Reverb** r) override { RECORD("System::createReverb", m_Inner->createReverb(r)); }
    FR playSound(int id, AudioKit::Sound* s, bool p, AudioKit::Channel** c) override;
    FR playDSP(int id, AudioKit::DSP* d, bool p, AudioKit::Channel** c) override { RECORD("System::playDSP", m_Inner->playDSP(id, d, p, c)); }
    FR getMasterChannelGroup(AudioKit::ChannelGroup** g) override { RECORD("System::getMasterChannelGroup", m_Inner->getMasterChannelGroup(g)); }
    FR lockDSP() override { RECORD("System::lockDSP", m_Inner->lockDSP()); }
    FR unlockDSP() override { RECORD("System::unlockDSP", m_Inner->unlockDSP()); }
    FR setUserData(void* u) override { RECORD("System::setUserData", m_Inner->setUserData(u)); }
    FR getUserData(void** u) override { RECORD("System::getUserData", m_Inner->getUserData(u)); }
    FR getRecordNumDrivers(int* n) override { RECORD("System::getRecordNumDrivers", m_Inner->getRecordNumDrivers(n)); }
    FR getRecordDriverInfo(int id, char* name, int len, AudioKit::FMOD_GUID* g) override
    {
        RECORD("System::getRecordDriverInfo", m_Inner->getRecordDriverInfo(id, name, len, g));
    }
    FR getRecordDriverCaps(int id, unsigned* c, int* lo, int* hi) override
    {
        RECORD("System::getRecordDriverCaps", m_Inner->getRecordDriverCaps(id, c, lo, hi));
    }
    FR recordStart(int id, AudioKit::Sound* s, bool loop) override { RECORD("System::recordStart", m_Inner->recordStart(id, s, loop)); }
    FR recordStop(int id) override { RECORD("System::recordStop", m_Inner->recordStop(id)); }
    FR getRecordPosition(int id, unsigned* p) override { RECORD("System::getRecordPosition", m_Inner->getRecordPosition(id, p)); }
    FR isRecording(int id, bool* r) override { RECORD("System::isRecording", m_Inner->isRecording(id, r)); }

    // The driver speaker mode getDriverCaps reports, when a test sets one.
    int driverSpeakerMode = -1;
};

// The factory the audio manager uses in these tests; the last system made.
AudioKit::FMOD_RESULT CreateRecordingSystem(AudioKit::System** system);
RecordingSystem* LastRecordingSystem();
}  // namespace KitRecording
