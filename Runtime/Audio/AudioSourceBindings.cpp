// QorvaEngine.AudioSource's internal calls: playback, scheduling, its settings and distance
// curves, its output and spectrum, and the removed volume limits.

#include "Audio/AudioBindingsSupport.h"
#include "Audio/AudioMixer.h"
#include "Audio/AudioSource.h"

#include "AudioModuleBindings.gen.h"
#include "Foundation/Strings/StringFormat.h"

#include <cmath>

using namespace audiobindings;

namespace
{
// Bindings that need the native source fetch it here anew on each call, so no native pointer is
// kept between two script calls. The bindings of the removed volume limits and rolloff factor take
// no part in this, as they ignore their receiver.
AudioSource& SourceOf(MonoObject* self) { return SelfOf<AudioSource>(self); }

// Shared by the getters and setters of the three removed properties; the name lands at the front
// of the message, so passing "minVolume" logs "minVolume is not supported anymore" and so on. It
// changes no state.
void RemovedRolloffSetting(const char* name)
{
    ErrorString(Format("%s is not supported anymore. Use min-, maxDistance and rolloffMode instead.", name));
}

// The curve type indexes the four-element m_Curves array, so it has to be checked before it
// reaches the source. The test relies on the enum being contiguous with these two as its ends: 0
// and 3 pass, -1 and 4 do not. A new curve type past kSpreadCurve needs both this bound and the
// array extended.
bool KnownCurveType(int type) { return type >= kRolloffCustomCurve && type <= kSpreadCurve; }
}  // namespace

extern "C" {

float AudioSource_get_volume(MonoObject* self) { return SourceOf(self).GetVolume(); }
void AudioSource_set_volume(MonoObject* self, float value) { SourceOf(self).SetVolume(value); }
float AudioSource_get_pitch(MonoObject* self) { return SourceOf(self).GetPitch(); }

void AudioSource_set_pitch(MonoObject* self, float value)
{
    // Checked before the receiver: a bad value from a script is dropped with a warning.
    if (std::isinf(value) || std::isnan(value))
    {
        // This runs before the receiver is resolved, so self may still be null here and the
        // warning then carries instance id 0. Infinity of either sign takes the second message.
        // Finite values, zero and negatives included, go on to SetPitch.
        DebugStringToFile(std::isnan(value) ? "Attempt to set pitch to NaN value from script ignored!"
                                            : "Attempt to set pitch to infinite value from script ignored!",
                          0, "", __LINE__, kLogModeWarning, self ? Scripting::GetInstanceIDFor(self) : 0);
        return;
    }
    SourceOf(self).SetPitch(value);
}

float AudioSource_get_time(MonoObject* self) { return SourceOf(self).GetTime(); }
void AudioSource_set_time(MonoObject* self, float value) { SourceOf(self).SetTime(value); }
// The native position is unsigned and the script property signed; values up to 2147483647 come
// through unchanged, which is about 12.4 hours of audio at 48 kHz.
int32_t AudioSource_get_timeSamples(MonoObject* self) { return static_cast<int32_t>(SourceOf(self).GetTimeSamples()); }
void AudioSource_set_timeSamples(MonoObject* self, int32_t value) { SourceOf(self).SetTimeSamples(value); }
MonoObject* AudioSource_get_clip(MonoObject* self) { return WrapperOf(SourceOf(self).GetAudioClip()); }

void AudioSource_set_clip(MonoObject* self, MonoObject* value)
{
    AudioSource& source = SourceOf(self);
    // SetAudioClip takes a pointer, so a null clip is handed on to the source instead of being
    // filtered out as in PlayOneShot.
    source.SetAudioClip(NativeOf<AudioClip>(value));
}

MonoObject* AudioSource_get_outputAudioMixerGroup(MonoObject* self) { return WrapperOf(SourceOf(self).GetOutputMixerGroup()); }

void AudioSource_set_outputAudioMixerGroup(MonoObject* self, MonoObject* value)
{
    AudioSource& source = SourceOf(self);
    PPtr<Object> group;
    // The group travels as an instance id and is not resolved to a native object here; a null
    // argument becomes id 0. The getter goes the other way and wraps the group the source has
    // resolved.
    group.SetInstanceID(value ? Scripting::GetInstanceIDFor(value) : 0);
    source.SetOutputAudioMixerGroup(group);
}

// The sign of the argument to Play tells a wait from a point in time, so the sample count is
// negated: 22050 samples become Play(-0.5), half a second. The divisor is fixed at 44100 whatever
// the clip's own rate. A delay of 0 yields -0.0, which compares equal to the default argument 0.0.
void AudioSource_Play(MonoObject* self, uint64_t delay)
{
    AudioSource& source = SourceOf(self);
    // Only a warning: the delay is still honoured below.
    if (delay != 0)
        DebugStringToFile("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", 0, "", __LINE__,
                          kLogModeWarning, Scripting::GetInstanceIDFor(self));
    // A delay counts samples at 44.1 kHz; the source takes a start time as minus the seconds to wait.
    source.Play(-static_cast<double>(delay) / 44100.0);
}

// Seconds to wait are passed as a negative number, so PlayDelayed(1.5) calls Play(-1.5). A
// negative delay turns into 0.0; negated as it is, it would come out positive and be taken for a
// start time.
void AudioSource_PlayDelayed(MonoObject* self, float delay) { SourceOf(self).Play(delay < 0.0f ? 0.0 : -static_cast<double>(delay)); }
// An absolute time stays positive: 12.0 is passed as 12.0. A negative time is replaced with 0.0,
// because Play would otherwise read -2.0 as a two-second wait.
void AudioSource_PlayScheduled(MonoObject* self, double time) { SourceOf(self).Play(time < 0.0 ? 0.0 : time); }
// Unlike in PlayScheduled, the time is handed over as given, with no lower bound applied here; the
// same goes for the end time below.
void AudioSource_SetScheduledStartTime(MonoObject* self, double time) { SourceOf(self).SetScheduledStartTime(time); }
void AudioSource_SetScheduledEndTime(MonoObject* self, double time) { SourceOf(self).SetScheduledEndTime(time); }
// The script call silences one-shots along with the main channel.
void AudioSource_Stop(MonoObject* self) { SourceOf(self).Stop(true); }
void AudioSource_INTERNAL_CALL_Pause(MonoObject* self) { SourceOf(self).Pause(); }
void AudioSource_INTERNAL_CALL_UnPause(MonoObject* self) { SourceOf(self).UnPause(); }
uint8_t AudioSource_get_isPlaying(MonoObject* self) { return SourceOf(self).IsPlaying() ? 1 : 0; }
uint8_t AudioSource_get_isVirtual(MonoObject* self) { return SourceOf(self).IsVirtual() ? 1 : 0; }

void AudioSource_PlayOneShot(MonoObject* self, MonoObject* clip, float volumeScale)
{
    // A missing or destroyed clip plays nothing, whatever the receiver.
    AudioClip* native = NativeOf<AudioClip>(clip);
    // PlayOneShot takes its clip by reference, so the pointer must be tested before it is
    // dereferenced below.
    if (native == nullptr)
        return;
    SourceOf(self).PlayOneShot(*native, volumeScale);
}

// Flags cross the script boundary as single bytes: getters return exactly 0 or 1, and setters
// treat any non-zero byte as true.
uint8_t AudioSource_get_loop(MonoObject* self) { return SourceOf(self).m_Loop ? 1 : 0; }
void AudioSource_set_loop(MonoObject* self, uint8_t value) { SourceOf(self).SetLoop(value != 0); }
uint8_t AudioSource_get_ignoreListenerVolume(MonoObject* self) { return SourceOf(self).m_IgnoreListenerVolume ? 1 : 0; }
void AudioSource_set_ignoreListenerVolume(MonoObject* self, uint8_t value) { SourceOf(self).SetIgnoreListenerVolume(value != 0); }
uint8_t AudioSource_get_playOnAwake(MonoObject* self) { return SourceOf(self).m_PlayOnAwake ? 1 : 0; }
void AudioSource_set_playOnAwake(MonoObject* self, uint8_t value) { SourceOf(self).SetPlayOnAwake(value != 0); }
uint8_t AudioSource_get_ignoreListenerPause(MonoObject* self) { return SourceOf(self).m_IgnoreListenerPause ? 1 : 0; }
void AudioSource_set_ignoreListenerPause(MonoObject* self, uint8_t value) { SourceOf(self).SetIgnoreListenerPause(value != 0); }
int32_t AudioSource_get_velocityUpdateMode(MonoObject* self) { return SourceOf(self).m_VelocityUpdateMode; }
// A plain store into the field, with the same effect as SetVelocityUpdateMode; the call itself
// touches no channel.
void AudioSource_set_velocityUpdateMode(MonoObject* self, int32_t value) { SourceOf(self).m_VelocityUpdateMode = value; }
float AudioSource_get_panStereo(MonoObject* self) { return SourceOf(self).GetStereoPan(); }
void AudioSource_set_panStereo(MonoObject* self, float value) { SourceOf(self).SetStereoPan(value); }
// Spatial blend, spread and reverb zone mix have no scalar field of their own as volume or pan do;
// the source holds them as distance curves, so they must go through its methods.
float AudioSource_get_spatialBlend(MonoObject* self) { return SourceOf(self).GetSpatialBlend(); }
void AudioSource_set_spatialBlend(MonoObject* self, float value) { SourceOf(self).SetSpatialBlend(value); }
uint8_t AudioSource_get_spatialize(MonoObject* self) { return SourceOf(self).m_Spatialize ? 1 : 0; }
void AudioSource_set_spatialize(MonoObject* self, uint8_t value) { SourceOf(self).SetSpatialize(value != 0); }

void AudioSource_SetCustomCurve(MonoObject* self, int32_t type, MonoObject* curve)
{
    // The curve is unwrapped before the receiver, and both checks below come before the store, so
    // a refused call leaves the source's curve as it was.
    const AnimationCurve& native = CurveOf(curve);
    AudioSource& source = SourceOf(self);
    // Tested ahead of the type, so an empty curve with an unknown type reports only the empty
    // curve.
    if (native.GetKeyCount() == 0)
    {
        ErrorStringObject("AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.", &source);
        return;
    }
    if (!KnownCurveType(type))
    {
        ErrorString("Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.");
        return;
    }
    source.SetCustomCurve(type, native);
}

MonoObject* AudioSource_GetCustomCurve(MonoObject* self, int32_t type)
{
    AudioSource& source = SourceOf(self);
    // The type is used as an index on the source, so an unknown one ends the call with an error
    // and a null result.
    if (!KnownCurveType(type))
    {
        ErrorString("Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.");
        return nullptr;
    }
    return NewManagedCurve(source.GetCustomCurve(type));
}

float AudioSource_get_reverbZoneMix(MonoObject* self) { return SourceOf(self).GetReverbZoneMix(); }
void AudioSource_set_reverbZoneMix(MonoObject* self, float value) { SourceOf(self).SetReverbZoneMix(value); }
uint8_t AudioSource_get_bypassEffects(MonoObject* self) { return SourceOf(self).m_BypassEffects ? 1 : 0; }
void AudioSource_set_bypassEffects(MonoObject* self, uint8_t value) { SourceOf(self).SetBypassEffects(value != 0); }
uint8_t AudioSource_get_bypassListenerEffects(MonoObject* self) { return SourceOf(self).m_BypassListenerEffects ? 1 : 0; }
void AudioSource_set_bypassListenerEffects(MonoObject* self, uint8_t value) { SourceOf(self).SetBypassListenerEffects(value != 0); }
uint8_t AudioSource_get_bypassReverbZones(MonoObject* self) { return SourceOf(self).m_BypassReverbZones ? 1 : 0; }
void AudioSource_set_bypassReverbZones(MonoObject* self, uint8_t value) { SourceOf(self).SetBypassReverbZones(value != 0); }
float AudioSource_get_dopplerLevel(MonoObject* self) { return SourceOf(self).m_DopplerLevel; }
void AudioSource_set_dopplerLevel(MonoObject* self, float value) { SourceOf(self).SetDopplerLevel(value); }
float AudioSource_get_spread(MonoObject* self) { return SourceOf(self).GetSpread(); }
void AudioSource_set_spread(MonoObject* self, float value) { SourceOf(self).SetSpread(value); }
int32_t AudioSource_get_priority(MonoObject* self) { return SourceOf(self).m_Priority; }
void AudioSource_set_priority(MonoObject* self, int32_t value) { SourceOf(self).SetPriority(value); }
uint8_t AudioSource_get_mute(MonoObject* self) { return SourceOf(self).m_Mute ? 1 : 0; }
void AudioSource_set_mute(MonoObject* self, uint8_t value) { SourceOf(self).SetMute(value != 0); }
float AudioSource_get_minDistance(MonoObject* self) { return SourceOf(self).GetMinDistance(); }
void AudioSource_set_minDistance(MonoObject* self, float value) { SourceOf(self).SetMinDistance(value); }
float AudioSource_get_maxDistance(MonoObject* self) { return SourceOf(self).GetMaxDistance(); }
void AudioSource_set_maxDistance(MonoObject* self, float value) { SourceOf(self).SetMaxDistance(value); }
int32_t AudioSource_get_rolloffMode(MonoObject* self) { return SourceOf(self).m_RolloffMode; }
// The setter only assigns the field, so the new mode counts from the next time the source reads
// it.
void AudioSource_set_rolloffMode(MonoObject* self, int32_t value) { SourceOf(self).SetRolloffMode(value); }

// Volume limits gave way to distances and the rolloff mode: both sides only say so.
float AudioSource_get_minVolume(MonoObject*)
{
    RemovedRolloffSetting("minVolume");
    // Old scripts still get a value, always zero, and the receiver is not looked at.
    return 0.0f;
}

void AudioSource_set_minVolume(MonoObject*, float) { RemovedRolloffSetting("minVolume"); }

float AudioSource_get_maxVolume(MonoObject*)
{
    RemovedRolloffSetting("maxVolume");
    return 0.0f;
}

void AudioSource_set_maxVolume(MonoObject*, float) { RemovedRolloffSetting("maxVolume"); }

// The factor and the volume limits live on only while version-1 data is loaded: Transfer reads
// them into locals and turns them into a custom rolloff curve, so there is no stored number to
// return here.
float AudioSource_get_rolloffFactor(MonoObject*)
{
    RemovedRolloffSetting("rolloffFactor");
    return 0.0f;
}

void AudioSource_set_rolloffFactor(MonoObject*, float) { RemovedRolloffSetting("rolloffFactor"); }

void AudioSource_GetOutputDataHelper(MonoObject* self, MonoArray* samples, int32_t channel)
{
    AudioSource& source = SourceOf(self);
    int count = 0;
    // Nothing is copied back afterwards, so the source writes straight into the storage
    // ArrayFloats returns, for as many elements as it puts in count. A null result skips the read.
    if (float* values = ArrayFloats(samples, "samples", count))
        source.GetOutputData(values, count, channel);
}

// Follows the same path as the output data; channel and window are passed through unchecked here,
// leaving their limits to the audio kit.
void AudioSource_GetSpectrumDataHelper(MonoObject* self, MonoArray* samples, int32_t channel, int32_t window)
{
    AudioSource& source = SourceOf(self);
    int count = 0;
    if (float* values = ArrayFloats(samples, "samples", count))
        source.GetSpectrumData(values, count, channel, window);
}

uint8_t AudioSource_SetSpatializerFloat(MonoObject* self, int32_t index, float value) { return SourceOf(self).SetSpatializerFloat(index, value) ? 1 : 0; }
// The caller's pointer goes straight to the source, so the returned byte has to be looked at
// before the value is used.
uint8_t AudioSource_GetSpatializerFloat(MonoObject* self, int32_t index, float* value) { return SourceOf(self).GetSpatializerFloat(index, value) ? 1 : 0; }

}  // extern "C"
