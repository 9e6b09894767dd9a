// The audio classes' internal calls: the audio settings, a clip's format, data and run-time
// creation, the listener's volume and pause and the output and spectrum of everything heard (the
// master group).

#include "Audio/AudioBindingsSupport.h"
#include "Audio/AudioClip.h"
#include "Audio/AudioErrors.h"
#include "Audio/AudioListener.h"
#include "Audio/AudioManager.h"

#include "AudioModuleBindings.gen.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Modules/InternalCallRegistration.h"

#include <cstring>

using namespace audiobindings;

namespace
{
// The file label that goes with the call's text into FMOD_CHECK_TEXT.
const char* const kBindingsFile = "Runtime/Audio/AudioBindings";

// The kit system, or null (after the disabled message, when audio is off).
AudioKit::System* SystemOrDisabledError(const char* disabledMessage)
{
    // Null has three causes and only one is reported: audio being switched off logs
    // disabledMessage, while a missing manager or a manager without a system stays silent. A
    // result that is not null also proves that the manager exists.
    AudioManager* manager = GetAudioManagerPtr();
    AudioKit::System* system = manager ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr && manager && manager->IsAudioDisabled())
        ErrorString(disabledMessage);
    return system;
}

// The deprecated setters restart the audio system with one value of its configuration changed.
template<class Change>
void ResetWithChange(const char* deprecation, const char* failure, Change change)
{
    WarningString(deprecation);
    AudioManager* manager = GetAudioManagerPtr();
    // Starts from the configuration in use, so the fields that the change does not touch keep
    // their values. Setting only the sample rate, for instance, restarts the system with the same
    // speaker mode and buffer size as before.
    AudioConfiguration configuration = manager ? manager->GetConfiguration() : AudioConfiguration{};
    change(configuration);
    // Without a manager the left side ends the test, so ResetConfiguration is never called on null
    // and the caller still gets the failure warning.
    if (!manager || !manager->ResetConfiguration(configuration))
        WarningString(failure);
}

// The master group and its output channel count for the listener's queries; null (after the
// disabled message, when audio is off) without a kit system.
AudioKit::ChannelGroup* MasterForQuery(int channel, const char* disabledMessage, const char* invalidChannel)
{
    // The system is looked up before the channel is judged, so with audio off a bad channel gives
    // the logged message and not an exception.
    AudioKit::System* system = SystemOrDisabledError(disabledMessage);
    if (system == nullptr)
        return nullptr;
    AudioKit::ChannelGroup* master = nullptr;
    if (system->getMasterChannelGroup(&master) != AudioKit::FMOD_OK || master == nullptr)
        return nullptr;
    // Valid channels run from 0 to outputs - 1: with stereo output 0 and 1 pass, while 2 and -1
    // raise. A failed format query raises the same exception, because outputs is then not known.
    int outputs = 0;
    if (system->getSoftwareFormat(nullptr, nullptr, &outputs, nullptr, nullptr, nullptr) != AudioKit::FMOD_OK || channel < 0 ||
        channel >= outputs)
        Scripting::RaiseArgumentException("%s", invalidChannel);
    return master;
}

// CurveOf reads and NewManagedCurve writes the pointer at this offset. It has to match the managed
// class: the Mono object header is two pointers, 16 bytes with 8-byte pointers, so a field placed
// before the native pointer would break both.
const size_t kManagedCurveHandleOffset = 16;  // the curve's native pointer: its first field, after the object header
}  // namespace

namespace audiobindings
{
float* ArrayFloats(MonoArray* array, const char* name, int& count)
{
    // The raise must not return, since the next step reads the array's length.
    if (array == nullptr)
        Scripting::RaiseNullException(name);
    count = static_cast<int>(scripting_array_length(array));
    // An empty array has no element 0 to point at, so the result is null with count 0. Callers
    // test the pointer or the count before they use the elements. The pointer leads into the
    // managed array itself, so what is written through it is what the script sees.
    return count > 0 ? static_cast<float*>(scripting_array_element_address(array, 0, sizeof(float))) : nullptr;
}

const AnimationCurve& CurveOf(MonoObject* curve)
{
    // Stays null for a null curve, so that a missing object and an object without a native curve
    // end in the same exception below.
    AnimationCurve* native = nullptr;
    if (curve != nullptr)
        std::memcpy(&native, reinterpret_cast<char*>(curve) + kManagedCurveHandleOffset, sizeof(native));
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(curve);
    return *native;
}

MonoObject* NewManagedCurve(const AnimationCurve& curve)
{
    // The managed object is made before the native copy, so a missing class or a failed allocation
    // returns null with nothing to free.
    MonoClass* klass = GetCommonScriptingClasses().animationCurve;
    MonoObject* managed = klass ? scripting_object_new(klass) : nullptr;
    if (managed == nullptr)
        return nullptr;
    // The managed curve frees its native curve with plain delete when it is finalised.
    AnimationCurve* copy = new AnimationCurve(curve);
    // From here the managed object owns the copy. The caller's curve is not referred to again and
    // may change or go away.
    std::memcpy(reinterpret_cast<char*>(managed) + kManagedCurveHandleOffset, &copy, sizeof(copy));
    return managed;
}
}  // namespace audiobindings

extern "C" {

// ---- AudioSettings ----
int32_t AudioSettings_get_driverCapabilities()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetSpeakerModeCaps() : 0;
}

int32_t AudioSettings_get_speakerMode()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetSpeakerMode() : 0;
}

void AudioSettings_set_speakerMode(int32_t value)
{
    ResetWithChange("Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project settings and the "
                    "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                    "Setting AudioSettings.speakerMode failed", [&](AudioConfiguration& c) { c.speakerMode = value; });
}

double AudioSettings_get_dspTime()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetDSPTime() : 0.0;
}

int32_t AudioSettings_get_outputSampleRate()
{
    // A system that is not null came from a manager that is not null, so the manager can be used
    // below without another test.
    if (SystemOrDisabledError("Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the audio "
                              "project settings.") == nullptr)
        return 0;
    return GetAudioManagerPtr()->GetOutputSampleRate();
}

void AudioSettings_set_outputSampleRate(int32_t value)
{
    ResetWithChange("Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project settings and the "
                    "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                    "Setting AudioSettings.outputSampleRate failed", [&](AudioConfiguration& c) { c.sampleRate = value; });
}

void AudioSettings_GetDSPBufferSize(int32_t* bufferLength, int32_t* numBuffers)
{
    AudioKit::System* system = SystemOrDisabledError(
        "Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. Please check the audio project settings.");
    // Without a system neither output is written, and the caller's variables keep what they held.
    if (system == nullptr)
        return;
    FMOD_CHECK_TEXT(kBindingsFile, system->getDSPBufferSize(reinterpret_cast<unsigned*>(bufferLength), numBuffers),
                    "system->getDSPBufferSize((unsigned int*)bufferLength, numBuffers)");
}

void AudioSettings_SetDSPBufferSize(int32_t bufferLength, int32_t)
{
    // The number of buffers is the system's own.
    ResetWithChange("SetDSPBufferSize is deprecated and has been replaced by audio project settings and the "
                    "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                    "SetDSPBufferSize failed", [&](AudioConfiguration& c) { c.dspBufferSize = bufferLength; });
}

void AudioSettings_INTERNAL_CALL_GetConfiguration(AudioConfiguration* value)
{
    // The output is written in both cases: without a manager the script gets a default
    // configuration, not leftover memory.
    AudioManager* manager = GetAudioManagerPtr();
    *value = manager ? manager->GetConfiguration() : AudioConfiguration{};
}

uint8_t AudioSettings_INTERNAL_CALL_Reset(AudioConfiguration* config)
{
    AudioManager* manager = GetAudioManagerPtr();
    // 1 means that the manager took the configuration. A missing manager and a refused
    // configuration both give 0 and log nothing here.
    return manager && manager->ResetConfiguration(*config) ? 1 : 0;
}

uint8_t AudioSettings_get_qorvaAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && manager->IsAudioDisabled() ? 1 : 0;
}

// ---- AudioClip ----
float AudioClip_get_length(MonoObject* self) { return SelfOf<AudioClip>(self).GetLengthSec(); }
int32_t AudioClip_get_samples(MonoObject* self) { return static_cast<int32_t>(SelfOf<AudioClip>(self).GetSampleCount()); }
int32_t AudioClip_get_channels(MonoObject* self) { return SelfOf<AudioClip>(self).GetChannelCount(); }
int32_t AudioClip_get_frequency(MonoObject* self) { return SelfOf<AudioClip>(self).GetFrequency(); }
// Not a plain read for a legacy clip: ReadyToPlay may try to open its web or movie sound again, so
// a script that polls this property drives the opening.
uint8_t AudioClip_get_isReadyToPlay(MonoObject* self) { return SelfOf<AudioClip>(self).ReadyToPlay() ? 1 : 0; }
int32_t AudioClip_get_loadType(MonoObject* self) { return SelfOf<AudioClip>(self).GetLoadTypeValue(); }
// The result says that the request was taken, not that the data is there: AudioClip::LoadAudioData
// returns true even with audio off. Progress shows in AudioClip_get_loadState.
uint8_t AudioClip_LoadAudioData(MonoObject* self) { return SelfOf<AudioClip>(self).LoadAudioData() ? 1 : 0; }
uint8_t AudioClip_UnloadAudioData(MonoObject* self) { return SelfOf<AudioClip>(self).UnloadAudioData() ? 1 : 0; }
uint8_t AudioClip_get_preloadAudioData(MonoObject* self) { return SelfOf<AudioClip>(self).GetPreloadAudioData() ? 1 : 0; }
uint8_t AudioClip_get_loadInBackground(MonoObject* self) { return SelfOf<AudioClip>(self).GetLoadInBackground() ? 1 : 0; }

int32_t AudioClip_get_loadState(MonoObject* self)
{
    // A legacy clip has no loading stages to report: it is either ready (2) or not (0). Asking may
    // reopen its sound, as ReadyToPlay does.
    AudioClip& clip = SelfOf<AudioClip>(self);
    if (clip.IsLegacy())
        return clip.ReadyToPlay() ? 2 : 0;
    // The sound layer's states: loading container or sub-sound, loaded, failed.
    switch (clip.GetLoadState())
    {
        case 1:
        case 2: return 1;
        case 3: return 2;
        case 4: return 3;
        // Covers state 0, which SampleClip::GetLoadState also returns while audio is disabled.
        default: return 0;
    }
}

uint8_t AudioClip_GetData(MonoObject* self, MonoArray* data, int32_t offsetSamples)
{
    AudioClip& clip = SelfOf<AudioClip>(self);
    const int channels = clip.GetChannelCount();
    // Tested before the array is looked at, because the channel count is the divisor below. A
    // legacy clip whose sound is not open has 0 channels and ends here.
    if (channels < 1)
    {
        ErrorStringObject(Format("AudioClip.GetData failed; AudioClip %s contains no data", clip.GetName()), &clip);
        return 0;
    }
    int count = 0;
    float* values = ArrayFloats(data, "data", count);
    // The array length counts single values and the clip counts frames: 1000 floats of a stereo
    // clip ask for 500 frames. A remainder is dropped, so 1001 floats also ask for 500 and the
    // last one is not written. An empty array gives 0 without a message.
    return values && clip.GetData(values, static_cast<unsigned>(count / channels), static_cast<unsigned>(offsetSamples)) ? 1 : 0;
}

uint8_t AudioClip_SetData(MonoObject* self, MonoArray* data, int32_t offsetSamples)
{
    AudioClip& clip = SelfOf<AudioClip>(self);
    const int channels = clip.GetChannelCount();
    if (channels < 1)
    {
        ErrorStringObject(Format("AudioClip.SetData failed; AudioClip %s contains no data to set", clip.GetName()), &clip);
        return 0;
    }
    // The sign is tested first because -1 would turn into a huge unsigned number. A clip of 1000
    // frames takes offsets 0 to 999, and a clip without frames takes none.
    if (offsetSamples < 0 || static_cast<unsigned>(offsetSamples) >= clip.GetSampleCount())
        Scripting::RaiseArgumentException("AudioClip.SetData failed; invalid offsetSamples");
    int count = 0;
    const float* values = ArrayFloats(data, "data", count);
    // Unlike AudioClip_GetData, which answers 0, an empty array raises here. Past this point
    // values is not null, because ArrayFloats gives null only with count 0.
    if (count == 0)
        Scripting::RaiseArgumentException("AudioClip.SetData failed; invalid data");
    return clip.SetData(values, static_cast<unsigned>(count / channels), static_cast<unsigned>(offsetSamples)) ? 1 : 0;
}

MonoObject* AudioClip_Construct_Internal()
{
    // The new clip has no sound yet. AudioClip_Init_Internal, called with the wrapper returned
    // here, sets its format and creates the sound.
    AudioClip* clip = NewObject<AudioClip>(kMemAudio, kCreateObjectDefault);
    return Scripting::ScriptingWrapperFor(clip);
}

void AudioClip_Init_Internal(MonoObject* self, MonoString* name, int32_t lengthSamples, int32_t channels, int32_t frequency, uint8_t stream)
{
    AudioClip& clip = SelfOf<AudioClip>(self);
    ICallString text;
    text.SetStr(name);
    // CreateUserSound's result is not passed on, as this call returns nothing. A refused clip is
    // reported through the log.
    clip.CreateUserSound(text.AsUTF8().c_str(), lengthSamples, static_cast<int16_t>(channels), frequency, stream != 0);
}

// ---- AudioListener ----
float AudioListener_get_volume()
{
    AudioManager* manager = GetAudioManagerPtr();
    // Reads as 0, not as full volume, when there is no manager.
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

int32_t AudioListener_get_velocityUpdateMode(MonoObject* self) { return SelfOf<AudioListener>(self).GetVelocityUpdateMode(); }
void AudioListener_set_velocityUpdateMode(MonoObject* self, int32_t value) { SelfOf<AudioListener>(self).SetVelocityUpdateMode(value); }

void AudioListener_GetOutputDataHelper(MonoArray* samples, int32_t channel)
{
    AudioKit::ChannelGroup* master =
        MasterForQuery(channel, "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the audio project settings.",
                       "AudioListener.GetOutputDataHelper failed; invalid channel");
    // The array is checked even when master is null, so a null array raises with audio off as
    // well. An invalid channel has already raised by then and takes precedence.
    int count = 0;
    float* values = ArrayFloats(samples, "samples", count);
    // count is the length of the script's array and sets how many samples are fetched for the one
    // channel. An empty array gives null values and skips the call.
    if (master && values)
        master->getWaveData(values, count, channel);
}

void AudioListener_GetSpectrumDataHelper(MonoArray* samples, int32_t channel, int32_t window)
{
    AudioKit::ChannelGroup* master = MasterForQuery(
        channel, "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check the audio project settings.",
        "AudioListener.GetSpectrumDataHelper failed; invalid channel");
    int count = 0;
    float* values = ArrayFloats(samples, "samples", count);
    // Same rule as for the output data: nothing is written without a master group or with an empty
    // array, and the array length sets the size of the request.
    if (master && values)
        master->getSpectrum(values, count, channel, static_cast<AudioKit::FMOD_DSP_FFT_WINDOW>(window));
}

}  // extern "C"

void RegisterAudioMixerScriptingTables();

// The audio module's binding registration runs this before the video tables: the audio table, then
// the mixer, snapshot and group tables.
void RegisterAudioScriptingTables()
{
    RegisterBindingGroup(kAudioBindingNames, kAudioBindingFunctions);
    RegisterAudioMixerScriptingTables();
}

// The same names that RegisterAudioScriptingTables registers, without the mixer tables.
const char* const* GetAudioBindingNames() { return kAudioBindingNames; }
