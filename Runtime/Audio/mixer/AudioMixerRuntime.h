#pragma once
// A live mixer inside the audio kit: one channel group per mixer group, a chain of units per group
// (the constant's effects, then a metering fader), snapshot transitions evaluated on the main thread
// once per frame, exposed-parameter overrides, the push of changed values into the kit, and the
// suspension of an idle mixer. The internal units are plug-in effect definitions run through the
// plug-in adapters; their process callbacks run on the kit's mixer thread and share single 32-bit
// words with the main thread.
#include "Audio/mixer/AudioMixerConstant.h"
#include "Platform/AudioKit/AudioKit.h"

#include <cstdint>

struct PluginEffectDefinition;
struct PluginEffectState;

enum AudioMixerTransitionType
{
    kMixerTransitionLinear = 0,
    kMixerTransitionSmoothStep = 1,
    kMixerTransitionSquared = 2,
    kMixerTransitionSquareRoot = 3,
    kMixerTransitionBrickwallStart = 4,
    kMixerTransitionBrickwallEnd = 5,
};

enum
{
    kFaderApplyGain = 1,
    kFaderMetering = 2,
    kFaderLevelTracking = 4,
};

struct AudioMixerChannelMeter
{
    float peak, peakHold, meanSquare, meanSquareHold;
    int32_t peakHoldCounter, meanSquareHoldCounter;
};

struct AudioMixerFaderState
{
    float targetGain;
    float currentGain;
    float meanSquareCoefficient;
    float peakDecay;
    float holdDecay;
    float level;
    int32_t holdTime;
    uint32_t flags;
    int32_t wakeCountdown;
    AudioMixerChannelMeter channelMeters[8];
    float maxPeak, maxPeakHold, maxMeanSquare, maxMeanSquareHold;
};

struct DuckVolumeState
{
    float envelope;
    float gain;
    float threshold, ratio, attackTime, releaseTime, makeupGain, knee, sidechainMix;
};

struct EffectMemory
{
    AudioKit::DSP* dsp;
    AudioKit::DSPConnection* wetConnection;
    AudioKit::DSPConnection* dryConnection;
    float wetLevel;
    float currentSendLevel;
    float* sideChainBuffer;
};

struct AudioMixerMemory
{
    AudioKit::ChannelGroup** groupChannelGroups;
    AudioKit::DSP** vuFaderDSPs;
    AudioMixerFaderState* embeddedFaderStates;
    AudioMixerFaderState* vuFaderStates;
    EffectMemory* effectMemories;
    uint64_t numParameters;
    float* sourceValues;
    float* currentValues;
    float* appliedValues;
    uint8_t* changed;
    float* exposedOverrides;
    float transitionProgress;
    float transitionDuration;
    float* weightedTargetValues;
    bool isWeightedTransition;
    int targetSnapshotIndex;
    uint8_t* groupMuted;
    AudioKit::ChannelGroup* muteChannelGroup;
    float* sideChainBuffers;
    const AudioMixerConstant* constant;
    // The kit's mixing rate (for waking the master).
    int sampleRate;
    // Scratch of the per-frame push: the G group volumes then the E wet levels, in decibels and as
    // gains, converted in one pass.
    float* levelDecibels;
    float* levelGains;
};

// Null when the constant cannot be run (no snapshot, too few side-chain buffers).
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant* constant, AudioKit::System* system, AudioMixerAllocator& allocator,
                                         int startSnapshotIndex, bool enableSuspend);
void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant* constant, AudioKit::System* system,
                             AudioMixerAllocator& allocator);
void UpdateAudioMixerMemory(AudioMixerMemory* memory, float deltaTime, AudioKit::System* system, float suspendThreshold);

void SetTransitionTarget(AudioMixerMemory* memory, int snapshotIndex, float duration);
void SetWeightedTransitionTarget(AudioMixerMemory* memory, const int* snapshotIndices, const float* weights, int count, float duration);
void SetExposedOverride(AudioMixerMemory* memory, int exposedIndex, float value);
void ClearExposedOverride(AudioMixerMemory* memory, int exposedIndex);
void ClearAllExposedOverrides(AudioMixerMemory* memory);
float GetExposedValue(const AudioMixerMemory* memory, int exposedIndex);
AudioKit::ChannelGroup* GetGroupChannelGroupByGUID(const AudioMixerMemory* memory, const QorvaGUID& guid);
void SetGroupMute(AudioMixerMemory* memory, int groupIndex, bool muted);
void UpdateEffectBypass(const AudioMixerConstant* constant, AudioMixerMemory* memory);
void ConnectMixerOutput(AudioMixerMemory* memory, AudioKit::ChannelGroup* destination);
void ResumeMixerMemory(AudioMixerMemory* memory);
bool IsChannelGroupPlaying(AudioKit::ChannelGroup* group);
float InterpolateParameter(float from, float to, float t, uint32_t transitionType);
void InitFaderState(AudioMixerFaderState& state, float rate);

// The internal units' definitions and callbacks (for tests and the plug-in adapters).
const PluginEffectDefinition& GetMixerUnitDefinition(const char* name);
int32_t FaderProcess(PluginEffectState* state, float* in, float* out, unsigned length, int inChannels, int outChannels);
int32_t SendProcess(PluginEffectState* state, float* in, float* out, unsigned length, int inChannels, int outChannels);
int32_t ReceiveProcess(PluginEffectState* state, float* in, float* out, unsigned length, int inChannels, int outChannels);
int32_t DuckVolumeCreate(PluginEffectState* state);
int32_t DuckVolumeRelease(PluginEffectState* state);
int32_t DuckVolumeProcess(PluginEffectState* state, float* in, float* out, unsigned length, int inChannels, int outChannels);
int32_t DuckVolumeSetFloatParameter(PluginEffectState* state, int index, float value);
