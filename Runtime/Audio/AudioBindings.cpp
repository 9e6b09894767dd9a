// The audio classes' internal calls that reach the mix: the listener's output and spectrum of
// everything heard (the master group) and a source's of its own sound.

#include "Audio/AudioListener.h"
#include "Audio/AudioManager.h"
#include "Audio/AudioSource.h"

#include "AudioModuleBindings.gen.h"
#include "Foundation/Log/Log.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"

namespace
{
AudioSource* SourceOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return static_cast<AudioSource*>(native);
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
