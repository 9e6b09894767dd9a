#pragma once
// AudioManager: the audio module's global manager (class id 11, manager slot 3). It owns the audio
// kit's system object for the whole process, starts it from the project's audio settings with the
// fallbacks below, builds the fixed channel-group graph every sound plays into, drives the kit
// once per frame, follows pause and output-device changes, and restarts the audio system on
// request. Every entry point tests that a system exists; with "m_DisableAudio" none ever does.

#include "Audio/PluginEffects.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Platform/AudioKit/AudioKit.h"

#include "Audio/sound/SoundHandle.h"
#include "Foundation/Strings/QorvaString.h"

#include <cstdint>
#include <map>
#include <vector>

class SoundManager;
class AudioClip;
class AudioSource;
class AudioListener;
class AudioReverbZone;
class AudioMixer;
class GameObject;

// The configuration a script reads and writes (AudioSettings): five 32-bit integers.
struct AudioConfiguration
{
    int32_t speakerMode;
    int32_t dspBufferSize;
    int32_t sampleRate;
    int32_t numRealVoices;
    int32_t numVirtualVoices;
};

// How the manager makes its kit system: the kit's own by default; tests install a recording decorator.
typedef AudioKit::FMOD_RESULT (*AudioKitSystemFactory)(AudioKit::System** system);
void SetAudioKitSystemFactory(AudioKitSystemFactory factory);

class AudioManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager)
public:
    AudioManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioManager() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SetName(const char*) override {}
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Life cycle.
    bool InitFMOD();
    void CloseFMOD();
    void ReinitializeFMOD();
    // Per frame and per fixed step (through IAudio).
    void Update();
    void FixedUpdate();
    void RaiseConfigurationChanged();

    // Configuration and state.
    AudioKit::System* GetFMODSystem() const { return m_FMODSystem; }
    AudioKit::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    AudioKit::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVol; }
    AudioKit::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVol; }
    AudioKit::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVol; }
    AudioKit::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVol; }
    AudioKit::DSP* GetMasterDSP() const { return m_MasterDSP; }
    int GetSpeakerMode() const { return m_SpeakerMode; }
    int GetSpeakerModeCaps() const { return m_DriverSpeakerMode; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    AudioConfiguration GetConfiguration() const;
    bool ResetConfiguration(const AudioConfiguration& configuration);
    void SetVolume(float volume);
    float GetVolume() const { return m_CurrentVolume; }
    void SetPause(bool pause);
    void SetPauseByPlayer(bool pause);
    bool GetPause() const { return m_IsPaused; }
    bool IsPaused(bool ignoreListenerPause) const { return m_IsPausedByPlayer || (!ignoreListenerPause && m_IsPaused); }
    // The DSP clock: the kit's clock, continued across restarts (a kit whose clock starts again at
    // its init is carried on from where it stood), so that every clock value taken before a restart
    // keeps its meaning after it.
    uint64_t GetDSPClock() const;
    // A value of that clock as the kit's own, for its channels' DSP-clock delays (0 for a time before
    // the kit's clock started again).
    uint64_t ToKitDSPClock(uint64_t clock) const { return clock > m_KitDSPClockOffset ? clock - m_KitDSPClockOffset : 0; }
    double GetDSPTime() const;
    void UpdateListener(const AudioKit::FMOD_VECTOR& position, const AudioKit::FMOD_VECTOR& velocity, const AudioKit::FMOD_VECTOR& up,
                        const AudioKit::FMOD_VECTOR& forward);
    int GetNumOutputDrivers() const;
    bool SetActiveOutputDevice(const void* guid);
    void SetPreferredRecordDevice(const void* guid);
    bool HasSpatializer() const { return !m_SpatializerPlugin.empty(); }
    PluginEffectEntry* GetSpatializerDefinition() const;
    std::vector<PluginEffectEntry*>& GetPluginEffectDefinitions();
    SoundManager* GetSoundManager() const { return m_SoundManager; }

    // Components: active sources, sources with a pending start, listeners (newest first).
    void AddSource(AudioSource* source);
    void RemoveSource(AudioSource* source);
    void ScheduleSource(AudioSource* source, double time);
    void UnScheduleSource(AudioSource* source);
    bool IsScheduled(const AudioSource* source) const;
    bool IsActiveSource(const AudioSource* source) const;
    void AddAudioListener(AudioListener* listener);
    void RemoveAudioListener(AudioListener* listener);
    AudioListener* GetAudioListener() const { return m_Listeners.empty() ? nullptr : m_Listeners.front(); }
    // Moves the system's reverb unit under the master group's first input (a zone's reverb makes it).
    void RerouteSFXReverb();
    void AddReverbZone(AudioReverbZone* zone);
    void RemoveReverbZone(AudioReverbZone* zone);
    const std::vector<AudioReverbZone*>& GetReverbZones() const { return m_ReverbZones; }
    // Mixers in use: updated every frame. A changed (unloaded) mixer unloads every mixer routed into
    // it; sources of a mixer (all sources for null) are routed again.
    void AddMixer(AudioMixer* mixer);
    void RemoveMixer(AudioMixer* mixer);
    const std::vector<AudioMixer*>& GetMixers() const { return m_Mixers; }
    void OnMixerChanged(AudioMixer* mixer);
    void RerouteSourcesOfMixer(AudioMixer* mixer);
    // 1 (fixed step) when the game object or an ancestor has a Rigidbody, else 2 (every frame).
    static int GetAutomaticUpdateMode(GameObject* gameObject);
    void ProcessScheduledSources();
    uint64_t GetPausedDSPClockTotal() const { return m_PausedDSPClockTotal; }
    int GetOutputSampleRate() const;
    const QorvaStr& GetLastErrorString() const { return m_LastErrorString; }

    // Microphones (the kit's recording drivers; AudioManagerRecording.cpp). Each needs a system and,
    // to list or start, the user's microphone authorization.
    std::vector<QorvaStr> GetRecordDevices();
    // The driver of a listed name; any other name: the preferred recording device, else 0; -1
    // when there is no recording driver at all.
    int GetMicrophoneDeviceIDFromName(const QorvaStr& name);
    // A new clip ("Microphone") the driver records into, or null (after the error) on failure.
    AudioClip* StartRecord(int deviceID, bool loop, int lengthSec, int frequency);
    void EndRecord(int deviceID);
    bool IsRecording(int deviceID) const;
    unsigned GetRecordPosition(int deviceID) const;
    void GetDeviceCaps(int deviceID, int* minFrequency, int* maxFrequency) const;
    SoundHandle::Instance* CreateRecordSound(int deviceID, int lengthSec, int frequency, AudioClip* clip);
    int GetLastFMODErrorResult() const { return m_LastFMODErrorResult; }

    // The project settings (serialized).
    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int m_SpeakerMode;
    int m_SampleRate;
    int m_DSPBufferSize;
    int m_VirtualVoiceCount;
    int m_RealVoiceCount;
    QorvaStr m_SpatializerPlugin;
    bool m_DisableAudio;
    bool m_VirtualizeEffects;

    // Flags the kit's device callback sets (read by the next update).
    bool m_ConfigurationChangePending;
    bool m_DeviceWasChanged;
    bool m_ResetRequested;
    uint8_t m_ActiveOutputDeviceGUID[16];
    uint8_t m_PreferredRecordDeviceGUID[16];

private:
    bool CheckFMODResult(AudioKit::FMOD_RESULT result, const char* message);
    bool InitOutput();
    void UpdatePauseState();
    void UpdateMixers();
    void DestroyMixerRuntimes();

    float m_CurrentVolume;
    bool m_IsPaused;
    bool m_IsPausedByPlayer;
    AudioKit::System* m_FMODSystem;
    AudioKit::ChannelGroup* m_ChannelGroup_FMODMaster;
    AudioKit::ChannelGroup* m_ChannelGroup_FX_IgnoreVol;
    AudioKit::ChannelGroup* m_ChannelGroup_FX_UseVol;
    AudioKit::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVol;
    AudioKit::ChannelGroup* m_ChannelGroup_NoFX_UseVol;
    unsigned m_DriverCaps;
    int m_DriverSpeakerMode;
    struct ActiveConfiguration
    {
        int speakerMode, sampleRate, dspBufferSize, virtualVoiceCount, realVoiceCount;
        bool virtualizeEffects;
    } m_ActiveConfiguration;
    QorvaStr m_LastErrorString;
    int m_LastFMODErrorResult;
    uint64_t m_PausedDSPClockTotal;
    uint64_t m_PauseStartDSPClock;
    uint64_t m_KitDSPClockOffset = 0;  // GetDSPClock less the kit's clock
    unsigned m_DefaultDSPBufferLength;
    SoundManager* m_SoundManager;
    int m_ConfigurationChangeDepth;
    AudioKit::DSP* m_MasterDSP;
    std::vector<PluginEffectEntry*> m_PluginEffectDefinitions;
    std::vector<AudioSource*> m_Sources;
    std::vector<AudioSource*> m_ScheduledSources;
    std::vector<AudioListener*> m_Listeners;
    std::vector<AudioReverbZone*> m_ReverbZones;
    std::vector<AudioMixer*> m_Mixers;
    std::map<QorvaStr, int> m_MicrophoneDeviceIDs;
};

AudioManager& GetAudioManager();
AudioManager* GetAudioManagerPtr();
// Enters the class into the class registry with its transfer entry points.
void RegisterAudioManagerClass();

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    // Shown in the editor's plain property view.
    const int kSimpleEditor = 0x800;
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume", kSimpleEditor);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_SpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Align();
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
}
