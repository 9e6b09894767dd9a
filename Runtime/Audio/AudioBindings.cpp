// The audio classes' internal calls: a clip's format, the listener's volume and pause and the
// output and spectrum of everything heard (the master group), and a source's playback, settings
// and its own output and spectrum.

#include "Audio/AudioListener.h"
#include "Audio/AudioManager.h"
#include "Audio/AudioSource.h"

#include "AudioModuleBindings.gen.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"

#include <cmath>

namespace
{
AudioSource* SourceOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return static_cast<AudioSource*>(native);
}

AudioClip* ClipOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return static_cast<AudioClip*>(native);
}

MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

void RemovedRolloffSetting(const char* name)
{
    ErrorString(Format("%s is not supported anymore. Use min-, maxDistance and rolloffMode instead.", name));
}

float* ArrayFloats(MonoArray* samples, int& count)
{
    if (samples == nullptr)
        Scripting::RaiseNullException("samples");
    count = static_cast<int>(scripting_array_length(samples));
    return count > 0 ? static_cast<float*>(scripting_array_element_address(samples, 0, sizeof(float))) : nullptr;
}

// The master group and its output channel count for the listener's queries; null (after the
// disabled message, when audio is off) without a kit system.
AudioKit::ChannelGroup* MasterForQuery(int channel, const char* disabledMessage, const char* invalidChannel)
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioKit::System* system = manager ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
    {
        if (manager && manager->IsAudioDisabled())
            ErrorString(disabledMessage);
        return nullptr;
    }
    AudioKit::ChannelGroup* master = nullptr;
    if (system->getMasterChannelGroup(&master) != AudioKit::FMOD_OK || master == nullptr)
        return nullptr;
    int outputs = 0;
    if (system->getSoftwareFormat(nullptr, nullptr, &outputs, nullptr, nullptr, nullptr) != AudioKit::FMOD_OK || channel < 0 ||
        channel >= outputs)
        Scripting::RaiseArgumentException("%s", invalidChannel);
    return master;
}
}  // namespace

extern "C" {

float AudioClip_get_length(MonoObject* self) { return ClipOf(self)->GetLengthSec(); }
int32_t AudioClip_get_samples(MonoObject* self) { return static_cast<int32_t>(ClipOf(self)->GetSampleCount()); }
int32_t AudioClip_get_channels(MonoObject* self) { return ClipOf(self)->GetChannelCount(); }
int32_t AudioClip_get_frequency(MonoObject* self) { return ClipOf(self)->GetFrequency(); }

float AudioListener_get_volume()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetVolume() : 0.0f;
}

void AudioListener_set_volume(float value)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetVolume(value);
}

uint8_t AudioListener_get_pause()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && manager->GetPause() ? 1 : 0;
}

void AudioListener_set_pause(uint8_t value)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(value != 0);
}

void AudioListener_GetOutputDataHelper(MonoArray* samples, int32_t channel)
{
    AudioKit::ChannelGroup* master =
        MasterForQuery(channel, "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the audio project settings.",
                       "AudioListener.GetOutputDataHelper failed; invalid channel");
    int count = 0;
    float* values = ArrayFloats(samples, count);
    if (master && values)
        master->getWaveData(values, count, channel);
}

void AudioListener_GetSpectrumDataHelper(MonoArray* samples, int32_t channel, int32_t window)
{
    AudioKit::ChannelGroup* master = MasterForQuery(
        channel, "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check the audio project settings.",
        "AudioListener.GetSpectrumDataHelper failed; invalid channel");
    int count = 0;
    float* values = ArrayFloats(samples, count);
    if (master && values)
        master->getSpectrum(values, count, channel, static_cast<AudioKit::FMOD_DSP_FFT_WINDOW>(window));
}

float AudioSource_get_volume(MonoObject* self) { return SourceOf(self)->GetVolume(); }
void AudioSource_set_volume(MonoObject* self, float value) { SourceOf(self)->SetVolume(value); }
float AudioSource_get_pitch(MonoObject* self) { return SourceOf(self)->GetPitch(); }

void AudioSource_set_pitch(MonoObject* self, float value)
{
    // Checked before the receiver: a bad value from a script is dropped with a warning.
    if (std::isinf(value) || std::isnan(value))
    {
        DebugStringToFile(std::isnan(value) ? "Attempt to set pitch to NaN value from script ignored!"
                                            : "Attempt to set pitch to infinite value from script ignored!",
                          0, "", __LINE__, kLogModeWarning, self ? Scripting::GetInstanceIDFor(self) : 0);
        return;
    }
    SourceOf(self)->SetPitch(value);
}

float AudioSource_get_time(MonoObject* self) { return SourceOf(self)->GetTime(); }
void AudioSource_set_time(MonoObject* self, float value) { SourceOf(self)->SetTime(value); }
int32_t AudioSource_get_timeSamples(MonoObject* self) { return static_cast<int32_t>(SourceOf(self)->GetTimeSamples()); }
void AudioSource_set_timeSamples(MonoObject* self, int32_t value) { SourceOf(self)->SetTimeSamples(value); }
MonoObject* AudioSource_get_clip(MonoObject* self) { return WrapperOf(SourceOf(self)->GetAudioClip()); }

void AudioSource_set_clip(MonoObject* self, MonoObject* value)
{
    AudioSource* source = SourceOf(self);
    source->SetAudioClip(value ? static_cast<AudioClip*>(Scripting::GetCachedPtrFromScriptingWrapper(value)) : nullptr);
}

void AudioSource_Play(MonoObject* self, uint64_t delay)
{
    AudioSource* source = SourceOf(self);
    if (delay != 0)
        DebugStringToFile("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", 0, "", __LINE__,
                          kLogModeWarning, Scripting::GetInstanceIDFor(self));
    // A delay counts samples at 44.1 kHz; the source takes a start time as minus the seconds to wait.
    source->Play(-static_cast<double>(delay) / 44100.0);
}

void AudioSource_PlayDelayed(MonoObject* self, float delay) { SourceOf(self)->Play(delay < 0.0f ? 0.0 : -static_cast<double>(delay)); }
void AudioSource_PlayScheduled(MonoObject* self, double time) { SourceOf(self)->Play(time < 0.0 ? 0.0 : time); }
void AudioSource_Stop(MonoObject* self) { SourceOf(self)->Stop(true); }
void AudioSource_INTERNAL_CALL_Pause(MonoObject* self) { SourceOf(self)->Pause(); }
void AudioSource_INTERNAL_CALL_UnPause(MonoObject* self) { SourceOf(self)->UnPause(); }
uint8_t AudioSource_get_isPlaying(MonoObject* self) { return SourceOf(self)->IsPlaying() ? 1 : 0; }

void AudioSource_PlayOneShot(MonoObject* self, MonoObject* clip, float volumeScale)
{
    // A missing or destroyed clip plays nothing, whatever the receiver.
    AudioClip* native = clip ? static_cast<AudioClip*>(Scripting::GetCachedPtrFromScriptingWrapper(clip)) : nullptr;
    if (native == nullptr)
        return;
    SourceOf(self)->PlayOneShot(*native, volumeScale);
}

uint8_t AudioSource_get_loop(MonoObject* self) { return SourceOf(self)->m_Loop ? 1 : 0; }
void AudioSource_set_loop(MonoObject* self, uint8_t value) { SourceOf(self)->SetLoop(value != 0); }
uint8_t AudioSource_get_playOnAwake(MonoObject* self) { return SourceOf(self)->m_PlayOnAwake ? 1 : 0; }
void AudioSource_set_playOnAwake(MonoObject* self, uint8_t value) { SourceOf(self)->SetPlayOnAwake(value != 0); }
uint8_t AudioSource_get_mute(MonoObject* self) { return SourceOf(self)->m_Mute ? 1 : 0; }
void AudioSource_set_mute(MonoObject* self, uint8_t value) { SourceOf(self)->SetMute(value != 0); }

// Volume limits gave way to distances and the rolloff mode: both sides only say so.
float AudioSource_get_minVolume(MonoObject*)
{
    RemovedRolloffSetting("minVolume");
    return 0.0f;
}

void AudioSource_set_minVolume(MonoObject*, float) { RemovedRolloffSetting("minVolume"); }

float AudioSource_get_maxVolume(MonoObject*)
{
    RemovedRolloffSetting("maxVolume");
    return 0.0f;
}

void AudioSource_set_maxVolume(MonoObject*, float) { RemovedRolloffSetting("maxVolume"); }

float AudioSource_get_rolloffFactor(MonoObject*)
{
    RemovedRolloffSetting("rolloffFactor");
    return 0.0f;
}

void AudioSource_set_rolloffFactor(MonoObject*, float) { RemovedRolloffSetting("rolloffFactor"); }

void AudioSource_GetOutputDataHelper(MonoObject* self, MonoArray* samples, int32_t channel)
{
    AudioSource* source = SourceOf(self);
    int count = 0;
    if (float* values = ArrayFloats(samples, count))
        source->GetOutputData(values, count, channel);
}

void AudioSource_GetSpectrumDataHelper(MonoObject* self, MonoArray* samples, int32_t channel, int32_t window)
{
    AudioSource* source = SourceOf(self);
    int count = 0;
    if (float* values = ArrayFloats(samples, count))
        source->GetSpectrumData(values, count, channel, window);
}

}  // extern "C"
