#pragma once
// The kit callbacks the audio manager installs: output-device changes, 3D rolloff and the master unit.
#include "Audio/PluginEffects.h"
#include "Platform/AudioKit/AudioKit.h"

AudioKit::FMOD_RESULT FMODSystemCallback(AudioKit::System* system, AudioKit::FMOD_SYSTEM_CALLBACKTYPE type, void* data1, void* data2);
float FMODRolloffCallback(AudioKit::Channel* channel, float distance);
int32_t MasterDSPProcess(PluginEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels);

// The attenuation of the sound source that owns a channel (sources bring theirs); null answers 1.
typedef float (*ChannelAttenuationQuery)(void* channelOwner, bool& answered);
void SetChannelAttenuationQuery(ChannelAttenuationQuery query);
