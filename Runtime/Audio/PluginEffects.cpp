/*
 * Hosts native plug-in effects as kit DSP units and keeps the audio manager's list of effect
 * definitions current. An update polls the definition source and matches definitions to entries by
 * name; each entry owns one reference to a wrapper, whose kit description points at the PluginDSP
 * callbacks. Creating a unit allocates a state record that travels as the unit's user data, and
 * each callback fetches it from there before forwarding to the plug-in. Units hold wrapper
 * references of their own, so a wrapper outlives its entry while units remain. The host
 * information is one shared record, copied into a state at creation and at each processed block.
 */
#include "Audio/PluginEffects.h"

#include "Audio/AudioManager.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GameManagers/NativePluginLoader.h"

#include <cstring>

using namespace AudioKit;

namespace
{
PluginHostInfo gHostInfo = {};

int NativePluginCount() { return GetNativePluginCount(); }
int NativePluginDefinitions(int index, PluginEffectDefinition*** definitions)
{
    return GetNativePluginAudioEffectDefinitions(index, reinterpret_cast<void***>(definitions));
}
const PluginEffectSource kNativeSource = {NativePluginCount, NativePluginDefinitions};
PluginEffectSource gSource = kNativeSource;

// The diagonal of a 4x4 matrix has the same indices in row and column order, so this serves either
// layout.
void Identity(float* m)
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// The state behind a unit: its user data.
FMOD_RESULT StateOf(FMOD_DSP_STATE* dspState, PluginEffectState*& state)
{
    state = nullptr;
    if (!dspState || !dspState->instance)
        return FMOD_ERR_INVALID_HANDLE;
    void* userData = nullptr;
    const FMOD_RESULT result = dspState->instance->getUserData(&userData);
    if (result != FMOD_OK)
        return result;
    state = static_cast<PluginEffectState*>(userData);
    return state ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

// Only 0 counts as success; any other plug-in answer becomes the same kit error, so its value is
// lost here.
FMOD_RESULT FromPlugin(int32_t result) { return result == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED; }

// Only the two low flag bits come from the host; the rest belong to the state. For example, flags
// 9 (side-chain target and playing) with host flags 2 (paused) become 10.
void RefreshFromHost(PluginEffectState& state)
{
    const PluginHostInfo& host = *state.hostinfo;
    state.flags = (state.flags & ~3u) | (host.flags & 3u);
    state.currdsptick = host.dsptick;
    state.samplerate = host.samplerate;
    state.dspbufferlength = host.dspbufferlength;
}
}  // namespace

PluginHostInfo& GetPluginHostInfo() { return gHostInfo; }
// The source is copied, so the caller's record need not stay alive, though its functions must.
// Null goes back to the native plug-ins.
void SetPluginEffectSource(const PluginEffectSource* source) { gSource = source ? *source : kNativeSource; }

PluginEffectWrapper::PluginEffectWrapper(const PluginEffectDefinition& definition) : m_Definition(definition)
{
    std::memset(&m_Description, 0, sizeof(m_Description));
    std::memcpy(m_Description.name, definition.name, sizeof(m_Description.name));
    m_Description.name[sizeof(m_Description.name) - 1] = 0;
    // The update compares this copy with strcmp, so it must end within its 32 bytes.
    m_Definition.name[sizeof(m_Definition.name) - 1] = 0;
    // A null parameter table counts as empty whatever count the definition states.
    const uint32_t count = definition.paramdefs ? definition.paramdefcount : 0;
    m_Parameters.assign(definition.paramdefs, definition.paramdefs + count);
    m_ParameterDescriptions.resize(count);
    // Both vectors get their full size before the loop, because the descriptions keep raw pointers
    // into them and growing later could move what the kit reads.
    m_DescriptionTexts.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const PluginEffectParameterDefinition& p = m_Parameters[i];
        FMOD_DSP_PARAMETERDESC& d = m_ParameterDescriptions[i];
        d.min = p.min;
        d.max = p.max;
        d.defaultval = p.defaultval;
        std::memcpy(d.name, p.name, sizeof(d.name));
        d.name[sizeof(d.name) - 1] = 0;
        std::memcpy(d.label, p.unit, sizeof(d.label));
        d.label[sizeof(d.label) - 1] = 0;
        const char* text = p.description ? p.description : "";
        // The extra byte copies the terminator, so a missing description still yields a valid
        // empty string.
        m_DescriptionTexts[i].assign(text, text + std::strlen(text) + 1);
        d.description = m_DescriptionTexts[i].data();
    }
    m_Description.numparameters = (int)count;
    m_Description.paramdesc = count ? m_ParameterDescriptions.data() : nullptr;
    m_Description.create = PluginDSP_Create;
    m_Description.release = PluginDSP_Release;
    m_Description.reset = PluginDSP_Reset;
    m_Description.read = PluginDSP_Process;
    m_Description.setposition = PluginDSP_SetPosition;
    m_Description.setparameter = PluginDSP_SetParameter;
    m_Description.getparameter = PluginDSP_GetParameter;
}

void PluginEffectWrapper::Release()
{
    // fetch_sub gives the count before the decrement, so 1 means this was the last reference. The
    // count starts at 0, so whoever creates a wrapper must call AddRef first. An entry with two
    // live units makes 3.
    if (m_RefCount.fetch_sub(1) == 1)
        QORVA_DELETE(this, kMemAudio);
}

PluginEffectEntry::PluginEffectEntry(const PluginEffectDefinition& definition) : kept(true), dspType(0)
{
    wrapper = QORVA_NEW(PluginEffectWrapper, kMemAudio)(definition);
    wrapper->AddRef();
}

PluginEffectEntry::~PluginEffectEntry()
{
    if (wrapper)
        wrapper->Release();
    wrapper = nullptr;
}

// Ownership of the state passes to the unit on success and PluginDSP_Release frees it; on failure
// everything is undone here. The spatializer output is written only when a block exists, so the
// caller should set it to null beforehand.
DSP* PluginEffectEntry::CreateDSP(System* system, void* effectData, float* sideChainBuffer, SpatializerData** spatializerData)
{
    if (!system)
        return nullptr;
    DSP* dsp = nullptr;
    // An entry with a kit type needs no state or wrapper; the effect data, side-chain buffer and
    // spatializer output are ignored.
    if (dspType != 0)
        return system->createDSPByType(dspType, &dsp) == FMOD_OK ? dsp : nullptr;
    PluginEffectState* state = static_cast<PluginEffectState*>(QORVA_CALLOC(kMemAudio, 1, sizeof(PluginEffectState)));
    // 80 is the offset of the unused field: the size told to the plug-in leaves out that field and
    // the host's own wrapper and dsp pointers, the last 48 of the record's 128 bytes.
    state->structsize = 80;
    state->effectdata = effectData;
    state->sidechainbuffer = sideChainBuffer;
    state->wrapper = wrapper;
    wrapper->AddRef();
    state->hostinfo = &gHostInfo;
    state->hostapiversion = kPluginHostApiVersion;
    if (wrapper->m_Definition.flags & kPluginEffectFlagSideChainTarget)
        state->flags |= kPluginStateFlagSideChainTarget;
    // The description is shared by all units of this wrapper, so the new state must be put in just
    // before createDSP, whose create callback looks it up as user data.
    wrapper->m_Description.userdata = state;
    if (system->createDSP(&wrapper->m_Description, &dsp) != FMOD_OK || !dsp)
    {
        // A unit whose plug-in refused to create gets no release call: its spatializer block goes here.
        if (state->spatializerdata)
            QORVA_FREE(kMemAudio, state->spatializerdata);
        wrapper->Release();
        QORVA_FREE(kMemAudio, state);
        return nullptr;
    }
    if (state->spatializerdata && spatializerData)
        *spatializerData = state->spatializerdata;
    return dsp;
}

FMOD_RESULT PluginDSP_Create(FMOD_DSP_STATE* dspState)
{
    PluginEffectState* state;
    const FMOD_RESULT result = StateOf(dspState, state);
    if (result != FMOD_OK)
        return result;
    state->dsp = dspState->instance;
    // Refreshed before the plug-in's create runs, so that it already sees the sample rate and
    // block length.
    RefreshFromHost(*state);
    if (state->wrapper->m_Definition.flags & kPluginEffectFlagSpatializer)
    {
        // Allocated before the plug-in's create, which can then install its distance law in the
        // block. The identity matrices hold until real ones are written.
        state->spatializerdata = static_cast<SpatializerData*>(QORVA_CALLOC(kMemAudio, 1, sizeof(SpatializerData)));
        Identity(state->spatializerdata->listenermatrix);
        Identity(state->spatializerdata->sourcematrix);
    }
    dspState->plugindata = state;
    const PluginEffectCallback create = state->wrapper->m_Definition.create;
    return create ? FromPlugin(create(state)) : FMOD_OK;
}

FMOD_RESULT PluginDSP_Release(FMOD_DSP_STATE* dspState)
{
    PluginEffectState* state;
    const FMOD_RESULT result = StateOf(dspState, state);
    if (result != FMOD_OK)
        return result;
    // Clearing the user data first makes a later callback on this unit fail in StateOf instead of
    // reaching the freed state.
    dspState->instance->setUserData(nullptr);
    const PluginEffectCallback release = state->wrapper->m_Definition.release;
    // The plug-in releases while its state and spatializer block still exist. A failing answer is
    // reported at the end but does not stop the cleanup.
    const int32_t answer = release ? release(state) : 0;
    if (state->spatializerdata)
        QORVA_FREE(kMemAudio, state->spatializerdata);
    // This may delete the wrapper if its entry is already gone, so nothing may read the definition
    // after it.
    state->wrapper->Release();
    QORVA_FREE(kMemAudio, state);
    return FromPlugin(answer);
}

FMOD_RESULT PluginDSP_Reset(FMOD_DSP_STATE* dspState)
{
    PluginEffectState* state;
    const FMOD_RESULT result = StateOf(dspState, state);
    if (result != FMOD_OK)
        return result;
    const PluginEffectCallback reset = state->wrapper->m_Definition.reset;
    return reset ? FromPlugin(reset(state)) : FMOD_OK;
}

FMOD_RESULT PluginDSP_Process(FMOD_DSP_STATE* dspState, float* in, float* out, unsigned int frames, int inChannels, int outChannels)
{
    PluginEffectState* state;
    const FMOD_RESULT result = StateOf(dspState, state);
    if (result != FMOD_OK)
        return result;
    RefreshFromHost(*state);
    // A side-chain target clears its buffer once per call: before processing when the buffer
    // holds data older than this block, else after it.
    const bool clearsSideChain = state->sidechainbuffer && (state->flags & kPluginStateFlagSideChainTarget);
    // With 1024 frames, ticks going from 2048 to 3072 are consecutive and the buffer is cleared
    // afterwards; a jump from 2048 to 6144 means blocks were skipped, so it is cleared first.
    const bool stale = state->currdsptick - state->prevdsptick != frames;
    // Counted in floats over the input channels: 1024 frames of 2 channels are 2048 floats.
    const size_t sideChainCount = (size_t)frames * inChannels;
    if (clearsSideChain && stale)
        std::memset(state->sidechainbuffer, 0, sideChainCount * sizeof(float));
    const PluginEffectProcessCallback process = state->wrapper->m_Definition.process;
    const int32_t answer = process ? process(state, in, out, frames, inChannels, outChannels) : 0;
    if (clearsSideChain && !stale)
        std::memset(state->sidechainbuffer, 0, sideChainCount * sizeof(float));
    // Stored after processing, so the plug-in can compare both ticks during its call.
    state->prevdsptick = state->currdsptick;
    return FromPlugin(answer);
}

FMOD_RESULT PluginDSP_SetPosition(FMOD_DSP_STATE* dspState, unsigned int position)
{
    PluginEffectState* state;
    const FMOD_RESULT result = StateOf(dspState, state);
    if (result != FMOD_OK)
        return result;
    const PluginEffectSetPositionCallback setPosition = state->wrapper->m_Definition.setposition;
    return setPosition ? FromPlugin(setPosition(state, position)) : FMOD_OK;
}

// The index goes to the plug-in unchecked, and its refusal comes back as an error. Without a
// setter the call succeeds and changes nothing.
FMOD_RESULT PluginDSP_SetParameter(FMOD_DSP_STATE* dspState, int index, float value)
{
    PluginEffectState* state;
    const FMOD_RESULT result = StateOf(dspState, state);
    if (result != FMOD_OK)
        return result;
    const PluginEffectSetFloatParameterCallback set = state->wrapper->m_Definition.setfloatparameter;
    return set ? FromPlugin(set(state, index, value)) : FMOD_OK;
}

FMOD_RESULT PluginDSP_GetParameter(FMOD_DSP_STATE* dspState, int index, float* value, char* valuestr)
{
    PluginEffectState* state;
    const FMOD_RESULT result = StateOf(dspState, state);
    if (result != FMOD_OK)
        return result;
    const PluginEffectGetFloatParameterCallback get = state->wrapper->m_Definition.getfloatparameter;
    return get ? FromPlugin(get(state, index, value, valuestr)) : FMOD_OK;
}

// Marks and sweeps the manager's list. The returned pointer is the vector's own storage, so it
// holds only until the list next changes. With audio disabled the list is left as it is.
PluginEffectEntry** UpdatePluginEffectDefinitions(int& count)
{
    count = 0;
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || manager->IsAudioDisabled())
        return nullptr;
    std::vector<PluginEffectEntry*>& entries = manager->GetPluginEffectDefinitions();
    // Entries with a kit type are kept from the start, as no plug-in will report them.
    for (PluginEffectEntry* entry : entries)
        entry->kept = entry->dspType != 0;
    const int plugins = gSource.getPluginCount ? gSource.getPluginCount() : 0;
    for (int p = 0; p < plugins; ++p)
    {
        PluginEffectDefinition** definitions = nullptr;
        const int n = gSource.getDefinitions(p, &definitions);
        for (int d = 0; d < n && definitions; ++d)
        {
            const PluginEffectDefinition* definition = definitions[d];
            if (!definition)
                continue;
            char name[32];
            std::memcpy(name, definition->name, sizeof(name));
            name[31] = 0;
            PluginEffectEntry* found = nullptr;
            // A name already listed keeps its first definition, so two plug-ins offering the same
            // name share one entry.
            for (PluginEffectEntry* entry : entries)
                if (entry->dspType == 0 && std::strcmp(entry->wrapper->m_Definition.name, name) == 0)
                    found = entry;
            if (found)
                found->kept = true;
            else
                entries.push_back(QORVA_NEW(PluginEffectEntry, kMemAudio)(*definition));
        }
    }
    for (size_t i = 0; i < entries.size();)
    {
        if (entries[i]->kept)
        {
            ++i;
            continue;
        }
        QORVA_DELETE(entries[i], kMemAudio);
        // The last entry fills the gap and the index stays put so that it is examined too. Order
        // is not kept: removing A from A, B, C leaves C, B.
        entries[i] = entries.back();
        entries.pop_back();
    }
    count = (int)entries.size();
    return count ? entries.data() : nullptr;
}

// Appends without clearing the output and does not poll the plug-ins. The pointers stay the
// manager's, and a later update may delete them.
void GetSpatializerEffects(std::vector<PluginEffectEntry*>& out)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return;
    for (PluginEffectEntry* entry : manager->GetPluginEffectDefinitions())
        if (entry->dspType == 0 && (entry->wrapper->m_Definition.flags & kPluginEffectFlagSpatializer))
            out.push_back(entry);
}
