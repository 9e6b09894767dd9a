#pragma once
// Sound channels: SoundChannel is a handle to one playback, SoundChannelInstance. The instance
// exists before the kit has a channel for it (its sound still loading, or the kit not ready) and
// buffers every parameter set on it until a kit channel is bound; then it applies them all at once
// and afterwards forwards each setter at once.
#include "Audio/sound/SoundHandle.h"

class SoundChannelInstance;

class SoundChannel
{
public:
    SoundChannel() : m_Holder(nullptr) {}
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();
    static SoundChannel Create(const SoundHandle& sound, bool paused);
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* GetInstance() const;
    bool IsValid() const { return GetInstance() != nullptr; }
    void Release();

private:
    friend class SoundChannelInstance;
    explicit SoundChannel(SoundHandleHolder* holder);
    SoundHandleHolder* m_Holder;
};

// Dirty bits of the buffered parameters (first, second and third flag bytes).
enum
{
    kDirtyPan = 0x01,
    kDirtyPositionPCM = 0x02,
    kDirtyPositionMS = 0x04,
    kDirtyPriority = 0x08,
    kDirtyReverb = 0x10,
    kDirtyMute = 0x20,
    kDirtyLoop = 0x40,
    kDirtySummary = 0x80,
    kDirty3DPosition = 0x01,
    kDirty3DVelocity = 0x02,
    kDirtyConeOrientation = 0x04,
    kDirtyConeInside = 0x08,
    kDirtyConeOutside = 0x10,
    kDirtyConeOutsideVolume = 0x20,
    kDirtyDopplerLevel = 0x40,
    kDirtyMinDistance = 0x80,
    kDirtyMaxDistance = 0x01,
    kDirtyPanLevel = 0x02,
    kDirtySpread = 0x04,
    kDirtyCallback = 0x08,
    kDirtyChannelGroup = 0x10,
};

class SoundChannelInstance
{
public:
    struct ParameterBuffer
    {
        AudioKit::FMOD_VECTOR position;
        AudioKit::FMOD_VECTOR velocity;
        AudioKit::FMOD_VECTOR orientation;
        float insideConeAngle, outsideConeAngle, outsideVolume;
        float dopplerLevel, minDistance, maxDistance, panLevel, spread;
        AudioKit::FMOD_CHANNEL_CALLBACK callback;
        AudioKit::ChannelGroup* group;
        unsigned delayHi[AudioKit::FMOD_DELAYTYPE_MAX];
        unsigned delayLo[AudioKit::FMOD_DELAYTYPE_MAX];
        float pan;
        unsigned positionPCM;
        unsigned positionMS;
        int priority;
        AudioKit::FMOD_REVERB_CHANNELPROPERTIES reverb;
        bool mute;
        bool loop;
        uint8_t dirty[3];
        uint8_t delayDirty;  // low nibble: high word of type t; high nibble: low word
        // Sends every waiting parameter to the kit channel, in a fixed order.
        void Apply(AudioKit::Channel* channel);
    };

    SoundChannelInstance(const SoundHandle& sound, bool paused);
    ~SoundChannelInstance();

    AudioKit::FMOD_RESULT set3DAttributes(const AudioKit::FMOD_VECTOR* pos, const AudioKit::FMOD_VECTOR* vel);
    AudioKit::FMOD_RESULT set3DConeOrientation(AudioKit::FMOD_VECTOR* orientation);
    AudioKit::FMOD_RESULT get3DConeOrientation(AudioKit::FMOD_VECTOR* orientation);
    AudioKit::FMOD_RESULT set3DDopplerLevel(float dopplerlevel);
    AudioKit::FMOD_RESULT set3DMinMaxDistance(float minDist, float maxDist);
    AudioKit::FMOD_RESULT set3DPanLevel(float panlevel);
    AudioKit::FMOD_RESULT set3DSpread(float spread);
    AudioKit::FMOD_RESULT setChannelGroup(AudioKit::ChannelGroup* group);
    AudioKit::FMOD_RESULT setDelay(AudioKit::FMOD_DELAYTYPE delaytype, unsigned delayhi, unsigned delaylo);
    AudioKit::FMOD_RESULT getDelay(AudioKit::FMOD_DELAYTYPE delaytype, unsigned* delayhi, unsigned* delaylo);
    AudioKit::FMOD_RESULT setMute(bool mute);
    AudioKit::FMOD_RESULT setPan(float pan);
    AudioKit::FMOD_RESULT setPriority(int priority);
    AudioKit::FMOD_RESULT setReverbProperties(const AudioKit::FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    AudioKit::FMOD_RESULT getReverbProperties(AudioKit::FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    AudioKit::FMOD_RESULT isPlaying(bool* playing);
    AudioKit::FMOD_RESULT isVirtual(bool* isVirtual);
    AudioKit::FMOD_RESULT GetPositionPCM(unsigned* position_pcm);
    AudioKit::FMOD_RESULT GetPositionMS(unsigned* position_ms);
    AudioKit::FMOD_RESULT SetPositionPCM(unsigned position);
    AudioKit::FMOD_RESULT SetLoop(bool loop);
    void Stop();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void Update();
    void ApplyBufferedParameters();
    void SetFMODChannel(AudioKit::Channel* fmodchannel);
    static AudioKit::FMOD_RESULT FMODChannelCallback(AudioKit::Channel* fmodchannel, AudioKit::FMOD_CHANNEL_CALLBACKTYPE type, void* data1,
                                                     void* data2);

    AudioKit::Channel* GetFMODChannel() const { return m_FMODChannel; }
    const SoundHandle& GetSound() const { return m_Sound; }
    SoundHandleHolder* GetHolder() const { return m_Holder; }

    ParameterBuffer m_Buffer;
    SoundUserDataGeneric m_UserData;
    AudioKit::Channel* m_FMODChannel;
    SoundHandle m_Sound;
    // Two spare factors, the source volume and the one-shot volume scale.
    float m_VolumeFactors[4];
    float m_Pitch;
    float m_BaseFrequency;
    bool m_Paused;
    bool m_PausedSecond;
    bool m_StopRequested;
    SoundChannelOwner* m_Owner;
    bool m_OneShot;

private:
    SoundHandleHolder* m_Holder;
};
