/*
 * Turns an AudioMixerConstant into a live graph of channel groups and DSP units and keeps it
 * moving between snapshots. CreateAudioMixerMemory wires the graph; after that
 * UpdateAudioMixerMemory advances the transition, evaluates the parameters, lays exposed overrides
 * over them and pushes what changed. Transition targets and overrides are stored by their setters
 * and take effect in the next update. The process callbacks near the end run on the mixer thread
 * and share the fader states and effect memories with the update, which writes target gains and
 * wet levels and reads back the level and wake countdown. The record keeps a pointer to the
 * constant, so the constant must outlive it.
 */
#include "Audio/mixer/AudioMixerRuntime.h"

#include "Audio/PluginEffects.h"
#include "Audio/mixer/AudioMixerMath.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace AudioKit;

namespace
{
const char* const kRuntimeFile = "Runtime/Audio/mixer/audiomixerruntime";
// Marks an exposed slot that has no override. The same value seeds appliedValues at creation,
// where it differs from every finite parameter, and GetExposedValue returns it for an index out of
// range.
const float kNoOverride = -std::numeric_limits<float>::infinity();

// Kit failures go to the console, not the log; the operation goes on.
FMOD_RESULT MixerCheck(FMOD_RESULT result, int line)
{
    if (result != FMOD_OK)
        printf_console("FMOD error in %s line %d: code=%s (%d)\n", kRuntimeFile, line, FMOD_ErrorString(result), (int)result);
    return result;
}
// A macro, so that __LINE__ is the line of the wrapped call. The call is evaluated once and its
// result is passed through, so it can stand inside a condition.
#define MIXER_CHECK(call) MixerCheck((call), __LINE__)

// ---- the internal units' definitions ----
void SetParameter(PluginEffectParameterDefinition& p, const char* name, const char* unit, const char* description, float min, float max,
                  float defaultValue, float extra1, float extra2)
{
    std::memset(&p, 0, sizeof(p));
    std::snprintf(p.name, sizeof(p.name), "%s", name);
    std::snprintf(p.unit, sizeof(p.unit), "%s", unit);
    // Name and unit are copied and cut to fit, but the description is kept by address, so it has
    // to be a string that lives as long as the definition, such as a literal.
    p.description = description;
    p.min = min;
    p.max = max;
    p.defaultval = defaultValue;
    // Two more floats the host copies without reading.
    std::memcpy(p.reserved, &extra1, sizeof(float));
    std::memcpy(p.reserved + 4, &extra2, sizeof(float));
}

// duckVolume.paramdefs points into this same object, so a copy would still refer to the array of
// the original. Units() hands out one instance by const reference.
struct UnitDefinitions
{
    PluginEffectDefinition embeddedFader, vuFader, send, receive, duckVolume, none;
    PluginEffectParameterDefinition duckParameters[7];
    UnitDefinitions()
    {
        PluginEffectDefinition* all[] = {&embeddedFader, &vuFader, &send, &receive, &duckVolume, &none};
        for (PluginEffectDefinition* d : all)
        {
            // Callbacks that are not assigned below stay null: the faders, the send and the
            // receive have only a process function, and `none` keeps an empty name and no
            // callbacks.
            std::memset(d, 0, sizeof(*d));
            d->reserved[0] = 136;
            d->reserved[1] = 64;
        }
        const auto name = [](PluginEffectDefinition& d, const char* text) { std::snprintf(d.name, sizeof(d.name), "%s", text); };
        name(embeddedFader, "EmbeddedFader");
        embeddedFader.process = FaderProcess;
        name(vuFader, "VUFader");
        vuFader.process = FaderProcess;
        name(send, "Send");
        send.process = SendProcess;
        name(receive, "Receive");
        receive.flags = kPluginEffectFlagSideChainTarget;
        receive.process = ReceiveProcess;
        name(duckVolume, "Duck Volume");
        duckVolume.flags = kPluginEffectFlagSideChainTarget;
        duckVolume.paramdefcount = 7;
        duckVolume.paramdefs = duckParameters;
        duckVolume.create = DuckVolumeCreate;
        duckVolume.release = DuckVolumeRelease;
        duckVolume.process = DuckVolumeProcess;
        duckVolume.setfloatparameter = DuckVolumeSetFloatParameter;
        // The entry point travels as an untyped pointer, so its user must cast it back to the
        // exact signature. The compiler will not notice if the two drift apart.
        duckVolume.reservedCallback = reinterpret_cast<void*>(&DuckVolumeGetMeterValuesEntry);
        // The position in this table is the parameter index: DuckVolumeCreate and
        // DuckVolumeSetFloatParameter use it as an offset from the threshold field. Reordering
        // entries means reordering the fields of DuckVolumeState too.
        SetParameter(duckParameters[0], "Threshold", "dB", "Sidechain threshold above which ducking is applied", -80, 0, -10, 1, 1);
        SetParameter(duckParameters[1], "Ratio", "%", "Ducking ratio", 0.2f, 10, 2, 1, 1);
        SetParameter(duckParameters[2], "Attack Time", "s", "Attack time for sidechain level detector", 0, 10, 0.1f, 1, 3);
        SetParameter(duckParameters[3], "Release Time", "s", "Release time for sidechain level detector", 0, 10, 0.3f, 1, 3);
        SetParameter(duckParameters[4], "Make-up Gain", "dB", "Make-up gain", -80, 40, 0, 1, 1);
        SetParameter(duckParameters[5], "Knee", "dB", "Sharpness of compression curve knee", 0, 50, 10, 1, 1);
        SetParameter(duckParameters[6], "Sidechain Mix", "%",
                     "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0, 1, 1, 100, 1);
    }
    // Two floats whatever the name and count: the envelope and the gain in decibels.
    static int32_t DuckVolumeGetMeterValuesEntry(PluginEffectState* state, const char*, float* values, int)
    {
        const DuckVolumeState* duck = state ? static_cast<const DuckVolumeState*>(state->effectdata) : nullptr;
        if (!duck || !values)
            return 0;
        // The envelope is a mean power, hence the factor 10, while the gain is an amplitude, hence
        // 20. An envelope of 0.01 reads -20 dB and a gain of 0.5 reads about -6 dB.
        values[0] = 10.0f * std::log10(duck->envelope);
        values[1] = 20.0f * std::log10(duck->gain);
        return 0;
    }
};

const UnitDefinitions& Units()
{
    // Built on the first call and kept at one address until the program ends, which the pointer
    // from the duck definition to its parameter table relies on.
    static const UnitDefinitions units;
    return units;
}

DSP* CreateUnit(const PluginEffectDefinition& definition, System* system, void* effectData, float* sideChainBuffer)
{
    // The wrapper lives on in the unit's state; the entry only for this call.
    PluginEffectEntry entry(definition);
    return entry.CreateDSP(system, effectData, sideChainBuffer, nullptr);
}

PluginEffectEntry* FindPluginEffect(const AudioMixerConstant& constant, int type)
{
    // Plug-in types count from 1000 into the name buffer: type 1000 is its first string, type 1003
    // its fourth. Both callers have ruled out smaller types, which would wrap to a huge index
    // here.
    const char* name = GetMixerBufferString(constant.pluginEffectNameBuffer.Get(), constant.pluginEffectNameBufferSize, (uint32_t)(type - 1000));
    if (!name)
        return nullptr;
    int count = 0;
    PluginEffectEntry** entries = UpdatePluginEffectDefinitions(count);
    // Plug-ins are matched by name at each call, because the stored type is only a position in
    // this mixer's own name list. The first entry of that name wins.
    for (int i = 0; i < count; ++i)
        if (entries[i]->dspType == 0 && std::strcmp(entries[i]->wrapper->m_Definition.name, name) == 0)
            return entries[i];
    return nullptr;
}

bool IsSideChainTarget(const AudioMixerConstant& constant, const EffectConstant& effect)
{
    if (effect.type == kMixerEffectReceive || effect.type == kMixerEffectDuckVolume)
        return true;
    if (effect.type < kMixerEffectFirstPlugin)
        return false;
    // For a plug-in its own definition decides. One that is not installed is no target and needs
    // no buffer, so the count of targets depends on the plug-ins present.
    const PluginEffectEntry* entry = FindPluginEffect(constant, effect.type);
    return entry && (entry->wrapper->m_Definition.flags & kPluginEffectFlagSideChainTarget);
}

bool WantsBypass(const AudioMixerConstant& constant, const EffectConstant& effect, float wetLevel)
{
    // Three reasons can switch an effect off, but not all types listen to them. Built-in and
    // plug-in effects (type 0 and up) obey all three; a send obeys only a wet level of 0, so the
    // group's bypass flag leaves it running; receives, duck volumes and embedded faders are never
    // bypassed from here.
    const bool off = wetLevel == 0.0f || constant.groups[effect.groupConstantIndex].bypassEffects || effect.bypass;
    return off && (effect.type >= 0 || (effect.type == kMixerEffectSend && wetLevel == 0.0f));
}

void ApplyBypass(const AudioMixerConstant& constant, const EffectConstant& effect, EffectMemory& memory)
{
    const bool wanted = WantsBypass(constant, effect, memory.wetLevel);
    // The unit is asked for its state first, so setBypass is called only on a real change. If the
    // query fails, the unit counts as not bypassed.
    bool current = false;
    MIXER_CHECK(memory.dsp->getBypass(&current));
    if (current != wanted)
        MIXER_CHECK(memory.dsp->setBypass(wanted));
}

template<class T>
T* Zeroed(AudioMixerAllocator& allocator, size_t count)
{
    // A count of 0 gives null just as a failed allocation does, so callers pass at least 1 where
    // the array may be empty. T must be valid as all-zero bytes and need no destructor, since
    // FreeArrays only returns the memory.
    return static_cast<T*>(allocator.AllocateZeroed(count, sizeof(T)));
}

void FreeArrays(AudioMixerMemory* m, AudioMixerAllocator& allocator)
{
    // Releases memory only; the kit objects must be gone already. It also serves a half-built
    // record, because the record starts zeroed and Free skips null. The record itself goes last,
    // as its pointers are read until then.
    allocator.Free(m->groupMuted);
    allocator.Free(m->vuFaderStates);
    allocator.Free(m->embeddedFaderStates);
    allocator.Free(m->groupChannelGroups);
    allocator.Free(m->vuFaderDSPs);
    allocator.Free(m->effectMemories);
    allocator.Free(m->sourceValues);
    allocator.Free(m->currentValues);
    allocator.Free(m->appliedValues);
    allocator.Free(m->changed);
    allocator.Free(m->weightedTargetValues);
    allocator.Free(m->exposedOverrides);
    allocator.Free(m->sideChainBuffers);
    allocator.Free(m->levelDecibels);
    allocator.Free(m->levelGains);
    allocator.Free(m);
}

void ApplyParameterChanges(AudioMixerMemory* m)
{
    const AudioMixerConstant& c = *m->constant;
    // Every group volume and wet level to a gain in one pass (levels without a parameter read -100 dB).
    const uint32_t G = c.numGroups;
    // Groups fill slots 0 to G - 1 and effect j takes slot G + j, so with 3 groups effect 0 is in
    // slot 3. The gains come back in the same layout. Unchanged levels are converted too; the
    // change flags only decide what is pushed.
    for (uint32_t j = 0; j < G; ++j)
        m->levelDecibels[j] = m->currentValues[c.groups[j].volumeIndex];
    for (uint32_t j = 0; j < c.numEffects; ++j)
        m->levelDecibels[G + j] = c.effects[j].wetMixLevelIndex != kMixerNoIndex ? m->currentValues[c.effects[j].wetMixLevelIndex] : -100.0f;
    DecibelsToLinear(m->levelDecibels, m->levelGains, (size_t)G + c.numEffects);
    for (uint32_t j = 0; j < c.numGroups; ++j)
    {
        const GroupConstant& group = c.groups[j];
        ChannelGroup* channelGroup = m->groupChannelGroups[j];
        if (m->changed[group.volumeIndex])
        {
            const float v = m->levelGains[j];
            // At creation the gain flag goes to the metering fader, and an embedded fader in the
            // group takes it over. Only the holder of the flag gets the new target, so the group's
            // volume is applied once, at the place in the chain where that fader sits.
            AudioMixerFaderState* states[2] = {&m->vuFaderStates[j], &m->embeddedFaderStates[j]};
            for (AudioMixerFaderState* state : states)
                if (state->flags & kFaderApplyGain)
                {
                    state->targetGain = v;
                    if (channelGroup)
                        MIXER_CHECK(channelGroup->setMixVolume(v));
                }
        }
        if (m->changed[group.pitchIndex] && channelGroup)
            channelGroup->setPitch(m->currentValues[group.pitchIndex]);
    }
    for (uint32_t j = 0; j < c.numEffects; ++j)
    {
        const EffectConstant& effect = c.effects[j];
        EffectMemory& memory = m->effectMemories[j];
        if (!memory.dsp)
            continue;
        if (effect.wetMixLevelIndex != kMixerNoIndex && m->changed[effect.wetMixLevelIndex])
        {
            const float e = m->levelGains[G + j];
            // A send has no wet connection, so storing the level is the whole push: SendProcess
            // reads it on the mixer thread and ramps towards it.
            memory.wetLevel = e;
            if (memory.wetConnection)
            {
                MIXER_CHECK(memory.wetConnection->setMix(e));
                if (memory.dryConnection)
                {
                    const uint32_t p = effect.prevEffectIndex;
                    const float previous = p != kMixerNoIndex && m->effectMemories[p].dryConnection ? m->effectMemories[p].wetLevel : 0.0f;
                    MIXER_CHECK(memory.dryConnection->setMix(DecibelToLinear(previous) * (1.0f - e)));
                }
            }
            // The level has just changed, and reaching or leaving 0 can change whether the unit
            // should be bypassed.
            ApplyBypass(c, effect, memory);
        }
        for (uint32_t k = 0; k < effect.numParameters; ++k)
        {
            const uint32_t index = effect.parameterIndices[k];
            if (!m->changed[index])
                continue;
            // A value the kit rejects as an invalid float is not reported. A NaN counts as changed
            // in every update, so it would otherwise print a message each frame.
            const FMOD_RESULT result = memory.dsp->setParameter((int)k, m->currentValues[index]);
            if (result != FMOD_ERR_INVALID_FLOAT)
                MIXER_CHECK(result);
        }
    }
    // The whole array is taken over, including values whose effect has no unit or whose push
    // failed. Those are not tried again until the value changes.
    std::memcpy(m->appliedValues, m->currentValues, (size_t)m->numParameters * sizeof(float));
}

void EvaluateSnapshotTransition(AudioMixerMemory* m)
{
    const float t = m->transitionProgress;
    const size_t P = (size_t)m->numParameters;
    if (m->isWeightedTransition)
    {
        // A weighted target has no snapshot of its own, so there are no transition types to follow
        // and every parameter moves linearly. From -20 to -10 at t = 0.25 gives -17.5.
        for (size_t k = 0; k < P; ++k)
        {
            const float a = m->sourceValues[k], b = m->weightedTargetValues[k];
            m->currentValues[k] = a == b ? b : a + (b - a) * t;
        }
        return;
    }
    const SnapshotConstant& target = m->constant->snapshots[(size_t)m->targetSnapshotIndex];
    // Every parameter is first evaluated with the snapshot's default type; the loop below then
    // recomputes those with a type of their own. The order matters, since the second result has to
    // replace the first.
    for (size_t k = 0; k < P; ++k)
        m->currentValues[k] = InterpolateParameter(m->sourceValues[k], target.values[k], t, target.defaultTransitionType);
    for (uint32_t n = 0; n < target.numTransitions; ++n)
    {
        const uint32_t k = target.transitionIndices[n];
        m->currentValues[k] = InterpolateParameter(m->sourceValues[k], target.values[k], t, target.transitionTypes[n]);
    }
}
}  // namespace

const PluginEffectDefinition& GetMixerUnitDefinition(const char* name)
{
    // The search compares names exactly and `name` must not be null. An unknown name yields the
    // cleared `none` definition rather than null, so a caller has to look at its name or callbacks
    // to tell.
    const UnitDefinitions& u = Units();
    for (const PluginEffectDefinition* d : {&u.embeddedFader, &u.vuFader, &u.send, &u.receive, &u.duckVolume})
        if (std::strcmp(d->name, name) == 0)
            return *d;
    return u.none;
}

void InitFaderState(AudioMixerFaderState& state, float rate)
{
    // The mean square covers about 99% of a step in 0.3 s, and the peak falls to about a tenth (20
    // dB) in 1.7 s. At 48000 Hz that is spread over 14400 and 81600 frames. OneMinusPowerRoot
    // gives the share lost per frame, so the peak's factor is 1 minus it.
    state.meanSquareCoefficient = OneMinusPowerRoot(0.99f, 0.3f * rate);
    state.peakDecay = 1.0f - OneMinusPowerRoot(0.9f, 1.7f * rate);
    // Both hold values count in frames: the hold stays for 2 s (96000 frames at 48000 Hz), then
    // shrinks by this factor per frame, to roughly a third of itself within a second.
    state.holdTime = (int32_t)(2.0f * rate);
    state.holdDecay = FastExp2(kFastLog2Of10 * (-0.5f / rate));
}

float InterpolateParameter(float a, float b, float t, uint32_t type)
{
    // Equal ends return at once, so two equal infinities give that infinity; the subtraction below
    // would make NaN of them.
    if (a == b)
        return b;
    // From a = -40 to b = 0 at t = 0.25: linear gives -30, smooth step -33.75, squared -37.5 and
    // square root -20. Brickwall start is already at 0, as it jumps with the first progress, and
    // brickwall end still reads -40 until t reaches 1.
    switch (type)
    {
        case kMixerTransitionLinear: return a + (b - a) * t;
        case kMixerTransitionSmoothStep:
        {
            const float u = std::min(std::max(t, 0.0f), 1.0f);
            return a + (b - a) * (3.0f * u * u - 2.0f * u * u * u);
        }
        case kMixerTransitionSquared: return a + (b - a) * t * t;
        case kMixerTransitionSquareRoot: return a + (b - a) * std::sqrt(t);
        case kMixerTransitionBrickwallStart: return t > 1e-9f ? b : a;
        case kMixerTransitionBrickwallEnd: return t < 1.0f ? a : b;
        default: return 0.0f;
    }
}

AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant* constant, System* system, AudioMixerAllocator& allocator,
                                         int startSnapshotIndex, bool enableSuspend)
{
    if (!constant || !system || constant->numSnapshots == 0 || constant->numGroups == 0)
        return nullptr;
    const AudioMixerConstant& c = *constant;
    // Every side-chain target needs a buffer of its own.
    uint32_t targets = 0;
    for (uint32_t j = 0; j < c.numEffects; ++j)
        targets += IsSideChainTarget(c, c.effects[j]) ? 1 : 0;
    // Checked before anything is allocated. Step 7 hands out buffers by counting up without a
    // bound of its own, so one target too many would get a pointer past the end of the block.
    if (targets > c.numSideChainBuffers)
        return nullptr;
    // 1. The start snapshot, clamped.
    startSnapshotIndex = std::min(std::max(startSnapshotIndex, 0), (int)c.numSnapshots - 1);
    const uint32_t G = c.numGroups, E = c.numEffects;
    const size_t P = c.GetNumParameters();
    // 2. The record and its group and effect arrays.
    AudioMixerMemory* m = Zeroed<AudioMixerMemory>(allocator, 1);
    if (!m)
        return nullptr;
    m->constant = constant;
    m->embeddedFaderStates = Zeroed<AudioMixerFaderState>(allocator, G);
    m->vuFaderStates = Zeroed<AudioMixerFaderState>(allocator, G);
    m->groupChannelGroups = Zeroed<ChannelGroup*>(allocator, G);
    m->vuFaderDSPs = Zeroed<DSP*>(allocator, G);
    m->effectMemories = Zeroed<EffectMemory>(allocator, std::max<uint32_t>(E, 1));
    m->groupMuted = Zeroed<uint8_t>(allocator, G);
    m->numParameters = P;
    // At least one element, so that a null below always means a failed allocation and not a
    // constant without parameters.
    const size_t values = std::max<size_t>(P, 1);
    m->sourceValues = Zeroed<float>(allocator, values);
    m->currentValues = Zeroed<float>(allocator, values);
    m->appliedValues = Zeroed<float>(allocator, values);
    m->changed = Zeroed<uint8_t>(allocator, values);
    m->weightedTargetValues = Zeroed<float>(allocator, values);
    m->exposedOverrides = Zeroed<float>(allocator, std::max<uint32_t>(c.numExposedParameters, 1));
    m->levelDecibels = Zeroed<float>(allocator, (size_t)G + E);
    m->levelGains = Zeroed<float>(allocator, (size_t)G + E);
    if (!m->levelDecibels || !m->levelGains || !m->embeddedFaderStates || !m->vuFaderStates || !m->groupChannelGroups || !m->vuFaderDSPs || !m->effectMemories || !m->groupMuted ||
        !m->sourceValues || !m->currentValues || !m->appliedValues || !m->changed || !m->weightedTargetValues || !m->exposedOverrides)
    {
        // No kit object exists yet at this point, so returning the memory is the whole cleanup.
        // Creation that can fail this way has to stay above the first createChannelGroup.
        FreeArrays(m, allocator);
        return nullptr;
    }
    // 3. The muted group every source of a muted group plays into.
    if (MIXER_CHECK(system->createChannelGroup("MuteGroup", &m->muteChannelGroup)) == FMOD_OK && m->muteChannelGroup)
        MIXER_CHECK(m->muteChannelGroup->setMute(true));
    // 4. The format.
    int rate = 48000, outputChannels = 8;
    if (system->getSoftwareFormat(&rate, nullptr, &outputChannels, nullptr, nullptr, nullptr) != FMOD_OK)
        rate = 48000, outputChannels = 8;
    unsigned bufferLength = 0;
    // With a length of 0 no side-chain block is allocated. The mixer still works: sends then get
    // no unit, and receives run without a buffer and pass their input through.
    if (MIXER_CHECK(system->getDSPBufferSize(&bufferLength, nullptr)) != FMOD_OK)
        bufferLength = 0;
    m->sampleRate = rate;
    // 5. A channel group per group; group 0 meters.
    for (uint32_t i = 0; i < G; ++i)
    {
        // Only the master gets coefficients here, because only its metering fader measures: for
        // the meters and, if suspension is enabled, for the tracked level. The other metering
        // faders just apply gain.
        if (i == 0)
        {
            InitFaderState(m->vuFaderStates[0], (float)rate);
            m->vuFaderStates[0].flags |= kFaderMetering;
        }
        m->vuFaderStates[i].flags |= kFaderApplyGain;
        const char* name = GetMixerBufferString(c.groupNameBuffer.Get(), c.groupNameBufferSize, i);
        MIXER_CHECK(system->createChannelGroup(name ? name : "", &m->groupChannelGroups[i]));
    }
    // 6. The master parks under the muted group until its output is connected; the tree below it.
    if (m->muteChannelGroup && m->groupChannelGroups[0])
        MIXER_CHECK(m->muteChannelGroup->addGroup(m->groupChannelGroups[0]));
    // All groups exist by now, so a parent may have a higher index than its child. Group 0 is left
    // out because it has no parent; every other group needs a valid parent index, which is used
    // unchecked here.
    for (uint32_t i = 1; i < G; ++i)
    {
        ChannelGroup* parent = m->groupChannelGroups[c.groups[i].parentConstantIndex];
        if (parent && m->groupChannelGroups[i])
            MIXER_CHECK(parent->addGroup(m->groupChannelGroups[i]));
    }
    // 7. Side-chain buffers, one per target in effect order.
    const size_t S = (size_t)bufferLength * (size_t)std::max(outputChannels, 0);
    // S is the number of floats in one buffer: 1024 frames of 8 channels make 8192, so the third
    // target's buffer starts at float 16384. The output channel count sizes all of them.
    if (c.numSideChainBuffers && S)
        m->sideChainBuffers = Zeroed<float>(allocator, (size_t)c.numSideChainBuffers * S);
    size_t nextBuffer = 0;
    for (uint32_t j = 0; j < E && m->sideChainBuffers; ++j)
        if (IsSideChainTarget(c, c.effects[j]))
            m->effectMemories[j].sideChainBuffer = m->sideChainBuffers + S * nextBuffer++;
    // 8. The effects in index order.
    const UnitDefinitions& units = Units();
    for (uint32_t j = 0; j < E; ++j)
    {
        const EffectConstant& effect = c.effects[j];
        EffectMemory& memory = m->effectMemories[j];
        ChannelGroup* g = m->groupChannelGroups[effect.groupConstantIndex];
        // Used both as the kit's own DSP type for built-in effects and as the number in the
        // failure message. It is 0 for plug-ins, which is how the default case tells them apart,
        // and 1 for negative types.
        const int d = effect.type < 0 ? 1 : effect.type < kMixerEffectFirstPlugin ? effect.type : 0;
        bool internalUnit = true;
        switch (effect.type)
        {
            case kMixerEffectSend:
            {
                const uint32_t target = effect.sendTargetEffectIndex;
                // The buffers of all targets were assigned in step 7, so a send may come before or
                // after its target in the effect list. The `continue` belongs to the loop over the
                // effects and skips the message at its end.
                if (target == kMixerNoIndex || !m->effectMemories[target].sideChainBuffer)
                    continue;  // no unit, no message
                // Send and target share one buffer: SendProcess adds into it, and the target finds
                // it as its own side-chain buffer.
                memory.sideChainBuffer = m->effectMemories[target].sideChainBuffer;
                memory.dsp = CreateUnit(units.send, system, &memory, memory.sideChainBuffer);
                break;
            }
            case kMixerEffectReceive:
            case kMixerEffectDuckVolume:
                memory.dsp = CreateUnit(effect.type == kMixerEffectReceive ? units.receive : units.duckVolume, system, &memory, memory.sideChainBuffer);
                break;
            case kMixerEffectEmbeddedFader:
            {
                // The unit's effect data is the group's fader state itself, not the effect memory,
                // so ApplyParameterChanges reaches this fader through the array of states.
                AudioMixerFaderState& state = m->embeddedFaderStates[effect.groupConstantIndex];
                memory.dsp = CreateUnit(units.embeddedFader, system, &state, nullptr);
                InitFaderState(state, (float)rate);
                state.flags |= kFaderApplyGain;
                // Taking the flag from the metering fader keeps the volume from being applied
                // twice. For a group other than the master that leaves the metering fader without
                // flags, and step 9 creates no unit for it.
                m->vuFaderStates[effect.groupConstantIndex].flags &= ~(uint32_t)kFaderApplyGain;
                break;
            }
            default:
                internalUnit = false;
                if (effect.type == 0)
                    break;  // no meaning: an effect that cannot be created
                if (d != 0)
                {
                    if (MIXER_CHECK(system->createDSPByType(d, &memory.dsp)) != FMOD_OK || !memory.dsp)
                    {
                        memory.dsp = nullptr;
                        ErrorString("Could not initialise internal audio effect");
                    }
                    else if (g)
                        MIXER_CHECK(g->addDSP(memory.dsp, nullptr));
                    break;
                }
                {
                    PluginEffectEntry* entry = FindPluginEffect(c, effect.type);
                    if (!entry)
                    {
                        const char* name = GetMixerBufferString(c.pluginEffectNameBuffer.Get(), c.pluginEffectNameBufferSize,
                                                                (uint32_t)(effect.type - kMixerEffectFirstPlugin));
                        ErrorString(Format("Audio effect %s could not be found. Check that the project contains the correct native audio plugin "
                                           "libraries and that the importer settings are set up correctly.",
                                           name ? name : ""));
                        continue;  // no further message
                    }
                    memory.dsp = entry->CreateDSP(system, nullptr, memory.sideChainBuffer, nullptr);
                    if (memory.dsp && g)
                        MIXER_CHECK(g->addDSP(memory.dsp, nullptr));
                    else if (!memory.dsp)
                        ErrorString(Format("Audio effect %s could not be found. Check that the project contains the correct native audio plugin "
                                           "libraries and that the importer settings are set up correctly.",
                                           entry->wrapper->m_Definition.name));
                }
                break;
        }
        // The internal units start bypassed and join the chain at its output end.
        if (memory.dsp && internalUnit)
        {
            // Kept out of the signal while the graph is still incomplete; step 12 lifts the bypass
            // once all connections stand.
            MIXER_CHECK(memory.dsp->setBypass(true));
            if (g)
                MIXER_CHECK(g->addDSP(memory.dsp, nullptr));
        }
        if (!memory.dsp)
            ErrorString(Format("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n", d));
    }
    // 9. The metering fader closes each group's chain.
    for (uint32_t k = 0; k < G; ++k)
    {
        AudioMixerFaderState& state = m->vuFaderStates[k];
        if (!(state.flags & (kFaderApplyGain | kFaderMetering)))
            continue;
        m->vuFaderDSPs[k] = CreateUnit(units.vuFader, system, &state, nullptr);
        if (!m->vuFaderDSPs[k])
            continue;
        MIXER_CHECK(m->vuFaderDSPs[k]->setBypass(true));
        if (m->groupChannelGroups[k])
            MIXER_CHECK(m->groupChannelGroups[k]->addDSP(m->vuFaderDSPs[k], nullptr));
    }
    // 10. Wet and dry paths around effects with a wet level.
    for (uint32_t j = 0; j < E; ++j)
    {
        const EffectConstant& effect = c.effects[j];
        EffectMemory& memory = m->effectMemories[j];
        memory.wetConnection = memory.dryConnection = nullptr;
        // Without a wet parameter the level stays 1, so only the bypass flags can switch the
        // effect off. An effect without a unit stays at 0.
        memory.wetLevel = memory.dsp ? 1.0f : 0.0f;
        if (!memory.dsp || effect.type == kMixerEffectDuckVolume || effect.type == kMixerEffectReceive || effect.type == kMixerEffectSend ||
            effect.wetMixLevelIndex == kMixerNoIndex)
            continue;
        // The dry path links the unit's input neighbour directly to its output neighbour, beside
        // the wet path through the unit. The wet connection is the existing link from the unit to
        // its output; with either neighbour missing there is no dry path.
        DSP* before = nullptr;
        DSP* after = nullptr;
        MIXER_CHECK(memory.dsp->getInput(0, &before, nullptr));
        MIXER_CHECK(memory.dsp->getOutput(0, &after, &memory.wetConnection));
        if (before && after)
            MIXER_CHECK(after->addInput(before, &memory.dryConnection));
    }
    // 11. Parameters: everything counts as changed in the first update.
    std::fill(m->appliedValues, m->appliedValues + values, kNoOverride);
    std::fill(m->exposedOverrides, m->exposedOverrides + std::max<uint32_t>(c.numExposedParameters, 1), kNoOverride);
    // Progress 1 with duration 0 is a finished transition, so the first update lands on the start
    // snapshot whatever sourceValues holds.
    m->transitionProgress = 1.0f;
    m->transitionDuration = 0.0f;
    m->isWeightedTransition = false;
    m->targetSnapshotIndex = startSnapshotIndex;
    if (P)
        std::memcpy(m->sourceValues, c.snapshots[0].values.Get(), P * sizeof(float));
    // 12. The graph is complete: every unit runs.
    for (uint32_t j = 0; j < E; ++j)
        if (m->effectMemories[j].dsp)
            MIXER_CHECK(m->effectMemories[j].dsp->setBypass(false));
    for (uint32_t k = 0; k < G; ++k)
        if (m->vuFaderDSPs[k])
            MIXER_CHECK(m->vuFaderDSPs[k]->setBypass(false));
    // 13. Suspension follows the master's level.
    if (enableSuspend)
        m->vuFaderStates[0].flags |= kFaderLevelTracking;
    // 14. The start snapshot's values; with nothing playing the master suspends at once.
    UpdateAudioMixerMemory(m, 0.0f, system, 10000.0f);
    return m;
}

void DestroyAudioMixerMemory(AudioMixerMemory* m, const AudioMixerConstant* constant, System* system, AudioMixerAllocator& allocator)
{
    if (!m)
        return;
    // If a constant is passed it must be the one the record was built from, since its counts bound
    // the loops over the record's arrays.
    const AudioMixerConstant* c = constant ? constant : m->constant;
    for (uint32_t j = 0; c && j < c->numEffects; ++j)
        if (m->effectMemories[j].dsp)
            MIXER_CHECK(m->effectMemories[j].dsp->release());
    for (uint32_t k = 0; c && k < c->numGroups; ++k)
    {
        if (m->vuFaderDSPs[k])
            MIXER_CHECK(m->vuFaderDSPs[k]->release());
        if (m->groupChannelGroups[k])
            MIXER_CHECK(m->groupChannelGroups[k]->release());
    }
    if (m->muteChannelGroup)
        MIXER_CHECK(m->muteChannelGroup->release());
    if (system)
        MIXER_CHECK(system->update());
    // Must come last: the units hold pointers to the fader states, effect memories and side-chain
    // buffers in these arrays, and the mixer thread may use them until the units are released.
    FreeArrays(m, allocator);
}

void UpdateAudioMixerMemory(AudioMixerMemory* m, float deltaTime, System* system, float suspendThreshold)
{
    (void)system;
    if (!m)
        return;
    // 1. Progress.
    if (m->transitionDuration <= 0.0f)
        m->transitionProgress = 1.0f;
    else
        m->transitionProgress += deltaTime / m->transitionDuration;
    // With a duration of 2 s and updates of 0.5 s the progress grows by 0.25, so the fourth update
    // ends the transition. The clamp keeps later updates on the target and never past it.
    m->transitionProgress = std::min(m->transitionProgress, 1.0f);
    // 2. Evaluation; 3. overrides.
    EvaluateSnapshotTransition(m);
    const AudioMixerConstant& c = *m->constant;
    // Overrides replace the evaluated result in currentValues itself. A transition started later
    // therefore begins at the overridden value, because the setters copy currentValues as their
    // source. If two exposed names share a parameter, the later one wins.
    for (uint32_t i = 0; i < c.numExposedParameters; ++i)
        if (m->exposedOverrides[i] != kNoOverride)
            m->currentValues[c.exposedParameterIndices[i]] = m->exposedOverrides[i];
    // 4. Change flags (NaN always counts as changed); 5. the push.
    for (size_t k = 0; k < (size_t)m->numParameters; ++k)
        m->changed[k] = !(m->currentValues[k] == m->appliedValues[k]);
    ApplyParameterChanges(m);
    // 6. Suspension of the master.
    AudioMixerFaderState& v = m->vuFaderStates[0];
    ChannelGroup* master = m->groupChannelGroups[0];
    if (!master)
        return;
    DSP* head = nullptr;
    if (IsChannelGroupPlaying(master))
    {
        if (MIXER_CHECK(master->getDSPHead(&head)) != FMOD_OK || !head)
            return;
        bool active = false;
        MIXER_CHECK(head->getActive(&active));
        // The countdown is in frames, so this grants one second from the last update that saw
        // something playing. FaderProcess counts it down. A head found inactive is only switched
        // on here, and the next update sets the countdown.
        if (active)
            v.wakeCountdown = m->sampleRate;
        MIXER_CHECK(head->setActive(true));
    }
    else if ((v.flags & kFaderLevelTracking) && suspendThreshold > v.level && v.wakeCountdown == 0)
    {
        // -1 means suspended: it fails the test for 0 above, so the head is not switched off again
        // each update, and FaderProcess counts down positive values only. The level compared with
        // the threshold is a mean square, not an amplitude. Creation passes 10000, far above the
        // initial 0, so a silent master with level tracking suspends at once.
        v.wakeCountdown = -1;
        if (MIXER_CHECK(master->getDSPHead(&head)) != FMOD_OK || !head)
            return;
        bool active = false;
        MIXER_CHECK(head->getActive(&active));
        MIXER_CHECK(head->setActive(false));
    }
}

void SetTransitionTarget(AudioMixerMemory* m, int snapshotIndex, float duration)
{
    if (!m)
        return;
    snapshotIndex = std::min(std::max(snapshotIndex, 0), (int)m->constant->numSnapshots - 1);
    // Asking for the running target again must not restart it. Halfway through a 4 s transition, a
    // new duration of 1 s keeps the progress at 0.5, and the rest takes 0.5 s.
    if (snapshotIndex == m->targetSnapshotIndex && !m->isWeightedTransition)
    {
        m->transitionDuration = duration;  // the running transition goes on at the new speed
        return;
    }
    // The new transition starts from what is heard now, not from the old target, so interrupting a
    // running one causes no jump.
    std::memcpy(m->sourceValues, m->currentValues, (size_t)m->numParameters * sizeof(float));
    m->transitionProgress = 0.0f;
    m->isWeightedTransition = false;
    m->transitionDuration = duration;
    m->targetSnapshotIndex = snapshotIndex;
}

void SetWeightedTransitionTarget(AudioMixerMemory* m, const int* snapshotIndices, const float* weights, int count, float duration)
{
    if (!m)
        return;
    const size_t P = (size_t)m->numParameters;
    std::fill(m->weightedTargetValues, m->weightedTargetValues + P, 0.0f);
    // Weights are normalised by the sum of the positive ones; negative ones count as 0. Weights 1
    // and 3 become 0.25 and 0.75, so values of -20 and 0 blend to -5. A snapshot listed twice
    // contributes twice.
    float total = 0.0f;
    for (int j = 0; j < count; ++j)
        if (weights[j] > 0.0f)
            total += weights[j];
    const float scale = total > 0.0f ? 1.0f / total : 0.0f;
    for (int j = 0; j < count; ++j)
    {
        const int index = snapshotIndices[j];
        if (index < 0 || (uint32_t)index >= m->constant->numSnapshots)
            continue;
        const float w = std::max(weights[j], 0.0f) * scale;
        const float* values = m->constant->snapshots[(size_t)index].values.Get();
        for (size_t k = 0; k < P; ++k)
            m->weightedTargetValues[k] += w * values[k];
    }
    std::memcpy(m->sourceValues, m->currentValues, P * sizeof(float));
    m->transitionDuration = duration;
    m->transitionProgress = 0.0f;
    // targetSnapshotIndex keeps its old value, so this flag is what lets SetTransitionTarget start
    // a new transition even when it is asked for that same snapshot.
    m->isWeightedTransition = true;
}

void SetExposedOverride(AudioMixerMemory* m, int index, float value)
{
    // Only stored here; the next update applies it. Passing kNoOverride clears the slot, which is
    // how ClearExposedOverride works.
    if (m && index >= 0 && (uint32_t)index < m->constant->numExposedParameters)
        m->exposedOverrides[index] = value;
}

void ClearExposedOverride(AudioMixerMemory* m, int index) { SetExposedOverride(m, index, kNoOverride); }

void ClearAllExposedOverrides(AudioMixerMemory* m)
{
    if (m)
        std::fill(m->exposedOverrides, m->exposedOverrides + m->constant->numExposedParameters, kNoOverride);
}

float GetExposedValue(const AudioMixerMemory* m, int index)
{
    if (!m || index < 0 || (uint32_t)index >= m->constant->numExposedParameters)
        return kNoOverride;
    // An override is reported as soon as it is set, even before an update has applied it. Without
    // one the result is the value of the last evaluation, so during a transition it moves from
    // update to update.
    if (m->exposedOverrides[index] != kNoOverride)
        return m->exposedOverrides[index];
    return m->currentValues[m->constant->exposedParameterIndices[index]];
}

ChannelGroup* GetGroupChannelGroupByGUID(const AudioMixerMemory* m, const QorvaGUID& guid)
{
    if (!m)
        return nullptr;
    const int index = FindGroupIndex(*m->constant, guid);
    if (index < 0)
        return nullptr;
    // Muting works by routing: a muted group answers with the shared muted channel group. Sources
    // that already play are not moved here, so after SetGroupMute a caller has to ask again and
    // reassign them.
    return m->groupMuted[index] ? m->muteChannelGroup : m->groupChannelGroups[index];
}

void SetGroupMute(AudioMixerMemory* m, int groupIndex, bool muted)
{
    if (!m || groupIndex < 0 || (uint32_t)groupIndex >= m->constant->numGroups)
        return;
    m->groupMuted[groupIndex] = muted ? 1 : 0;
    const AudioMixerConstant& c = *m->constant;
    for (uint32_t j = 0; j < c.numEffects; ++j)
    {
        // Only effects of type 0 and up in this very group are touched; child groups keep their
        // own state, and the internal units are skipped because of their negative types.
        if (c.effects[j].groupConstantIndex != (uint32_t)groupIndex || c.effects[j].type < 0 || !m->effectMemories[j].dsp)
            continue;
        void* user = nullptr;
        if (m->effectMemories[j].dsp->getUserData(&user) != FMOD_OK || !user)
            continue;
        // Plug-in units carry their state as user data; built-in kit units carry none.
        PluginEffectState* state = static_cast<PluginEffectState*>(user);
        // Changes one bit and keeps the rest: flags of 1 become 5 when muted and 1 again
        // afterwards.
        state->flags = muted ? (state->flags | 4u) : (state->flags & ~4u);
    }
}

void UpdateEffectBypass(const AudioMixerConstant* constant, AudioMixerMemory* m)
{
    if (!constant || !m)
        return;
    // The per-frame update checks the bypass only when a wet level changes, so this must be called
    // after a bypass flag in the constant is edited, or the change is not heard.
    for (uint32_t j = 0; j < constant->numEffects; ++j)
        if (m->effectMemories[j].dsp)
            ApplyBypass(*constant, constant->effects[j], m->effectMemories[j]);
}

void ConnectMixerOutput(AudioMixerMemory* m, ChannelGroup* destination)
{
    // Moves the master out of the muted group where creation parked it, as a channel group has one
    // parent. Until this is done the mixer stays silent.
    if (m && destination && m->groupChannelGroups[0])
        MIXER_CHECK(destination->addGroup(m->groupChannelGroups[0]));
}

void ResumeMixerMemory(AudioMixerMemory* m)
{
    if (!m || !m->groupChannelGroups[0])
        return;
    DSP* head = nullptr;
    if (MIXER_CHECK(m->groupChannelGroups[0]->getDSPHead(&head)) != FMOD_OK || !head)
        return;
    bool active = false;
    MIXER_CHECK(head->getActive(&active));
    // A head that is already running gets a fresh second before it may suspend, so it is not
    // switched off just before a source starts. If the rate cannot be read, the one stored at
    // creation is used.
    if (active)
    {
        System* system = nullptr;
        int rate = m->sampleRate;
        if (head->getSystemObject(&system) == FMOD_OK && system)
            MIXER_CHECK(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
        m->vuFaderStates[0].wakeCountdown = rate;
    }
    MIXER_CHECK(head->setActive(true));
}

namespace
{
bool IsGroupPlaying(ChannelGroup* group, int depth)
{
    if (!group || depth > 64)
        return false;  // a bounded walk
    // The group's own channels come first, then its child groups in depth; the first playing
    // channel ends the walk. A query that fails counts as not playing.
    int channels = 0;
    if (group->getNumChannels(&channels) == FMOD_OK)
        for (int i = 0; i < channels; ++i)
        {
            Channel* channel = nullptr;
            bool playing = false;
            if (group->getChannel(i, &channel) == FMOD_OK && channel && channel->isPlaying(&playing) == FMOD_OK && playing)
                return true;
        }
    int groups = 0;
    if (group->getNumGroups(&groups) != FMOD_OK)
        return false;
    for (int i = 0; i < groups; ++i)
    {
        ChannelGroup* child = nullptr;
        if (group->getGroup(i, &child) == FMOD_OK && IsGroupPlaying(child, depth + 1))
            return true;
    }
    return false;
}
}  // namespace

bool IsChannelGroupPlaying(ChannelGroup* group) { return IsGroupPlaying(group, 0); }

// ---- the internal units (mixer thread) ----
namespace
{
// One metering pass: each channel's value follows `next`, its hold takes every new high and decays
// after holdTime frames; the maxima over the channels are kept after each frame.
template<class Next>
void MeterPass(AudioMixerFaderState& f, const float* out, unsigned frames, size_t n, size_t metered, float AudioMixerChannelMeter::*value,
               float AudioMixerChannelMeter::*hold, int32_t AudioMixerChannelMeter::*counter, float& maxValue, float& maxHold, Next next)
{
    // The pointers to members let one loop serve both the mean square and the peak fields. Samples
    // are interleaved, so channel c of frame i is at i * n + c, where n counts all channels even
    // if fewer are metered.
    for (unsigned i = 0; i < frames; ++i)
    {
        float highest = 0.0f, highestHold = 0.0f;
        for (size_t c = 0; c < metered; ++c)
        {
            AudioMixerChannelMeter& meter = f.channelMeters[c];
            meter.*value = next(out[i * n + c], meter.*value);
            if (meter.*value > meter.*hold)
            {
                // A new high restarts the hold. Otherwise the counter runs down for holdTime
                // frames and only then does the hold start to shrink; the tiny constant keeps it
                // out of the slow denormal range.
                meter.*hold = meter.*value;
                meter.*counter = f.holdTime;
            }
            else if (--(meter.*counter) < 0)
                meter.*hold = meter.*hold * f.holdDecay + 1e-16f;
            highest = std::max(highest, meter.*value);
            highestHold = std::max(highestHold, meter.*hold);
        }
        // Overwritten after each frame, so after a buffer these hold the maxima over the channels
        // at its last frame, not over the whole buffer.
        maxValue = highest;
        maxHold = highestHold;
    }
}
}  // namespace

int32_t FaderProcess(PluginEffectState* s, float* in, float* out, unsigned frames, int, int channels)
{
    AudioMixerFaderState& f = *static_cast<AudioMixerFaderState*>(s->effectdata);
    const size_t n = (size_t)std::max(channels, 0);
    const float target = f.targetGain;
    if ((f.flags & kFaderApplyGain) && std::fabs(target - 1.0f) >= 0.001f)
    {
        // The gain moves to its target in equal steps over the buffer, because a jump would click.
        // From 0 to 0.5 over 512 frames is about 0.001 per frame. All channels of a frame share
        // one gain, and the end value is kept so that the next buffer continues from it.
        float g = f.currentGain;
        const float step = frames ? (target - g) / (float)frames : 0.0f;
        for (unsigned i = 0; i < frames; ++i)
        {
            for (size_t c = 0; c < n; ++c)
                out[i * n + c] = in[i * n + c] * g;
            g += step;
        }
        f.currentGain = g;
    }
    else if (out != in)
        std::memcpy(out, in, (size_t)frames * n * sizeof(float));
    if (f.flags & kFaderMetering)
    {
        // Mean squares first, then peaks, each with its hold.
        const size_t metered = std::min<size_t>(n, 8);
        // Metering reads `out`, so it shows the level after the gain. At most 8 channels are
        // metered, though further ones still pass through.
        const float coefficient = f.meanSquareCoefficient, peakDecay = f.peakDecay;
        MeterPass(f, out, frames, n, metered, &AudioMixerChannelMeter::meanSquare, &AudioMixerChannelMeter::meanSquareHold,
                  &AudioMixerChannelMeter::meanSquareHoldCounter, f.maxMeanSquare, f.maxMeanSquareHold,
                  [coefficient](float x, float last) { return (x * x - last) * coefficient + 1e-16f + last; });
        MeterPass(f, out, frames, n, metered, &AudioMixerChannelMeter::peak, &AudioMixerChannelMeter::peakHold,
                  &AudioMixerChannelMeter::peakHoldCounter, f.maxPeak, f.maxPeakHold, [peakDecay](float x, float last) {
                      const float magnitude = std::fabs(x);
                      // A peak rises at once to a higher sample and otherwise falls by a fixed
                      // factor per frame.
                      return magnitude >= last ? magnitude : last * peakDecay + 1e-16f;
                  });
    }
    if (f.flags & kFaderLevelTracking)
    {
        // Follows the power of the loudest channel in each frame over all channels. The update
        // compares it with the suspend threshold, so it must be measured after the gain: a master
        // faded to silence may then suspend.
        float level = f.level;
        for (unsigned i = 0; i < frames; ++i)
        {
            float m = 0.0f;
            for (size_t c = 0; c < n; ++c)
                m = std::max(m, std::fabs(out[i * n + c]));
            level = (m * m - level) * f.meanSquareCoefficient + 1e-16f + level;
        }
        f.level = level;
    }
    // Stops at 0, since a negative value means suspended. One second at 48000 Hz lasts 47 buffers
    // of 1024 frames.
    if (f.wakeCountdown > 0)
        f.wakeCountdown = std::max(0, f.wakeCountdown - (int32_t)frames);
    return 0;
}

int32_t SendProcess(PluginEffectState* s, float* in, float* out, unsigned frames, int channels, int)
{
    EffectMemory& e = *static_cast<EffectMemory*>(s->effectdata);
    const size_t count = (size_t)frames * (size_t)std::max(channels, 0);
    if (out != in)
        std::memcpy(out, in, count * sizeof(float));
    float* side = s->sidechainbuffer;
    if (!side || count == 0)
        return 0;
    float l = e.currentSendLevel;
    // The ramp runs over interleaved samples, not frames: 512 stereo frames give 1024 steps. This
    // smooths a change of the send level within one buffer.
    const float step = (e.wetLevel - l) / (float)count;
    for (size_t i = 0; i < count; ++i)
    {
        // Adds rather than stores, so several sends can feed the same target. The main signal has
        // already been passed on unchanged above.
        side[i] += in[i] * l;
        l += step;
    }
    e.currentSendLevel = l;
    return 0;
}

int32_t ReceiveProcess(PluginEffectState* s, float* in, float* out, unsigned frames, int channels, int)
{
    const size_t count = (size_t)frames * (size_t)std::max(channels, 0);
    const float* side = s->sidechainbuffer;
    // Without a side-chain buffer this is a plain copy. Each sample is read before it is written,
    // so `in` and `out` may be the same buffer.
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i] + (side ? side[i] : 0.0f);
    return 0;
}

int32_t DuckVolumeCreate(PluginEffectState* s)
{
    DuckVolumeState* duck = static_cast<DuckVolumeState*>(QORVA_CALLOC(kMemAudio, 1, sizeof(DuckVolumeState)));
    const PluginEffectParameterDefinition* p = Units().duckParameters;
    // The seven parameters are addressed as an array that starts at threshold, so they must stay
    // consecutive floats in the order of the definitions. The other fields start at 0 from the
    // zeroed allocation.
    float* parameters = &duck->threshold;
    for (int i = 0; i < 7; ++i)
        parameters[i] = p[i].defaultval;
    // Replaces the effect memory that CreateUnit passed in: from here on the unit's effect data is
    // its own state, which DuckVolumeRelease frees under the same label.
    s->effectdata = duck;
    return 0;
}

int32_t DuckVolumeRelease(PluginEffectState* s)
{
    if (s->effectdata)
        QORVA_FREE(kMemAudio, s->effectdata);
    s->effectdata = nullptr;
    return 0;
}

int32_t DuckVolumeSetFloatParameter(PluginEffectState* s, int index, float value)
{
    DuckVolumeState* duck = static_cast<DuckVolumeState*>(s->effectdata);
    if (duck && index >= 0 && index < 7)
        (&duck->threshold)[index] = value;
    return 0;
}

int32_t DuckVolumeProcess(PluginEffectState* s, float* in, float* out, unsigned frames, int channels, int)
{
    DuckVolumeState& d = *static_cast<DuckVolumeState*>(s->effectdata);
    const float r = (float)s->samplerate;
    const float n = (float)std::max(channels, 0);
    const auto coefficient = [&](float time) {
        // The envelope advances once per interleaved sample, so the channel count belongs in the
        // length: 0.1 s of stereo at 48000 Hz is 9600 steps. The coefficient covers about 99% of a
        // step in that time; a time of 0 follows at once.
        const float samples = r * time * n;
        return samples <= 0.0f ? 1.0f : 1.0f - std::pow(0.00999999f, 1.0f / samples);
    };
    const float attack = coefficient(d.attackTime), release = coefficient(d.releaseTime);
    const float makeup = std::pow(10.0f, 0.05f * d.makeupGain);
    // The exponent above the knee; the half turns a power into an amplitude. Ratio 2 gives -0.25,
    // so a signal 20 dB over the threshold (x = 100) gets a gain of about 0.316, or -10 dB.
    const float k1 = (1.0f / d.ratio - 1.0f) * 0.5f;
    const float k2 = k1 * 0.025f / (d.knee > 0.0f ? d.knee : 1.0f);
    // Scaling the envelope by this makes 1 the threshold: at -10 dB the factor is 10, so an
    // envelope of 0.1 gives x = 1. The knee then reaches from `lo` to `hi`, which is its width in
    // dB to either side.
    const float thr = std::pow(10.0f, -0.1f * d.threshold);
    const float lo = std::pow(10.0f, -0.1f * d.knee);
    const float hi = 1.0f / lo;
    const float* side = s->sidechainbuffer;
    const size_t count = (size_t)frames * (size_t)std::max(channels, 0);
    for (size_t i = 0; i < count; ++i)
    {
        const float x0 = in[i];
        const float sideValue = side ? side[i] : 0.0f;
        // A mix of 1 detects only the side chain, 0 only the unit's own input. A missing buffer
        // reads as silence.
        const float mixed = x0 + (sideValue - x0) * d.sidechainMix;
        const float p = mixed * mixed + 1e-11f;
        // One envelope serves all channels, so they are ducked together and the stereo image stays
        // put. The small floor added to p keeps the envelope above 0 and its logarithm finite.
        d.envelope = (p - d.envelope) * (p > d.envelope ? attack : release) + 1e-16f + d.envelope;
        const float x = d.envelope * thr;
        float gain;
        if (x < lo)
            gain = makeup;
        else if (x < hi)
        {
            // t runs from 0 at the lower edge to twice the knee at the upper, where the curve
            // meets the straight part. With knee 10 and ratio 2, k2 is -0.000625 and t is 20,
            // giving an exponent of -0.25; the formula below gives the same at x = 10.
            const float t = 10.0f * std::log10(x) + d.knee;
            gain = std::pow(10.0f, k2 * t * t) * makeup;
        }
        else
            gain = std::pow(x, k1) * makeup;
        d.gain = gain;
        // The gain applies to the unit's own input, never to the side-chain mix, which only drives
        // the detector.
        out[i] = x0 * gain;
    }
    return 0;
}
