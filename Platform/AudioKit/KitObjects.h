#pragma once
// The kit's own objects behind the interfaces of AudioKit.h. Every call takes the system's lock,
// which the mixer holds for one DSP block at a time.

#include "Platform/AudioKit/AudioKit.h"
#include "Foundation/Threads/ThreadStart.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace AudioKit
{
void* KitAlloc(size_t size, FMOD_MEMORY_TYPE type);
void* KitRealloc(void* p, size_t size, FMOD_MEMORY_TYPE type);
void KitFree(void* p, FMOD_MEMORY_TYPE type);
template<class T, class... Args> T* KitNew(Args&&... args)
{
    void* p = KitAlloc(sizeof(T), FMOD_MEMORY_NORMAL);
    return p ? new (p) T(static_cast<Args&&>(args)...) : nullptr;
}
template<class T> void KitDelete(T* p)
{
    if (p)
    {
        p->~T();
        KitFree(p, FMOD_MEMORY_NORMAL);
    }
}

class SystemImpl;
class MpegVoice;
class ChannelGroupImpl;
class ChannelImpl;
class DSPImpl;

// A float buffer of the kit's heap (DSP buffers, decoded samples).
struct KitBuffer
{
    float* data = nullptr;
    size_t count = 0;
    FMOD_MEMORY_TYPE type = FMOD_MEMORY_DSP_OUTPUTBUFFER;
    ~KitBuffer() { KitFree(data, type); }
    bool Reserve(size_t n)
    {
        if (n <= count)
            return true;
        float* p = static_cast<float*>(KitRealloc(data, n * sizeof(float), type));
        if (!p)
            return false;
        data = p;
        count = n;
        return true;
    }
};

class DSPConnectionImpl : public DSPConnection
{
public:
    DSPImpl* m_Input = nullptr;
    DSPImpl* m_Output = nullptr;
    float m_Mix = 1.0f;
    FMOD_RESULT getInput(DSP** input) override;
    FMOD_RESULT getOutput(DSP** output) override;
    FMOD_RESULT setMix(float volume) override;
    FMOD_RESULT getMix(float* volume) override;
};

enum DSPKind
{
    kDSPCustom,      // made by createDSP: runs its read callback
    kDSPGroupHead,   // a channel group's own unit
    kDSPChannel,     // a channel's source: renders the sound
    kDSPSoundCard,   // the root the output pulls
    kDSPBuiltin,     // made by createDSPByType: a pass-through
};

class DSPImpl : public DSP
{
public:
    DSPImpl(SystemImpl* system, DSPKind kind, const FMOD_DSP_DESCRIPTION* description);
    ~DSPImpl() override;

    FMOD_RESULT release() override;
    FMOD_RESULT getSystemObject(System** system) override;
    FMOD_RESULT addInput(DSP* target, DSPConnection** connection) override;
    FMOD_RESULT disconnectFrom(DSP* target) override;
    FMOD_RESULT disconnectAll(bool inputs, bool outputs) override;
    FMOD_RESULT remove() override;
    FMOD_RESULT getNumInputs(int* numinputs) override;
    FMOD_RESULT getNumOutputs(int* numoutputs) override;
    FMOD_RESULT getInput(int index, DSP** input, DSPConnection** inputconnection) override;
    FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** outputconnection) override;
    FMOD_RESULT setActive(bool active) override;
    FMOD_RESULT getActive(bool* active) override;
    FMOD_RESULT setBypass(bool bypass) override;
    FMOD_RESULT getBypass(bool* bypass) override;
    FMOD_RESULT reset() override;
    FMOD_RESULT setParameter(int index, float value) override;
    FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen) override;
    FMOD_RESULT getNumParameters(int* numparams) override;
    FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight) override;
    FMOD_RESULT setUserData(void* userdata) override;
    FMOD_RESULT getUserData(void** userdata) override;

    // Connection helpers (the lock is held).
    DSPConnectionImpl* Connect(DSPImpl* input);
    void Disconnect(DSPImpl* input);
    void DisconnectEverything();
    // Mixes the unit's output for the block at `tick` into m_Buffer (frames x channels).
    void Process(unsigned frames, int channels, uint64_t tick);

    SystemImpl* m_System;
    DSPKind m_Kind;
    FMOD_DSP_DESCRIPTION m_Description;
    FMOD_DSP_STATE m_State;
    std::vector<DSPConnectionImpl*> m_Inputs;
    std::vector<DSPConnectionImpl*> m_Outputs;
    bool m_Active = true;
    bool m_Bypass = false;
    void* m_UserData = nullptr;
    uint64_t m_LastTick = ~0ull;
    KitBuffer m_Buffer;
    KitBuffer m_Scratch;
    ChannelGroupImpl* m_Group = nullptr;  // kDSPGroupHead
    ChannelImpl* m_Channel = nullptr;     // kDSPChannel
    bool m_Released = false;
};

// The description of a built-in effect type; false for the types the kit does not make.
bool BuiltinDSPDescription(int type, FMOD_DSP_DESCRIPTION& description);

// The unit a channel or group may add to its effect chain: null for heads, channels and the sound card.
DSPImpl* ChainableDSP(DSP* dsp);
// Puts a unit (already removed from where it was) between a chain's last unit and whatever that
// unit fed, and appends it to the chain.
FMOD_RESULT AppendDSPToChain(DSPImpl* unit, DSPImpl* tail, std::vector<DSPImpl*>& chain, DSPConnection** connection);

class ChannelGroupImpl : public ChannelGroup
{
public:
    ChannelGroupImpl(SystemImpl* system, const char* name);
    ~ChannelGroupImpl() override;

    FMOD_RESULT release() override;
    FMOD_RESULT setVolume(float volume) override;
    FMOD_RESULT getVolume(float* volume) override;
    FMOD_RESULT setPitch(float pitch) override;
    FMOD_RESULT getPitch(float* pitch) override;
    FMOD_RESULT setPaused(bool paused) override;
    FMOD_RESULT getPaused(bool* paused) override;
    FMOD_RESULT setMute(bool mute) override;
    FMOD_RESULT getMute(bool* mute) override;
    FMOD_RESULT stop() override;
    FMOD_RESULT addGroup(ChannelGroup* group) override;
    FMOD_RESULT getNumGroups(int* numgroups) override;
    FMOD_RESULT getGroup(int index, ChannelGroup** group) override;
    FMOD_RESULT getParentGroup(ChannelGroup** group) override;
    FMOD_RESULT getDSPHead(DSP** dsp) override;
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection) override;
    FMOD_RESULT getName(char* name, int namelen) override;
    FMOD_RESULT getNumChannels(int* numchannels) override;
    FMOD_RESULT getChannel(int index, Channel** channel) override;
    FMOD_RESULT setMixVolume(float volume) override;
    FMOD_RESULT getMixVolume(float* volume) override;
    FMOD_RESULT getWaveData(float* wavearray, int numvalues, int channeloffset) override;
    FMOD_RESULT getSpectrum(float* spectrumarray, int numvalues, int channeloffset, FMOD_DSP_FFT_WINDOW windowtype) override;
    FMOD_RESULT setUserData(void* userdata) override;
    FMOD_RESULT getUserData(void** userdata) override;

    // Mixer thread: the block its own unit mixed joins the history (once a query asked for one).
    void RecordHistory(const float* block, unsigned frames, int channels);
    // The latest `count` samples of output channel `channel` into out, the oldest first.
    bool LatestSamples(float* out, size_t count, int channel);

    // The unit the group's output leaves from (the last of its chain).
    DSPImpl* Tail() const { return m_Chain.empty() ? m_Head : m_Chain.back(); }
    void Detach();
    // Pitch and pause of the group and every group above it.
    float EffectivePitch() const;
    bool EffectivePaused() const;
    float EffectiveVolume() const;

    SystemImpl* m_System;
    std::string m_Name;
    float m_Volume = 1.0f;
    float m_MixVolume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Paused = false;
    bool m_Mute = false;
    ChannelGroupImpl* m_Parent = nullptr;
    std::vector<ChannelGroupImpl*> m_Children;
    DSPImpl* m_Head;
    std::vector<DSPImpl*> m_Chain;
    void* m_UserData = nullptr;
    bool m_IsMaster = false;
    // Output history for the wave and spectrum queries: a ring of frames, made by the first query.
    std::vector<float> m_History;
    int m_HistoryChannels = 0;
    size_t m_HistoryWrite = 0;   // next frame written
    size_t m_HistoryFilled = 0;  // frames held
};


class SoundImpl : public Sound
{
public:
    SoundImpl(SystemImpl* system, FMOD_MODE mode);
    ~SoundImpl() override;

    FMOD_RESULT release() override;
    FMOD_RESULT getSystemObject(System** system) override;
    FMOD_RESULT lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1, unsigned int* len2) override;
    FMOD_RESULT unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2) override;
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority) override;
    FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype) override;
    FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits) override;
    FMOD_RESULT getNumSubSounds(int* numsubsounds) override;
    FMOD_RESULT getSubSound(int index, Sound** subsound) override;
    FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy) override;
    FMOD_RESULT getMode(FMOD_MODE* mode) override;
    FMOD_RESULT setMode(FMOD_MODE mode) override;
    FMOD_RESULT setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype) override;
    FMOD_RESULT getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend, FMOD_TIMEUNIT loopendtype) override;
    FMOD_RESULT addSyncPoint(unsigned int offset, FMOD_TIMEUNIT offsettype, const char* name, int* index) override;
    FMOD_RESULT getNumSyncPoints(int* numsyncpoints) override;
    FMOD_RESULT setUserData(void* userdata) override;
    FMOD_RESULT getUserData(void** userdata) override;

    unsigned ToFrames(unsigned value, FMOD_TIMEUNIT unit) const;
    unsigned FromFrames(unsigned frames, FMOD_TIMEUNIT unit) const;
    int BytesPerFrame() const { return m_Channels * m_Bits / 8; }
    // MPEG frames kept as stored, decoded by each playing channel's voice.
    bool IsCompressedMpeg() const { return m_Format == FMOD_SOUND_FORMAT_MPEG; }
    // Streams made from a PCM read callback fill their decode buffer on the mixer thread.
    bool IsUserStream() const { return (m_Mode & FMOD_CREATESTREAM) && m_ReadCallback; }
    // Reads the window of a user stream that starts at `frame` into m_StreamWindow (mixer thread):
    // one decode buffer, or what is left of a stream of known length.
    bool FillStreamWindow(uint64_t frame);
    // A looping user stream at its end (mixer thread): the reader is told to go back to frame 0 and
    // is read again from there, as a stream's frames are read in order and not kept.
    void RewindStream();
    // The frames of the window that starts at `start` (never past the stream's end).
    unsigned StreamWindowFrames(uint64_t start) const
    {
        if (m_LengthFrames == 0xFFFFFFFFu)
            return m_DecodeFrames;
        return start >= m_LengthFrames ? 0u : (unsigned)std::min<uint64_t>(m_DecodeFrames, m_LengthFrames - start);
    }

    SystemImpl* m_System;
    FMOD_MODE m_Mode;
    FMOD_SOUND_TYPE m_Type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT m_Format = FMOD_SOUND_FORMAT_NONE;
    int m_Channels = 0;
    int m_Bits = 0;
    float m_Frequency = 0.0f;
    unsigned m_LengthFrames = 0;
    uint8_t* m_Data = nullptr;  // m_LengthFrames frames in m_Format (samples)
    size_t m_DataBytes = 0;
    unsigned m_LoopStart = 0;
    unsigned m_LoopEnd = 0;  // inclusive last frame of the loop
    std::vector<unsigned> m_SyncPoints;
    void* m_UserData = nullptr;
    FMOD_SOUND_PCMREADCALLBACK m_ReadCallback = nullptr;
    FMOD_SOUND_PCMSETPOSCALLBACK m_SetPositionCallback = nullptr;
    FMOD_SOUND_NONBLOCKCALLBACK m_NonBlockCallback = nullptr;
    unsigned m_DecodeFrames = 0;
    uint8_t* m_StreamWindow = nullptr;  // user stream: the decode buffer
    uint64_t m_StreamWindowStart = ~0ull;
    std::atomic<int> m_OpenState{FMOD_OPENSTATE_READY};
    FMOD_RESULT m_OpenResult = FMOD_OK;
    bool m_Locked = false;
    int m_Playing = 0;  // channels playing it (a stream plays once)
    // A sound bank: its samples as sounds of their own, released with the bank.
    std::vector<SoundImpl*> m_SubSounds;
    SoundImpl* m_Parent = nullptr;
};

struct PendingChannelEvent
{
    ChannelImpl* channel;
    FMOD_CHANNEL_CALLBACKTYPE type;
    int index;
};

class ChannelImpl : public Channel
{
public:
    ChannelImpl(SystemImpl* system);
    ~ChannelImpl() override;

    FMOD_RESULT stop() override;
    FMOD_RESULT setPaused(bool paused) override;
    FMOD_RESULT getPaused(bool* paused) override;
    FMOD_RESULT setVolume(float volume) override;
    FMOD_RESULT getVolume(float* volume) override;
    FMOD_RESULT setFrequency(float frequency) override;
    FMOD_RESULT getFrequency(float* frequency) override;
    FMOD_RESULT setPan(float pan) override;
    FMOD_RESULT setMute(bool mute) override;
    FMOD_RESULT getMute(bool* mute) override;
    FMOD_RESULT setPriority(int priority) override;
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo) override;
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo) override;
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop) override;
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop) override;
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup) override;
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup) override;
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback) override;
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel) override;
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel) override;
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance) override;
    FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume) override;
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation) override;
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation) override;
    FMOD_RESULT set3DDopplerLevel(float level) override;
    FMOD_RESULT set3DPanLevel(float level) override;
    FMOD_RESULT set3DSpread(float angle) override;
    FMOD_RESULT isPlaying(bool* isplaying) override;
    FMOD_RESULT isVirtual(bool* isvirtual) override;
    FMOD_RESULT getAudibility(float* audibility) override;
    FMOD_RESULT getCurrentSound(Sound** sound) override;
    FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT postype) override;
    FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT postype) override;
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection) override;
    FMOD_RESULT setMode(FMOD_MODE mode) override;
    FMOD_RESULT getMode(FMOD_MODE* mode) override;
    FMOD_RESULT setUserData(void* userdata) override;
    FMOD_RESULT getUserData(void** userdata) override;

    DSPImpl* Tail() const { return m_Chain.empty() ? m_Source : m_Chain.back(); }
    void AttachTo(ChannelGroupImpl* group);
    // Mixer thread: adds the channel's next `frames` frames into out (channels interleaved).
    void Render(float* out, unsigned frames, int outChannels, uint64_t tick);
    // The level and pan the mix gives the channel (its 3D part blended in by its pan level).
    void LevelAndPan(float& volume, float& pan) const;
    // Mixer thread: a played unit's output for frames [first, last) of this block into out.
    void MixPlayedDSP(float* out, unsigned frames, int outChannels, uint64_t tick, unsigned first, unsigned last);
    // Main thread, in update: level, pan and Doppler from the 3D state.
    void Update3D();
    float Audibility() const;

    SystemImpl* m_System;
    SoundImpl* m_Sound = nullptr;
    MpegVoice* m_Voice = nullptr;  // of the system's pool, while a compressed MPEG sample plays
    std::vector<int16_t> m_CompressedScratch;
    // The speaker mix of a source of more than two channels (see MultichannelMix), made once for the
    // sound's channel count and the output's.
    std::vector<float> m_Mix;
    int m_MixChannels = 0, m_MixOutChannels = 0;
    DSPImpl* m_PlayedDSP = nullptr;
    ChannelGroupImpl* m_Group = nullptr;
    DSPImpl* m_Source;
    std::vector<DSPImpl*> m_Chain;
    FMOD_CHANNEL_CALLBACK m_Callback = nullptr;
    void* m_UserData = nullptr;
    bool m_Paused = false;
    bool m_Mute = false;
    float m_Volume = 1.0f;
    float m_Frequency = 0.0f;
    float m_Pan = 0.0f;
    int m_Priority = 128;
    FMOD_MODE m_Mode = 0;
    uint64_t m_Delay[FMOD_DELAYTYPE_MAX] = {};
    FMOD_REVERB_CHANNELPROPERTIES m_Reverb = {};
    FMOD_VECTOR m_Position = {}, m_Velocity = {}, m_ConeOrientation = {0, 0, 1};
    float m_MinDistance = 1.0f, m_MaxDistance = 10000.0f;
    float m_ConeInside = 360.0f, m_ConeOutside = 360.0f, m_ConeOutsideVolume = 1.0f;
    float m_DopplerLevel = 1.0f, m_PanLevel = 1.0f, m_Spread = 0.0f;
    // Results of Update3D for the mixer.
    float m_Level3D = 1.0f;
    float m_Pan3D = 0.0f;
    float m_Doppler = 1.0f;
    // Playback.
    double m_Cursor = 0.0;  // frame position in the sound
    bool m_Rendered = false;  // the mixer has played it at least once
    bool m_Playing = true;
    bool m_Virtual = false;
    bool m_EndQueued = false;
    bool m_Ended = false;
    float m_Audibility = 1.0f;
};

// A 3D reverb zone: a sphere whose properties reach the system's reverb unit with a weight of 1
// inside the minimum distance, falling linearly to 0 at the maximum distance from the listener.
class ReverbImpl : public Reverb
{
public:
    explicit ReverbImpl(SystemImpl* system);
    FMOD_RESULT release() override;
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance) override;
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance) override;
    FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* properties) override;
    FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* properties) override;
    FMOD_RESULT setActive(bool active) override;
    FMOD_RESULT getActive(bool* active) override;
    // The zone's weight for a listener at `listener`.
    float Weight(const FMOD_VECTOR& listener) const;
    SystemImpl* m_System;
    FMOD_VECTOR m_Position = {};
    float m_Min = 0, m_Max = 0;
    bool m_Active = true;
    FMOD_REVERB_PROPERTIES m_Properties;
};

// The reverb the zones around the listener make together: their properties averaged by weight,
// the room levels lowered by the summed weight while it is below 1; outside every zone the
// "off" properties (no room effect).
FMOD_REVERB_PROPERTIES BlendReverbZones(const std::vector<ReverbImpl*>& zones, const FMOD_VECTOR& listener);

// One output driver of the stand-in.
struct KitDriver
{
    std::string name;
    FMOD_GUID guid;
};
FMOD_GUID GuidFromName(const std::string& name);
// A driver query's answer for a driver whose index was checked: its name (cut to namelen, ended)
// and GUID, either left out when null.
FMOD_RESULT AnswerDriverInfo(const std::string& driverName, const FMOD_GUID& driverGuid, char* name, int namelen, FMOD_GUID* guid);

// Where mixed blocks go.
class KitOutput
{
public:
    virtual ~KitOutput() {}
    virtual FMOD_RESULT Start() = 0;
    virtual void Stop() = 0;
    // Non-real-time outputs mix in update.
    virtual bool MixesInUpdate() const { return false; }
    virtual void OnUpdate() {}
};
KitOutput* CreateNoSoundOutput(SystemImpl* system);
KitOutput* CreateWavWriterOutput(SystemImpl* system, const std::string& path);
KitOutput* CreateSDLOutput(SystemImpl* system, int driver);
// The SDL2 device names (output devices), SDL initialised on first use.
std::vector<std::string> ListSDLDevices();
// True once when SDL reported an added or removed output device since the last call.
bool PollSDLDeviceChanges();

struct KitRecording;
struct KitRecordDriver
{
    KitFakeRecordDriver driver;
    bool fake;
};

class SystemImpl : public System
{
public:
    SystemImpl();
    ~SystemImpl() override;

    FMOD_RESULT release() override;
    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output) override;
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output) override;
    FMOD_RESULT getNumDrivers(int* numdrivers) override;
    FMOD_RESULT getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid) override;
    FMOD_RESULT getDriverCaps(int id, unsigned int* caps, int* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode) override;
    FMOD_RESULT setDriver(int driver) override;
    FMOD_RESULT getDriver(int* driver) override;
    FMOD_RESULT setSoftwareChannels(int numsoftwarechannels) override;
    FMOD_RESULT setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels, int maxinputchannels,
                                  FMOD_DSP_RESAMPLER resamplemethod) override;
    FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels, int* maxinputchannels,
                                  FMOD_DSP_RESAMPLER* resamplemethod, int* bits) override;
    FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers) override;
    FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers) override;
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread,
                              FMOD_FILE_SEEKCALLBACK userseek, int blockalign) override;
    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE speakermode) override;
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* speakermode) override;
    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback) override;
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback) override;
    FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype) override;
    FMOD_RESULT init(int maxchannels, unsigned int flags, void* extradriverdata) override;
    FMOD_RESULT close() override;
    FMOD_RESULT update() override;
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale) override;
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward,
                                        const FMOD_VECTOR* up) override;
    FMOD_RESULT getVersion(unsigned int* version) override;
    FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo) override;
    FMOD_RESULT getChannelsPlaying(int* channels) override;
    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound) override;
    FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound) override;
    FMOD_RESULT createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp) override;
    FMOD_RESULT createDSPByType(int type, DSP** dsp) override;
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup) override;
    FMOD_RESULT createReverb(Reverb** reverb) override;
    FMOD_RESULT playSound(int channelid, Sound* sound, bool paused, Channel** channel) override;
    FMOD_RESULT playDSP(int channelid, DSP* dsp, bool paused, Channel** channel) override;
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup) override;
    FMOD_RESULT lockDSP() override;
    FMOD_RESULT unlockDSP() override;
    FMOD_RESULT setUserData(void* userdata) override;
    FMOD_RESULT getUserData(void** userdata) override;
    FMOD_RESULT getRecordNumDrivers(int* numdrivers) override;
    FMOD_RESULT getRecordDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid) override;
    FMOD_RESULT getRecordDriverCaps(int id, unsigned int* caps, int* minfrequency, int* maxfrequency) override;
    FMOD_RESULT recordStart(int id, Sound* sound, bool loop) override;
    FMOD_RESULT recordStop(int id) override;
    FMOD_RESULT getRecordPosition(int id, unsigned int* position) override;
    FMOD_RESULT isRecording(int id, bool* recording) override;

    // Recording (KitRecord.cpp): the fake microphones advance with every mixed block.
    void RefreshRecordDrivers();
    KitRecording* FindRecording(int id);
    void AdvanceFakeRecordings();
    void StopRecordingsOf(SoundImpl* sound);
    void StopAllRecordings();
    std::vector<KitRecordDriver> m_RecordDrivers;
    bool m_RecordDriversListed = false;
    std::vector<KitRecording*> m_Recordings;

    // Mixes one block of m_BlockLength frames; interleaved float output of m_OutputChannels.
    void MixBlock(float* out);
    int OutputChannelCount() const;
    // Loads a sound's data (on the loader thread for non-blocking opens).
    FMOD_RESULT LoadSound(SoundImpl* sound, const std::string& name, const FMOD_CREATESOUNDEXINFO* exinfo, const void* memory);
    // Opens a sound bank held in memory and decodes each of its samples into a subsound.
    FMOD_RESULT LoadBank(SoundImpl* sound, const uint8_t* data, size_t size, const FMOD_CREATESOUNDEXINFO* exinfo);
    void LoaderMain();
    void FinishChannel(ChannelImpl* channel, bool runCallback);
    // A decoder of the MPEG voice pool, null when all are playing.
    MpegVoice* ClaimMpegVoice();
    void ReturnMpegVoice(MpegVoice* voice);
    void RefreshDrivers();
    // The number of output (record) drivers, the list made on its first request.
    FMOD_RESULT CountDrivers(int* numdrivers, bool record);

    std::recursive_mutex m_Lock;
    bool m_Initialized = false;
    FMOD_OUTPUTTYPE m_OutputType;
    KitOutputSetting m_Setting;
    std::string m_WavPath;
    // What this system's WAV writer wrote before its last close: a restart of the system (a new
    // configuration) goes on writing the same recording while its format stays the same.
    struct WavRecording
    {
        std::string path;
        int channels = 0;
        int rate = 0;
        uint64_t frames = 0;
    } m_WavRecording;
    std::vector<KitDriver> m_Drivers;
    bool m_DriversListed = false;
    int m_Driver = 0;
    int m_SampleRate = 48000;
    FMOD_SOUND_FORMAT m_Format = FMOD_SOUND_FORMAT_PCM16;
    int m_MaxInputChannels = 8;
    FMOD_DSP_RESAMPLER m_Resampler = FMOD_DSP_RESAMPLER_LINEAR;
    unsigned m_BlockLength = 1024;
    int m_NumBuffers = 4;
    FMOD_SPEAKERMODE m_SpeakerMode = FMOD_SPEAKERMODE_STEREO;
    int m_SoftwareChannels = 64;
    int m_MaxChannels = 0;
    unsigned m_StreamBufferSize = 16384;
    FMOD_SYSTEM_CALLBACK m_Callback = nullptr;
    FMOD_3D_ROLLOFFCALLBACK m_RolloffCallback = nullptr;
    FMOD_FILE_OPENCALLBACK m_FileOpen = nullptr;
    FMOD_FILE_CLOSECALLBACK m_FileClose = nullptr;
    FMOD_FILE_READCALLBACK m_FileRead = nullptr;
    FMOD_FILE_SEEKCALLBACK m_FileSeek = nullptr;
    float m_DopplerScale = 1.0f, m_DistanceFactor = 1.0f, m_RolloffScale = 1.0f;
    FMOD_VECTOR m_ListenerPos = {}, m_ListenerVel = {}, m_ListenerForward = {0, 0, 1}, m_ListenerUp = {0, 1, 0};
    void* m_UserData = nullptr;

    std::atomic<uint64_t> m_DSPClock{0};
    ChannelGroupImpl* m_Master = nullptr;
    DSPImpl* m_SoundCard = nullptr;
    std::vector<ChannelImpl*> m_Channels;
    std::vector<SoundImpl*> m_Sounds;
    std::vector<ChannelGroupImpl*> m_Groups;
    std::vector<DSPImpl*> m_DSPs;
    std::vector<ReverbImpl*> m_Reverbs;
    // The system's reverb unit ("SFX Reverb"), made with the first 3D reverb: every channel sends to
    // it at its reverb properties' room level; its parameters follow the zones in update.
    DSPImpl* m_SFXReverb = nullptr;
    FMOD_RESULT CreateSFXReverb();
    void ConnectReverbSend(ChannelImpl* channel);
    void UpdateSFXReverb();
    std::vector<PendingChannelEvent> m_Events;  // raised by the mixer, run by update
    KitOutput* m_Output = nullptr;
    bool m_DeviceListChanged = false;
    // The play-time decoders of compressed MPEG samples (made as they are first needed).
    std::vector<MpegVoice*> m_MpegVoices;
    std::vector<MpegVoice*> m_FreeMpegVoices;

    // Non-blocking opens.
    struct LoadRequest
    {
        SoundImpl* sound;
        std::string name;
        FMOD_CREATESOUNDEXINFO exinfo;
        bool hasExinfo;
        const void* memory;
    };
    std::thread m_Loader;
    std::mutex m_LoaderLock;
    std::condition_variable m_LoaderWake;
    std::deque<LoadRequest> m_LoadQueue;
    bool m_LoaderQuit = false;
    SoundImpl* m_LoaderCurrent = nullptr;
};
}  // namespace AudioKit
