/*
 * Reacts to output-device changes, supplies the 3D attenuation of a channel and passes the master
 * signal through while counting its frames. The device handler does not rebuild anything itself:
 * it selects the stored device again and leaves the outcome as flags on the AudioManager.
 * Attenuation comes from a query function kept in one file-level pointer, and is 1 until
 * SetChannelAttenuationQuery has set it.
 */
#include "Audio/AudioModuleCallbacks.h"

#include "Audio/AudioManager.h"
#include "Audio/sound/SoundChannel.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <cstring>

using namespace AudioKit;

namespace
{
ChannelAttenuationQuery gAttenuationQuery = nullptr;
}

void SetChannelAttenuationQuery(ChannelAttenuationQuery query) { gAttenuationQuery = query; }

FMOD_RESULT FMODSystemCallback(System* system, FMOD_SYSTEM_CALLBACKTYPE type, void*, void* data2)
{
    if (type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
    {
        int numDrivers = 0;
        const FMOD_RESULT result = system->getNumDrivers(&numDrivers);
        if (result != FMOD_OK)
            return result;
        // With no driver there is nothing to select, so the manager's flags stay as they are.
        if (numDrivers == 0)
            return FMOD_OK;
        AudioManager* manager = GetAudioManagerPtr();
        if (!manager)
            return FMOD_OK;
        // Success marks a pending configuration change; failure requests a reset instead, so one
        // event sets one or the other.
        if (manager->SetActiveOutputDevice(manager->m_ActiveOutputDeviceGUID))
        {
            manager->m_ConfigurationChangePending = true;
            manager->m_DeviceWasChanged = true;
        }
        else
        {
            // The device answer is only yes or no; the placeholder says which device was asked for.
            WarningString(Format("Default audio device was changed, but the audio system failed to initialize it (%s). Attempting to reset "
                                 "sound system.",
                                 "the selected output device is not available"));
            manager->m_ResetRequested = true;
        }
        return FMOD_OK;
    }
    if ((int)type == 7)
        return data2 != nullptr ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
    return FMOD_OK;
}

// Follows the channel's user data to its SoundChannelInstance and on to the owner, which the query
// is asked about. The kit's distance is ignored, and a break anywhere in that chain gives 1.
float FMODRolloffCallback(Channel* channel, float)
{
    void* userData = nullptr;
    if (!channel || channel->getUserData(&userData) != FMOD_OK)
        return 1.0f;
    SoundChannelInstance* instance = static_cast<SoundChannelInstance*>(SoundUserDataOwner(userData, kSoundChannelInstanceTypeText));
    if (!instance || !instance->m_Owner || !gAttenuationQuery)
        return 1.0f;
    // Starts false, so a query that leaves it alone counts as no answer: 0.25 with answered true
    // gives 0.25, with false 1.
    bool answered = false;
    const float attenuation = gAttenuationQuery(instance->m_Owner, answered);
    return answered ? attenuation : 1.0f;
}

// For 512 frames of 2 channels, 4,096 bytes are copied and dsptick moves by 512. The output
// channel count is ignored, so out must have room for frames * inChannels floats and must not
// overlap in.
int32_t MasterDSPProcess(PluginEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
{
    state->hostinfo->dsptick += frames;
    std::memcpy(out, in, (size_t)frames * inChannels * sizeof(float));
    return 0;
}
