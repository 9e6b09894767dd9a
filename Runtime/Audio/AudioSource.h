#pragma once
// AudioSource (class id 82): plays one AudioClip on a main channel plus any number of one-shots,
// through two channel groups of its own ("ASrcDryGroup" under "ASrcWetGroup") into one of the
// audio manager's four groups. Starts go through the audio manager, which turns them into DSP-clock
// start times at its next update; every frame the source gives its channels their 3D attributes
// and evaluates its distance curves (spatial blend, spread, reverb mix) against the first listener.
#include "Audio/AudioClip.h"
#include "Audio/AudioListener.h"
#include "Math/AnimationCurve.h"
#include "Math/Vector3.h"
#include "Serialization/TransferPPtr.h"

#include <cstdint>
#include <vector>

class AudioMixer;
class AudioMixerGroup;
struct SpatializerData;

enum AudioSourceCurveType
{
    kRolloffCustomCurve = 0,
    kSpatialBlendCurve = 1,
    kReverbZoneMixCurve = 2,
    kSpreadCurve = 3,
};

enum AudioRolloffMode
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

class AudioSource : public AudioBehaviour, public SoundChannelOwner
{
    DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour)
public:
    AudioSource(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioSource() override;
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void Update() override;
    void FixedUpdate() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Playback.
    void Play(double delay = 0.0);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    // Stop for a source going away: its object's other components may be gone already, so their
    // filters are not looked at (each filter lets go of its own unit).
    void StopForTeardown();
    bool IsPlaying() const;
    void Pause();
    void UnPause();
    void UpdatePauseState();
    bool IsVirtual() const;
    void SetScheduledStartTime(double time);
    void SetScheduledEndTime(double time);
    float GetTime() const;
    void SetTime(float seconds);
    unsigned GetTimeSamples() const;
    void SetTimeSamples(int samples);

    // Routing and 3D.
    void SetupGroups();
    void UpdateOutputRouting();
    void ApplyFilters();
    // A main channel (playing, paused or waiting for its start) or one-shots.
    bool HasPlayback() const { return m_Channel.IsValid() || !m_OneShots.empty(); }
    // The units of the game object's filters in component order (script filters made on demand
    // when `create` is set).
    std::vector<AudioKit::DSP*> GetFilterDSPs(bool create) const;
    void UpdateDSPActiveState(bool force);
    void AssignProps();
    void UpdateAll3D();
    void UpdateChannel3D(SoundChannel channel, const Vector3f& velocity);
    float GetAttenuation() const;
    float EvaluateRolloff(float distance) const;
    // The latest output of the source's dry group (its samples, or its spectrum through a window);
    // without the group, `count` zeros. The kit's own limits apply; a failure is only reported.
    void GetOutputData(float* samples, int count, int channel);
    void GetSpectrumData(float* samples, int count, int channel, int windowType);
    void Cleanup();

    // Parameters.
    void SetVolume(float volume);
    float GetVolume() const { return m_Volume; }
    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    void SetPriority(int priority);
    void SetMute(bool mute);
    void SetLoop(bool loop);
    void SetDopplerLevel(float level);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetStereoPan(float pan);
    float GetStereoPan() const { return m_Pan2D; }
    void SetSpatialBlend(float blend);
    float GetSpatialBlend() const;
    void SetReverbZoneMix(float mix);
    float GetReverbZoneMix() const;
    void SetSpread(float degrees);
    float GetSpread() const;
    void SetBypassEffects(bool bypass);
    void SetBypassListenerEffects(bool bypass);
    void SetBypassReverbZones(bool bypass);
    void SetIgnoreListenerVolume(bool ignore);
    void SetIgnoreListenerPause(bool ignore);
    void SetOutputAudioMixerGroup(PPtr<Object> group);
    void SetSpatialize(bool spatialize);
    // A parameter of the source's spatializer unit; false without one or when the kit refuses.
    bool SetSpatializerFloat(int index, float value);
    bool GetSpatializerFloat(int index, float* value) const;
    AudioKit::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    const SpatializerData* GetSpatializerData() const { return m_SpatializerData; }
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const { return m_AudioClip; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }
    void SetCustomCurve(int type, const AnimationCurve& curve);
    const AnimationCurve& GetCustomCurve(int type) const;

    // SoundChannelOwner.
    void UpdateDSPActiveState() override { UpdateDSPActiveState(false); }
    void RemoveChannel(SoundChannelInstance* channel) override;

    // State the manager and the tests read.
    double m_ScheduledStart = 0.0;
    bool m_HasScheduledStartDelay = false;
    bool m_HasScheduledEndDelay = false;
    bool m_Paused = true;
    uint64_t m_PausedAtDSPClock = 0;
    unsigned m_SamplePosition = 0;
    Vector3f m_LastPosition;
    bool m_LoadedOldVersion = false;
    const SoundChannel& GetMainChannel() const { return m_Channel; }
    size_t GetOneShotCount() const { return m_OneShots.size(); }
    AudioKit::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    // The mixer group the source plays into and its mixer, when they resolve.
    AudioMixerGroup* GetOutputMixerGroup() const;
    AudioMixer* GetOutputMixer() const;
    AudioKit::ChannelGroup* GetWetGroup() const { return m_WetGroup; }

    // Serialized fields.
    PPtr<Object> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    int m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    int m_RolloffMode = 0;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    AnimationCurve m_Curves[4];
    bool m_IgnoreListenerVolume = false;
    bool m_IgnoreListenerPause = false;
    int m_VelocityUpdateMode = 0;

    // Rolloff of version-1 data: a curve over distance from the rolloff factor and volume limits.
    void ConvertLegacyRolloff(float rolloffFactor, float minVolume, float maxVolume);

private:
    bool IsActiveAndEnabled() const;
    Vector3f CurrentPosition() const;
    float ReadCurve(int type, float distance) const;
    float ListenerDistance() const;
    void ResolveUpdateMode();
    Vector3f PassVelocity(const Vector3f& position) const;
    template<class F> void ForAllChannels(F f);
    void SetupSpatializer();
    void ReleaseSpatializer();
    void UpdateSpatializerMatrices();

    SoundChannel m_Channel;
    std::vector<SoundChannel> m_OneShots;
    AudioKit::ChannelGroup* m_DryGroup = nullptr;
    AudioKit::ChannelGroup* m_WetGroup = nullptr;
    AudioKit::DSP* m_PlayingDSP = nullptr;
    // The spatializer plug-in's unit on the dry group and the record it reads (owned by the unit).
    AudioKit::DSP* m_SpatializerDSP = nullptr;
    SpatializerData* m_SpatializerData = nullptr;
    bool m_SpatializerWarned = false;
};

// Every live source (the audio manager cleans them all up when the sound system closes).
const std::vector<AudioSource*>& AllAudioSources();
void RegisterAudioSourceClasses();

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    if (transfer.IsOldVersion(1))
    {
        // The first layout: a clip, the volume limits and a rolloff factor.
        float minVolume = 0.0f, maxVolume = 0.0f, rolloffFactor = 0.0f;
        transfer.Transfer(m_AudioClip, "m_audioClip");
        transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
        transfer.Align();
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(m_Pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(m_Loop, "Loop");
        ConvertLegacyRolloff(rolloffFactor, minVolume, maxVolume);
        m_RolloffMode = kRolloffCustom;
        m_LoadedOldVersion = true;
        return;
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", 0x800);
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_Curves[kRolloffCustomCurve], "rolloffCustomCurve");
    transfer.Transfer(m_Curves[kSpatialBlendCurve], "panLevelCustomCurve");
    transfer.Transfer(m_Curves[kSpreadCurve], "spreadCustomCurve");
    transfer.Transfer(m_Curves[kReverbZoneMixCurve], "reverbZoneMixCustomCurve");
    if (transfer.IsOldVersion(2))
    {
        // Version 2 kept its curves in distance units; they now run over distance / MaxDistance.
        // A curve that cannot be scaled (no positive MaxDistance) stays as it is.
        if (m_MaxDistance > 0.0f)
            for (int type : {kRolloffCustomCurve, kSpatialBlendCurve, kSpreadCurve})
                m_Curves[type].ScaleTime(1.0f / m_MaxDistance);
    }
    if (!transfer.IsCurrentVersion())
        m_LoadedOldVersion = true;
}
