// The internal calls of QorvaEngine.AudioReverbZone and the six built-in filters: every getter
// returns the component's field; a zone's setter stores, checks and sends its reverb; a filter's
// setter stores and sends the unit's parameters.

#include "Audio/AudioBindingsSupport.h"
#include "Audio/AudioFilter.h"
#include "Audio/AudioReverbZone.h"

#include "AudioModuleBindings.gen.h"

#include <cmath>
#include <cstdint>

using namespace audiobindings;

namespace
{
// Shorthand for the zone bindings below. They use the returned reference at once, so the component
// must already have been resolved by the time SelfOf returns.
AudioReverbZone& ZoneOf(MonoObject* self) { return SelfOf<AudioReverbZone>(self); }

// Common path for filter setters whose property is a plain field. Both template parameters are
// deduced: Filter from the member pointer, T from the member pointer and the value together. The
// two must therefore agree exactly on the type; passing a float for the echo's unsigned delay
// would not compile.
template<class Filter, class T>
void StoreAndUpdate(MonoObject* self, T Filter::*field, T value)
{
    Filter& filter = SelfOf<Filter>(self);
    // Nothing is clamped here, so an out-of-range number reaches the field as the script wrote it.
    filter.*field = value;
    // Update takes no argument and so has to find the new value in the field; calling it before
    // the store would send the previous setting.
    filter.Update();
}

// A delay in milliseconds from a script's float, truncated: NaN and negatives give 0 and values
// past the unsigned range its maximum, so the conversion is always defined.
uint32_t DelayFromScript(float value)
{
    // The test is written as a negation because a comparison with NaN is false: NaN fails value >
    // 0 and is caught here, while a plain value <= 0 would let it through to the cast.
    if (!(value > 0.0f))
        return 0;
    // As a float this literal rounds up to 4294967296, one past the unsigned maximum. The largest
    // float below it is 4294967040, which still fits, so what gets past this line can be cast.
    if (value >= 4294967295.0f)
        return UINT32_MAX;
    // The fraction is dropped, not rounded: 250.9 gives 250 and 0.7 gives 0.
    return static_cast<uint32_t>(value);
}
}  // namespace

extern "C" {

// ---- AudioReverbZone ----
float AudioReverbZone_get_minDistance(MonoObject* self) { return ZoneOf(self).m_MinDistance; }
// The two distances and the preset have setters of their own on the zone; the reverb properties
// further down share SetProperty instead.
void AudioReverbZone_set_minDistance(MonoObject* self, float value) { ZoneOf(self).SetMinDistance(value); }
float AudioReverbZone_get_maxDistance(MonoObject* self) { return ZoneOf(self).m_MaxDistance; }
void AudioReverbZone_set_maxDistance(MonoObject* self, float value) { ZoneOf(self).SetMaxDistance(value); }
int32_t AudioReverbZone_get_reverbPreset(MonoObject* self) { return ZoneOf(self).m_ReverbPreset; }
// The script's enum arrives as a bare integer and is handed on without a range check at this
// level.
void AudioReverbZone_set_reverbPreset(MonoObject* self, int32_t value) { ZoneOf(self).SetReverbPreset(value); }

int32_t AudioReverbZone_get_room(MonoObject* self) { return ZoneOf(self).m_Room; }
// The member pointer tells SetProperty which field to write, so the reverb properties can share
// one store, check and send sequence. Assigning the field directly here would leave the running
// reverb on its old value.
void AudioReverbZone_set_room(MonoObject* self, int32_t value) { ZoneOf(self).SetProperty<int>(&AudioReverbZone::m_Room, value); }
int32_t AudioReverbZone_get_roomHF(MonoObject* self) { return ZoneOf(self).m_RoomHF; }
void AudioReverbZone_set_roomHF(MonoObject* self, int32_t value) { ZoneOf(self).SetProperty<int>(&AudioReverbZone::m_RoomHF, value); }
int32_t AudioReverbZone_get_roomLF(MonoObject* self) { return ZoneOf(self).m_RoomLF; }
void AudioReverbZone_set_roomLF(MonoObject* self, int32_t value) { ZoneOf(self).SetProperty<int>(&AudioReverbZone::m_RoomLF, value); }
float AudioReverbZone_get_decayTime(MonoObject* self) { return ZoneOf(self).m_DecayTime; }
// The explicit float argument has to match the field's type, just as the int one does for room,
// roomHF, roomLF, reflections and reverb. Choosing the wrong one fails to compile instead of
// converting the value.
void AudioReverbZone_set_decayTime(MonoObject* self, float value) { ZoneOf(self).SetProperty<float>(&AudioReverbZone::m_DecayTime, value); }
float AudioReverbZone_get_decayHFRatio(MonoObject* self) { return ZoneOf(self).m_DecayHFRatio; }
void AudioReverbZone_set_decayHFRatio(MonoObject* self, float value) { ZoneOf(self).SetProperty<float>(&AudioReverbZone::m_DecayHFRatio, value); }
int32_t AudioReverbZone_get_reflections(MonoObject* self) { return ZoneOf(self).m_Reflections; }
void AudioReverbZone_set_reflections(MonoObject* self, int32_t value) { ZoneOf(self).SetProperty<int>(&AudioReverbZone::m_Reflections, value); }
float AudioReverbZone_get_reflectionsDelay(MonoObject* self) { return ZoneOf(self).m_ReflectionsDelay; }
// The zone takes its delays as floats and hands them over unconverted, unlike the echo filter,
// whose delay is cut to whole milliseconds.
void AudioReverbZone_set_reflectionsDelay(MonoObject* self, float value) { ZoneOf(self).SetProperty<float>(&AudioReverbZone::m_ReflectionsDelay, value); }
int32_t AudioReverbZone_get_reverb(MonoObject* self) { return ZoneOf(self).m_Reverb; }
void AudioReverbZone_set_reverb(MonoObject* self, int32_t value) { ZoneOf(self).SetProperty<int>(&AudioReverbZone::m_Reverb, value); }
float AudioReverbZone_get_reverbDelay(MonoObject* self) { return ZoneOf(self).m_ReverbDelay; }
void AudioReverbZone_set_reverbDelay(MonoObject* self, float value) { ZoneOf(self).SetProperty<float>(&AudioReverbZone::m_ReverbDelay, value); }
float AudioReverbZone_get_HFReference(MonoObject* self) { return ZoneOf(self).m_HFReference; }
void AudioReverbZone_set_HFReference(MonoObject* self, float value) { ZoneOf(self).SetProperty<float>(&AudioReverbZone::m_HFReference, value); }
float AudioReverbZone_get_LFReference(MonoObject* self) { return ZoneOf(self).m_LFReference; }
void AudioReverbZone_set_LFReference(MonoObject* self, float value) { ZoneOf(self).SetProperty<float>(&AudioReverbZone::m_LFReference, value); }
float AudioReverbZone_get_roomRolloffFactor(MonoObject* self) { return ZoneOf(self).m_RoomRolloffFactor; }
// SetProperty works on one field per call, so a script that sets several zone properties in a row
// goes through the check and send once for each of them.
void AudioReverbZone_set_roomRolloffFactor(MonoObject* self, float value) { ZoneOf(self).SetProperty<float>(&AudioReverbZone::m_RoomRolloffFactor, value); }
float AudioReverbZone_get_diffusion(MonoObject* self) { return ZoneOf(self).m_Diffusion; }
void AudioReverbZone_set_diffusion(MonoObject* self, float value) { ZoneOf(self).SetProperty<float>(&AudioReverbZone::m_Diffusion, value); }
float AudioReverbZone_get_density(MonoObject* self) { return ZoneOf(self).m_Density; }
void AudioReverbZone_set_density(MonoObject* self, float value) { ZoneOf(self).SetProperty<float>(&AudioReverbZone::m_Density, value); }

// ---- AudioLowPassFilter ----
float AudioLowPassFilter_get_cutoffFrequency(MonoObject* self) { return SelfOf<AudioLowPassFilter>(self).GetCutoffFrequency(); }
// The low-pass cutoff goes through methods and not StoreAndUpdate because it is held in a curve:
// the audio listener's update treats GetCutoffFrequency as the value of the curve's first key.
// Writing a separate field would leave the two out of step.
void AudioLowPassFilter_set_cutoffFrequency(MonoObject* self, float value) { SelfOf<AudioLowPassFilter>(self).SetCutoffFrequency(value); }

// Gives null when the filter's curve has no keys, so a script has to test the result before it
// uses the curve.
MonoObject* AudioLowPassFilter_get_customCutoffCurve(MonoObject* self)
{
    // The reference is into the filter itself and is used only within this call; what goes back to
    // the script is the object NewManagedCurve makes.
    const AnimationCurve& curve = SelfOf<AudioLowPassFilter>(self).GetCurve();
    return curve.GetKeyCount() > 0 ? NewManagedCurve(curve) : nullptr;
}

// Accepts a curve with one key or more. An empty one is refused with a logged error, not an
// exception, so the script carries on after the assignment.
void AudioLowPassFilter_set_customCutoffCurve(MonoObject* self, MonoObject* value)
{
    // The argument is resolved before the receiver, so a bad curve is dealt with before the filter
    // is looked at.
    const AnimationCurve& curve = CurveOf(value);
    AudioLowPassFilter& filter = SelfOf<AudioLowPassFilter>(self);
    if (curve.GetKeyCount() == 0)
    {
        // The filter goes along as the object the message is about, which is why it is resolved
        // before the key count is tested.
        ErrorStringObject("AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.", &filter);
        // Leaving here keeps the curve the filter had, so a refused assignment changes nothing.
        return;
    }
    filter.SetCustomLowpassLevelCurve(curve);
}

float AudioLowPassFilter_get_lowpassResonanceQ(MonoObject* self) { return SelfOf<AudioLowPassFilter>(self).GetLowpassResonanceQ(); }
// The low-pass resonance also has its own accessor pair, whereas the high-pass filter exposes its
// resonance as a field written through StoreAndUpdate.
void AudioLowPassFilter_set_lowpassResonanceQ(MonoObject* self, float value) { SelfOf<AudioLowPassFilter>(self).SetLowpassResonanceQ(value); }


// ---- AudioHighPassFilter ----
float AudioHighPassFilter_get_cutoffFrequency(MonoObject* self) { return SelfOf<AudioHighPassFilter>(self).m_CutoffFrequency; }
// Here the cutoff is one float and no curve is involved, so the generic path is enough.
void AudioHighPassFilter_set_cutoffFrequency(MonoObject* self, float value) { StoreAndUpdate(self, &AudioHighPassFilter::m_CutoffFrequency, value); }
float AudioHighPassFilter_get_highpassResonanceQ(MonoObject* self) { return SelfOf<AudioHighPassFilter>(self).m_HighpassResonanceQ; }
void AudioHighPassFilter_set_highpassResonanceQ(MonoObject* self, float value) { StoreAndUpdate(self, &AudioHighPassFilter::m_HighpassResonanceQ, value); }

// ---- AudioDistortionFilter ----
float AudioDistortionFilter_get_distortionLevel(MonoObject* self) { return SelfOf<AudioDistortionFilter>(self).m_DistortionLevel; }
void AudioDistortionFilter_set_distortionLevel(MonoObject* self, float value) { StoreAndUpdate(self, &AudioDistortionFilter::m_DistortionLevel, value); }

// ---- AudioEchoFilter ----
float AudioEchoFilter_get_delay(MonoObject* self) { return static_cast<float>(SelfOf<AudioEchoFilter>(self).m_Delay); }
// The field is unsigned, so the value is converted first and a script may read back something
// other than it wrote: 250.9 is stored as 250 and read as 250, and -5 is read as 0. At the very
// top the stored 4294967295 reads back as 4294967296, the nearest float.
void AudioEchoFilter_set_delay(MonoObject* self, float value) { StoreAndUpdate(self, &AudioEchoFilter::m_Delay, DelayFromScript(value)); }
float AudioEchoFilter_get_decayRatio(MonoObject* self) { return SelfOf<AudioEchoFilter>(self).m_DecayRatio; }
void AudioEchoFilter_set_decayRatio(MonoObject* self, float value) { StoreAndUpdate(self, &AudioEchoFilter::m_DecayRatio, value); }
float AudioEchoFilter_get_dryMix(MonoObject* self) { return SelfOf<AudioEchoFilter>(self).m_DryMix; }
void AudioEchoFilter_set_dryMix(MonoObject* self, float value) { StoreAndUpdate(self, &AudioEchoFilter::m_DryMix, value); }
float AudioEchoFilter_get_wetMix(MonoObject* self) { return SelfOf<AudioEchoFilter>(self).m_WetMix; }
void AudioEchoFilter_set_wetMix(MonoObject* self, float value) { StoreAndUpdate(self, &AudioEchoFilter::m_WetMix, value); }

// ---- AudioChorusFilter ----
float AudioChorusFilter_get_dryMix(MonoObject* self) { return SelfOf<AudioChorusFilter>(self).m_DryMix; }
// As with the other filters, each assignment runs Update by itself. A script that sets dryMix and
// then wetMix1 sends the unit an intermediate state with the new dry mix and the old wet mix.
void AudioChorusFilter_set_dryMix(MonoObject* self, float value) { StoreAndUpdate(self, &AudioChorusFilter::m_DryMix, value); }
float AudioChorusFilter_get_wetMix1(MonoObject* self) { return SelfOf<AudioChorusFilter>(self).m_WetMix1; }
void AudioChorusFilter_set_wetMix1(MonoObject* self, float value) { StoreAndUpdate(self, &AudioChorusFilter::m_WetMix1, value); }
float AudioChorusFilter_get_wetMix2(MonoObject* self) { return SelfOf<AudioChorusFilter>(self).m_WetMix2; }
void AudioChorusFilter_set_wetMix2(MonoObject* self, float value) { StoreAndUpdate(self, &AudioChorusFilter::m_WetMix2, value); }
float AudioChorusFilter_get_wetMix3(MonoObject* self) { return SelfOf<AudioChorusFilter>(self).m_WetMix3; }
void AudioChorusFilter_set_wetMix3(MonoObject* self, float value) { StoreAndUpdate(self, &AudioChorusFilter::m_WetMix3, value); }
float AudioChorusFilter_get_delay(MonoObject* self) { return SelfOf<AudioChorusFilter>(self).m_Delay; }
// Unlike the echo's delay, this field is a float, so DelayFromScript is not used and fractions of
// the delay are kept.
void AudioChorusFilter_set_delay(MonoObject* self, float value) { StoreAndUpdate(self, &AudioChorusFilter::m_Delay, value); }
float AudioChorusFilter_get_rate(MonoObject* self) { return SelfOf<AudioChorusFilter>(self).m_Rate; }
void AudioChorusFilter_set_rate(MonoObject* self, float value) { StoreAndUpdate(self, &AudioChorusFilter::m_Rate, value); }
float AudioChorusFilter_get_depth(MonoObject* self) { return SelfOf<AudioChorusFilter>(self).m_Depth; }
void AudioChorusFilter_set_depth(MonoObject* self, float value) { StoreAndUpdate(self, &AudioChorusFilter::m_Depth, value); }
// The chorus has no feedback: it reads 0 and ignores writes, whatever the receiver.
float AudioChorusFilter_get_feedback(MonoObject*) { return 0.0f; }
void AudioChorusFilter_set_feedback(MonoObject*, float) {}

// ---- AudioReverbFilter ----
int32_t AudioReverbFilter_get_reverbPreset(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_ReverbPreset; }
// A preset does not go through StoreAndUpdate: SetReverbPreset decides what is stored and what is
// sent, and the integer reaches it unchecked.
void AudioReverbFilter_set_reverbPreset(MonoObject* self, int32_t value) { SelfOf<AudioReverbFilter>(self).SetReverbPreset(value); }
float AudioReverbFilter_get_dryLevel(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_DryLevel; }
void AudioReverbFilter_set_dryLevel(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_DryLevel, value); }
float AudioReverbFilter_get_room(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_Room; }
// This filter takes its room levels as floats, while the zone's properties of the same names are
// integers. The signatures must stay different, since StoreAndUpdate deduces the type from the
// field.
void AudioReverbFilter_set_room(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_Room, value); }
float AudioReverbFilter_get_roomHF(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_RoomHF; }
void AudioReverbFilter_set_roomHF(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_RoomHF, value); }
float AudioReverbFilter_get_roomRolloff(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_RoomRolloff; }
void AudioReverbFilter_set_roomRolloff(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_RoomRolloff, value); }
float AudioReverbFilter_get_decayTime(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_DecayTime; }
void AudioReverbFilter_set_decayTime(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_DecayTime, value); }
float AudioReverbFilter_get_decayHFRatio(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_DecayHFRatio; }
void AudioReverbFilter_set_decayHFRatio(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_DecayHFRatio, value); }
float AudioReverbFilter_get_reflectionsLevel(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_ReflectionsLevel; }
// Same idea as the zone's reflections property, but under another name and as a float, so code
// cannot be moved between the two blocks unchanged.
void AudioReverbFilter_set_reflectionsLevel(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_ReflectionsLevel, value); }
float AudioReverbFilter_get_reflectionsDelay(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_ReflectionsDelay; }
void AudioReverbFilter_set_reflectionsDelay(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_ReflectionsDelay, value); }
float AudioReverbFilter_get_reverbLevel(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_ReverbLevel; }
void AudioReverbFilter_set_reverbLevel(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_ReverbLevel, value); }
float AudioReverbFilter_get_reverbDelay(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_ReverbDelay; }
void AudioReverbFilter_set_reverbDelay(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_ReverbDelay, value); }
float AudioReverbFilter_get_diffusion(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_Diffusion; }
void AudioReverbFilter_set_diffusion(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_Diffusion, value); }
float AudioReverbFilter_get_density(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_Density; }
void AudioReverbFilter_set_density(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_Density, value); }
float AudioReverbFilter_get_hfReference(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_HFReference; }
// The exported name starts its property part in lower case here and in upper case on the zone
// (HFReference). Both are extern "C" symbols, so the spelling is part of the interface.
void AudioReverbFilter_set_hfReference(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_HFReference, value); }
float AudioReverbFilter_get_roomLF(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_RoomLF; }
void AudioReverbFilter_set_roomLF(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_RoomLF, value); }
float AudioReverbFilter_get_lfReference(MonoObject* self) { return SelfOf<AudioReverbFilter>(self).m_LFReference; }
void AudioReverbFilter_set_lfReference(MonoObject* self, float value) { StoreAndUpdate(self, &AudioReverbFilter::m_LFReference, value); }

}  // extern "C"
