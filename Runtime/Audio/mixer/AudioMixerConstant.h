#pragma once
// The mixer's run-time description: one relocatable record (groups, effects, snapshots, names and
// exposed parameters) whose arrays are reached through self-relative offsets, allocated and freed as
// one block through the mixer's allocator. Stored assets carry it in its stored form
// (AudioMixerConstantData, arrays as counted vectors), which every transfer back end reads and
// writes; loading turns that form into the block after checking every count and index in it.
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Utilities/GUID.h"
#include "GameManagers/SerializeValueTypes.h"
#include "Serialization/SerializeTraits.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace audiomixer
{
// The byte distance from the pointer's own address to its target; 0 is null. Never copied alone.
template<class T>
class OffsetPtr
{
public:
    OffsetPtr() = default;
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;
    T* Get() const { return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + intptr_t(m_Offset)); }
    void Set(T* target) { m_Offset = target ? int64_t(reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this)) : 0; }
    T& operator[](size_t i) const { return Get()[i]; }
    bool IsNull() const { return m_Offset == 0; }

private:
    int64_t m_Offset = 0;
};
}  // namespace audiomixer

// The allocator behind a mixer's constant and run-time memory: charges the audio label.
class AudioMixerAllocator
{
public:
    explicit AudioMixerAllocator(MemLabelIdentifier label = kMemAudio) : m_Label(label) {}
    void* Allocate(size_t size) { return size ? QORVA_MALLOC_ALIGNED(m_Label, size, 16) : nullptr; }
    // Zero-filled; null for 0 elements or a size that overflows.
    void* AllocateZeroed(size_t count, size_t size);
    void Free(void* p)
    {
        if (p)
            QORVA_FREE(m_Label, p);
    }
    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    MemLabelIdentifier m_Label;
};

// Effect type codes of the stored effects.
enum AudioMixerEffectType
{
    kMixerEffectDuckVolume = -5,
    kMixerEffectReceive = -4,
    kMixerEffectSend = -3,
    kMixerEffectEmbeddedFader = -2,
    kMixerEffectFirstPlugin = 1000,
};
const uint32_t kMixerNoIndex = 0xFFFFFFFFu;

// ---- the stored form ----
struct GroupConstant
{
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
    static const char* GetTypeString() { return "GroupConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(parentConstantIndex);
        TRANSFER(volumeIndex);
        TRANSFER(pitchIndex);
        TRANSFER(mute);
        TRANSFER(solo);
        TRANSFER(bypassEffects);
        transfer.Align();
    }
};

struct EffectConstantData
{
    int32_t type = 0;
    uint32_t groupConstantIndex = 0;
    uint32_t sendTargetEffectIndex = kMixerNoIndex;
    uint32_t wetMixLevelIndex = kMixerNoIndex;
    uint32_t prevEffectIndex = kMixerNoIndex;
    bool bypass = false;
    dynamic_array<uint32_t> parameterIndices = dynamic_array<uint32_t>(kMemAudio);
    static const char* GetTypeString() { return "EffectConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(type);
        TRANSFER(groupConstantIndex);
        TRANSFER(sendTargetEffectIndex);
        TRANSFER(wetMixLevelIndex);
        TRANSFER(prevEffectIndex);
        TRANSFER(bypass);
        transfer.Align();
        TRANSFER(parameterIndices);
    }
};

struct SnapshotConstantData
{
    uint32_t nameHash = 0;
    dynamic_array<float> values = dynamic_array<float>(kMemAudio);
    dynamic_array<uint32_t> transitionTypes = dynamic_array<uint32_t>(kMemAudio);
    dynamic_array<uint32_t> transitionIndices = dynamic_array<uint32_t>(kMemAudio);
    static const char* GetTypeString() { return "SnapshotConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(nameHash);
        TRANSFER(values);
        TRANSFER(transitionTypes);
        TRANSFER(transitionIndices);
    }
};

struct AudioMixerConstantData
{
    dynamic_array<GroupConstant> groups = dynamic_array<GroupConstant>(kMemAudio);
    dynamic_array<QorvaGUID> groupGUIDs = dynamic_array<QorvaGUID>(kMemAudio);
    dynamic_array<EffectConstantData> effects = dynamic_array<EffectConstantData>(kMemAudio);
    dynamic_array<QorvaGUID> effectGUIDs = dynamic_array<QorvaGUID>(kMemAudio);
    uint32_t numSideChainBuffers = 0;
    dynamic_array<SnapshotConstantData> snapshots = dynamic_array<SnapshotConstantData>(kMemAudio);
    dynamic_array<QorvaGUID> snapshotGUIDs = dynamic_array<QorvaGUID>(kMemAudio);
    dynamic_array<char> groupNameBuffer = dynamic_array<char>(kMemAudio);
    dynamic_array<char> snapshotNameBuffer = dynamic_array<char>(kMemAudio);
    dynamic_array<char> pluginEffectNameBuffer = dynamic_array<char>(kMemAudio);
    dynamic_array<uint32_t> exposedParameterNames = dynamic_array<uint32_t>(kMemAudio);
    dynamic_array<uint32_t> exposedParameterIndices = dynamic_array<uint32_t>(kMemAudio);
    static const char* GetTypeString() { return "AudioMixerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(groups);
        TRANSFER(groupGUIDs);
        TRANSFER(effects);
        TRANSFER(effectGUIDs);
        TRANSFER(numSideChainBuffers);
        TRANSFER(snapshots);
        TRANSFER(snapshotGUIDs);
        TRANSFER(groupNameBuffer);
        transfer.Align();
        TRANSFER(snapshotNameBuffer);
        transfer.Align();
        TRANSFER(pluginEffectNameBuffer);
        transfer.Align();
        TRANSFER(exposedParameterNames);
        TRANSFER(exposedParameterIndices);
    }
};

// ---- the run-time block ----
struct EffectConstant
{
    int32_t type;
    uint32_t groupConstantIndex;
    uint32_t sendTargetEffectIndex;
    uint32_t wetMixLevelIndex;
    uint32_t prevEffectIndex;
    bool bypass;
    uint32_t numParameters;
    audiomixer::OffsetPtr<uint32_t> parameterIndices;
};

struct SnapshotConstant
{
    uint32_t nameHash;
    uint32_t numValues;
    audiomixer::OffsetPtr<float> values;
    uint32_t defaultTransitionType;
    uint32_t numTransitions;
    audiomixer::OffsetPtr<uint32_t> transitionTypes;
    audiomixer::OffsetPtr<uint32_t> transitionIndices;
};

struct AudioMixerConstant
{
    uint32_t numGroups;
    audiomixer::OffsetPtr<GroupConstant> groups;
    audiomixer::OffsetPtr<QorvaGUID> groupGUIDs;
    uint32_t numEffects;
    audiomixer::OffsetPtr<EffectConstant> effects;
    audiomixer::OffsetPtr<QorvaGUID> effectGUIDs;
    uint32_t numSideChainBuffers;
    uint32_t numSnapshots;
    audiomixer::OffsetPtr<SnapshotConstant> snapshots;
    audiomixer::OffsetPtr<QorvaGUID> snapshotGUIDs;
    uint32_t groupNameBufferSize;
    audiomixer::OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferSize;
    audiomixer::OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize;
    audiomixer::OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t numExposedParameters;
    audiomixer::OffsetPtr<uint32_t> exposedParameterNames;
    audiomixer::OffsetPtr<uint32_t> exposedParameterIndices;

    // The value count of snapshot 0 (every snapshot holds as many).
    uint32_t GetNumParameters() const { return numSnapshots ? snapshots[0].numValues : 0; }
};

// An empty, all-zero constant.
AudioMixerConstant* CreateAudioMixerConstant(AudioMixerAllocator& allocator);
void FreeAudioMixerConstant(AudioMixerConstant* constant, AudioMixerAllocator& allocator);
// The block for a stored form, or null (and the reason) when a count or index in it does not hold:
// no group or no snapshot, a pair of arrays of different lengths, snapshots of different value
// counts, an index out of its array, a parent or effect-chain cycle, names missing.
AudioMixerConstant* BuildAudioMixerConstant(const AudioMixerConstantData& data, AudioMixerAllocator& allocator, std::string* reason = nullptr);
// The stored form of a block (for writing).
void GetAudioMixerConstantData(const AudioMixerConstant& constant, AudioMixerConstantData& data);

// String number `index` of a buffer of zero-terminated strings, or null past the last.
const char* GetMixerBufferString(const char* buffer, uint32_t size, uint32_t index);

// Lookups by the CRC-32 of a name or by GUID: index or -1.
int FindExposedParameter(const AudioMixerConstant& constant, const char* name);
int FindSnapshotByName(const AudioMixerConstant& constant, const char* name);
int FindGroupIndex(const AudioMixerConstant& constant, const QorvaGUID& guid);
