#pragma once
// Native audio plug-in effects: the records a plug-in shares with the host byte for byte, the
// wrapper that turns a definition into a kit DSP description with adapting callbacks, and the
// audio manager's list of known definitions.
#include "Platform/AudioKit/AudioKit.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct PluginEffectState;
typedef int32_t (*PluginEffectCallback)(PluginEffectState* state);
typedef int32_t (*PluginEffectProcessCallback)(PluginEffectState* state, float* inbuffer, float* outbuffer, unsigned int length,
                                               int inchannels, int outchannels);
typedef int32_t (*PluginEffectSetPositionCallback)(PluginEffectState* state, unsigned int position);
typedef int32_t (*PluginEffectSetFloatParameterCallback)(PluginEffectState* state, int index, float value);
typedef int32_t (*PluginEffectGetFloatParameterCallback)(PluginEffectState* state, int index, float* value, char* valuestr);

struct PluginEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultval;
    uint8_t reserved[12];
};
static_assert(sizeof(PluginEffectParameterDefinition) == 64, "parameter record is 64 bytes");

enum
{
    kPluginEffectFlagSideChainTarget = 1,
    kPluginEffectFlagSpatializer = 2,
};

struct PluginEffectDefinition
{
    uint32_t reserved[5];
    uint32_t paramdefcount;
    uint32_t flags;
    uint32_t padding;
    char name[32];
    PluginEffectCallback create;
    PluginEffectCallback release;
    PluginEffectCallback reset;
    PluginEffectProcessCallback process;
    PluginEffectSetPositionCallback setposition;
    PluginEffectParameterDefinition* paramdefs;
    PluginEffectSetFloatParameterCallback setfloatparameter;
    PluginEffectGetFloatParameterCallback getfloatparameter;
    void* reservedCallback;
};
static_assert(sizeof(PluginEffectDefinition) == 136, "definition record is 136 bytes");
static_assert(offsetof(PluginEffectDefinition, name) == 32 && offsetof(PluginEffectDefinition, create) == 64 &&
                  offsetof(PluginEffectDefinition, paramdefs) == 104 && offsetof(PluginEffectDefinition, reservedCallback) == 128,
              "definition offsets");

// Written by the audio manager, read by every effect's adapters.
struct PluginHostInfo
{
    uint64_t dsptick;
    uint32_t flags;  // bit 0 playing, bit 1 paused
    uint32_t samplerate;
    uint32_t dspbufferlength;
};
static_assert(offsetof(PluginHostInfo, samplerate) == 12 && offsetof(PluginHostInfo, dspbufferlength) == 16, "host information offsets");
PluginHostInfo& GetPluginHostInfo();

class PluginEffectWrapper;
// A spatializer's own distance law: (state, distance, the engine's attenuation, out result), 0 on success.
typedef int32_t (*SpatializerDistanceAttenuationCallback)(PluginEffectState* state, float distance, float attenuation, float* result);

// Filled by the audio source before every mix, read by the spatializer while it processes.
struct SpatializerData
{
    float listenermatrix[16];  // the listener's world-to-local matrix
    float sourcematrix[16];    // the source's local-to-world matrix
    float spatialblend;        // [0, 1]
    float reverbzonemix;       // [0, 1.1]
    float spread;              // degrees, [0, 360]
    float stereopan;           // [-1, 1]
    SpatializerDistanceAttenuationCallback distanceattenuationcallback;  // set by the plug-in, may be null
};
static_assert(sizeof(SpatializerData) == 152 && offsetof(SpatializerData, spatialblend) == 128 &&
                  offsetof(SpatializerData, distanceattenuationcallback) == 144,
              "spatializer record is 152 bytes");

struct PluginEffectState
{
    int32_t structsize;
    uint32_t samplerate;
    uint64_t currdsptick;
    uint64_t prevdsptick;
    float* sidechainbuffer;
    void* effectdata;
    uint32_t flags;
    uint32_t padding;
    PluginHostInfo* hostinfo;
    SpatializerData* spatializerdata;
    uint32_t dspbufferlength;
    uint32_t hostapiversion;
    uint8_t reserved[8];
    uint8_t unused[32];
    PluginEffectWrapper* wrapper;
    AudioKit::DSP* dsp;
};
static_assert(sizeof(PluginEffectState) == 128, "state record is 128 bytes");
static_assert(offsetof(PluginEffectState, flags) == 40 && offsetof(PluginEffectState, hostinfo) == 48 &&
                  offsetof(PluginEffectState, dspbufferlength) == 64 && offsetof(PluginEffectState, hostapiversion) == 68 &&
                  offsetof(PluginEffectState, wrapper) == 112 && offsetof(PluginEffectState, dsp) == 120,
              "state offsets");

enum
{
    kPluginStateFlagSideChainTarget = 8,
    kPluginHostApiVersion = 0x10300,
};

class PluginEffectWrapper
{
public:
    explicit PluginEffectWrapper(const PluginEffectDefinition& definition);
    void AddRef() { m_RefCount.fetch_add(1); }
    void Release();

    AudioKit::FMOD_DSP_DESCRIPTION m_Description;
    PluginEffectDefinition m_Definition;
    std::vector<AudioKit::FMOD_DSP_PARAMETERDESC> m_ParameterDescriptions;
    std::vector<PluginEffectParameterDefinition> m_Parameters;
    std::vector<std::vector<char> > m_DescriptionTexts;

    // Only Release destroys a wrapper.
    ~PluginEffectWrapper() {}

private:
    std::atomic<int> m_RefCount{0};
};

struct PluginEffectEntry
{
    explicit PluginEffectEntry(const PluginEffectDefinition& definition);
    ~PluginEffectEntry();
    PluginEffectEntry(const PluginEffectEntry&) = delete;
    PluginEffectEntry& operator=(const PluginEffectEntry&) = delete;

    // A new unit on the system, or null; spatializer data goes to the out pointer when one is made.
    AudioKit::DSP* CreateDSP(AudioKit::System* system, void* effectData, float* sideChainBuffer, SpatializerData** spatializerData);

    PluginEffectWrapper* wrapper;
    bool kept;
    int dspType;  // 0: a plug-in effect
};

// The audio manager's entries after asking every loaded plug-in again (null and 0 when empty or
// audio is disabled).
PluginEffectEntry** UpdatePluginEffectDefinitions(int& count);
void GetSpatializerEffects(std::vector<PluginEffectEntry*>& out);

// Where the definitions come from: the loaded native plug-ins (tests install their own).
struct PluginEffectSource
{
    int (*getPluginCount)();
    int (*getDefinitions)(int index, PluginEffectDefinition*** definitions);
};
void SetPluginEffectSource(const PluginEffectSource* source);

// The kit adapters every wrapper installs.
AudioKit::FMOD_RESULT PluginDSP_Create(AudioKit::FMOD_DSP_STATE* dspState);
AudioKit::FMOD_RESULT PluginDSP_Release(AudioKit::FMOD_DSP_STATE* dspState);
AudioKit::FMOD_RESULT PluginDSP_Reset(AudioKit::FMOD_DSP_STATE* dspState);
AudioKit::FMOD_RESULT PluginDSP_Process(AudioKit::FMOD_DSP_STATE* dspState, float* in, float* out, unsigned int frames, int inChannels,
                                        int outChannels);
AudioKit::FMOD_RESULT PluginDSP_SetPosition(AudioKit::FMOD_DSP_STATE* dspState, unsigned int position);
AudioKit::FMOD_RESULT PluginDSP_SetParameter(AudioKit::FMOD_DSP_STATE* dspState, int index, float value);
AudioKit::FMOD_RESULT PluginDSP_GetParameter(AudioKit::FMOD_DSP_STATE* dspState, int index, float* value, char* valuestr);
