/*
 * Converts a mixer description between two forms: AudioMixerConstantData, with separate growable
 * arrays, and AudioMixerConstant, a record that shares one memory block with all its arrays.
 * Building first validates the description, then runs the same layout code twice, once to measure
 * the block and once to fill it. GetAudioMixerConstantData goes the other way, and the Find
 * functions search a built record by name hash or GUID. Validation happens only on building; the
 * other functions take the record's counts as they stand. Because everything lies in one block, a
 * single free releases it.
 */
#include "Audio/mixer/AudioMixerConstant.h"

#include "Foundation/Hashes/CRC32.h"

#include <cstring>
#include <new>

void* AudioMixerAllocator::AllocateZeroed(size_t count, size_t size)
{
    // The division finds a product that would not fit in size_t before it is formed. A request for
    // zero bytes gives null, the same answer as a failed allocation.
    if (count == 0 || size == 0 || count > SIZE_MAX / size)
        return nullptr;
    // The 16-byte alignment goes with BlockLayout, which rounds offsets to 16: its arrays are
    // aligned in memory only if the block's start is. The allocation is allowed to fail, so
    // callers have to test for null.
    void* p = malloc_internal(count * size, 16, m_Label, kAllocateOptionsCanFail, __FILE__, __LINE__);
    if (p)
        std::memset(p, 0, count * size);
    return p;
}

AudioMixerConstant* CreateAudioMixerConstant(AudioMixerAllocator& allocator)
{
    // Gives an empty record with all counts zero, or null when the memory cannot be had; the
    // caller frees it with FreeAudioMixerConstant.
    return static_cast<AudioMixerConstant*>(allocator.AllocateZeroed(1, sizeof(AudioMixerConstant)));
}

void FreeAudioMixerConstant(AudioMixerConstant* constant, AudioMixerAllocator& allocator)
{
    // The record and every array share one block.
    allocator.Free(constant);
}

const char* GetMixerBufferString(const char* buffer, uint32_t size, uint32_t index)
{
    // Walks strings stored back to back, each ended by a zero byte. In "Master", "Music" (13 bytes
    // with their terminators) index 1 moves from offset 0 to 7 and returns "Music"; index 2
    // reaches offset 13, the size, and returns null. A null buffer gives null as well.
    uint32_t at = 0;
    for (uint32_t n = 0; buffer && at < size; ++n)
    {
        const void* end = std::memchr(buffer + at, 0, size - at);
        if (!end)
            return nullptr;  // an unterminated last string does not count
        if (n == index)
            return buffer + at;
        at = (uint32_t)(static_cast<const char*>(end) - buffer) + 1;
    }
    return nullptr;
}

namespace
{
// Returning false lets a check record its reason and leave in one statement; a caller that wants
// no reason passes null.
bool Fail(std::string* reason, const char* text)
{
    if (reason)
        *reason = text;
    return false;
}

// An empty buffer passes, since it holds no string that could run past its end.
bool Terminated(const dynamic_array<char>& buffer) { return buffer.empty() || buffer.back() == 0; }

// Checks what Lay and later readers of the record take for granted: paired arrays of equal length,
// indices in range, and parent and effect chains that end. The checks build on each other, so
// their order matters: the walks follow indices that earlier loops have already found to be in
// range.
bool Validate(const AudioMixerConstantData& d, std::string* reason)
{
    const size_t G = d.groups.size(), E = d.effects.size(), S = d.snapshots.size();
    if (G == 0)
        return Fail(reason, "no group");
    if (S == 0)
        return Fail(reason, "no snapshot");
    // The built record keeps one count for each of these pairs, so a difference in length could
    // not be represented.
    if (d.groupGUIDs.size() != G || d.effectGUIDs.size() != E || d.snapshotGUIDs.size() != S ||
        d.exposedParameterNames.size() != d.exposedParameterIndices.size())
        return Fail(reason, "array pair of different lengths");
    // The limit of 16,777,215 entries keeps the conversions to int in the parent walk, and to
    // 32-bit counts in Lay, from overflowing.
    if (G > 0xFFFFFFu || E > 0xFFFFFFu || S > 0xFFFFFFu)
        return Fail(reason, "too many entries");
    // The first snapshot exists, as checked above. Its value count becomes the size of the one
    // parameter space that group, effect, transition and exposed indices all point into.
    const size_t P = d.snapshots[0].values.size();
    for (const SnapshotConstantData& s : d.snapshots)
    {
        if (s.values.size() != P)
            return Fail(reason, "snapshots of different value counts");
        if (s.transitionTypes.size() != s.transitionIndices.size())
            return Fail(reason, "transition pair of different lengths");
        for (uint32_t index : s.transitionIndices)
            if (index >= P)
                return Fail(reason, "transition index out of range");
    }
    // Group 0 is the master and the only one with parent -1; each other group must name a parent
    // in range.
    if (d.groups[0].parentConstantIndex != -1)
        return Fail(reason, "the master group has a parent");
    for (size_t i = 0; i < G; ++i)
    {
        const GroupConstant& g = d.groups[i];
        if (i > 0 && (g.parentConstantIndex < 0 || (size_t)g.parentConstantIndex >= G))
            return Fail(reason, "parent index out of range");
        if (g.volumeIndex >= P || g.pitchIndex >= P)
            return Fail(reason, "group parameter index out of range");
    }
    for (size_t i = 0; i < G; ++i)
    {
        // Every walk up the tree reaches the master within G steps.
        int at = (int)i;
        // This needs its own loop, because a walk may pass through groups that come later in the
        // array. With three groups where 1 and 2 name each other as parent, the walk from 1 is
        // still above 0 after four steps and is reported as a cycle.
        size_t steps = 0;
        while (at > 0 && steps <= G)
        {
            at = d.groups[(size_t)at].parentConstantIndex;
            ++steps;
        }
        if (at != 0)
            return Fail(reason, "parent cycle");
    }
    for (size_t j = 0; j < E; ++j)
    {
        const EffectConstantData& e = d.effects[j];
        if (e.groupConstantIndex >= G)
            return Fail(reason, "effect group out of range");
        // kMixerNoIndex marks an absent link and is let through; otherwise the index must be in
        // range.
        if (e.sendTargetEffectIndex != kMixerNoIndex && e.sendTargetEffectIndex >= E)
            return Fail(reason, "send target out of range");
        if (e.wetMixLevelIndex != kMixerNoIndex && e.wetMixLevelIndex >= P)
            return Fail(reason, "wet level index out of range");
        if (e.prevEffectIndex != kMixerNoIndex && e.prevEffectIndex >= E)
            return Fail(reason, "previous effect out of range");
        for (uint32_t index : e.parameterIndices)
            if (index >= P)
                return Fail(reason, "effect parameter index out of range");
    }
    for (size_t j = 0; j < E; ++j)
    {
        // Follows the previous-effect links until kMixerNoIndex. A chain without a repeat visits
        // at most E effects, so a walk still going after more than E steps has gone round a loop.
        uint32_t at = (uint32_t)j;
        size_t steps = 0;
        while (at != kMixerNoIndex && steps <= E)
        {
            at = d.effects[at].prevEffectIndex;
            ++steps;
        }
        if (at != kMixerNoIndex)
            return Fail(reason, "effect chain cycle");
    }
    if (d.numSideChainBuffers > E)
        return Fail(reason, "more side-chain buffers than effects");
    for (uint32_t index : d.exposedParameterIndices)
        if (index >= P)
            return Fail(reason, "exposed parameter index out of range");
    if (!Terminated(d.groupNameBuffer) || !Terminated(d.snapshotNameBuffer) || !Terminated(d.pluginEffectNameBuffer))
        return Fail(reason, "unterminated name buffer");
    // Asking for the last name is enough, because it is found only when the G - 1 names before it
    // are there as well.
    if (!GetMixerBufferString(d.groupNameBuffer.data(), (uint32_t)d.groupNameBuffer.size(), (uint32_t)G - 1))
        return Fail(reason, "group names missing");
    return true;
}

// Lays the arrays out after the record: a first pass (base null) measures, a second one places.
class BlockLayout
{
public:
    explicit BlockLayout(uint8_t* base) : m_Base(base) {}
    template<class T>
    T* Take(size_t count)
    {
        // An empty array takes no room and no alignment padding; the null result leaves its
        // pointer in the record unset.
        if (count == 0)
            return nullptr;
        // Rounds the offset up to a multiple of 16: after 20 used bytes the next array starts at
        // 32. The offset advances in the measuring pass too, where the returned pointer is null.
        m_Used = (m_Used + 15) & ~size_t(15);
        T* at = m_Base ? reinterpret_cast<T*>(m_Base + m_Used) : nullptr;
        m_Used += count * sizeof(T);
        return at;
    }
    size_t Used() const { return m_Used; }

private:
    uint8_t* m_Base;
    size_t m_Used = 0;
};

// Copies the elements as raw bytes, so T must be a type that survives memcpy, and the source must
// hold elements of that same type. While measuring, Take returns null and only the size is
// counted.
template<class T, class Source>
void Place(BlockLayout& layout, audiomixer::OffsetPtr<T>& pointer, const Source& source)
{
    T* target = layout.Take<T>(source.size());
    if (target)
    {
        std::memcpy(static_cast<void*>(target), source.data(), source.size() * sizeof(T));
        pointer.Set(target);
    }
}

// Both passes must make the same Take calls in the same order, or the measured size will not fit
// what is placed. What is taken therefore depends on d alone, never on whether c is null; a new
// array needs its Place call on both paths.
void Lay(BlockLayout& layout, const AudioMixerConstantData& d, AudioMixerConstant* c)
{
    // Reserves the block's first bytes for the record that BuildAudioMixerConstant has already
    // constructed there; without it the first array would overwrite the record.
    AudioMixerConstant* record = layout.Take<AudioMixerConstant>(1);
    (void)record;
    const bool placing = c != nullptr;
    // While measuring there is no record to write to, so the assignments land in this throwaway
    // one.
    AudioMixerConstant scratch;
    AudioMixerConstant& m = placing ? *c : scratch;
    m.numGroups = (uint32_t)d.groups.size();
    Place(layout, m.groups, d.groups);
    Place(layout, m.groupGUIDs, d.groupGUIDs);
    m.numEffects = (uint32_t)d.effects.size();
    // The effect records are taken as one run before their parameter lists, so that they stay
    // contiguous and can be indexed; the lists follow behind them.
    EffectConstant* effects = layout.Take<EffectConstant>(d.effects.size());
    if (placing && effects)
        m.effects.Set(effects);
    for (size_t j = 0; j < d.effects.size(); ++j)
    {
        const EffectConstantData& s = d.effects[j];
        EffectConstant dummy;
        // Refers to the element inside the block while placing, so the pointer set below is the
        // one that stays. While measuring, effects is null and must not be indexed, hence the
        // dummy.
        EffectConstant& e = placing ? effects[j] : dummy;
        if (placing)
            new (&e) EffectConstant();
        e.type = s.type;
        e.groupConstantIndex = s.groupConstantIndex;
        e.sendTargetEffectIndex = s.sendTargetEffectIndex;
        e.wetMixLevelIndex = s.wetMixLevelIndex;
        e.prevEffectIndex = s.prevEffectIndex;
        e.bypass = s.bypass;
        e.numParameters = (uint32_t)s.parameterIndices.size();
        Place(layout, e.parameterIndices, s.parameterIndices);
    }
    Place(layout, m.effectGUIDs, d.effectGUIDs);
    m.numSideChainBuffers = d.numSideChainBuffers;
    m.numSnapshots = (uint32_t)d.snapshots.size();
    // Same scheme as for the effects: first the contiguous records, then the value and transition
    // arrays of each snapshot.
    SnapshotConstant* snapshots = layout.Take<SnapshotConstant>(d.snapshots.size());
    if (placing && snapshots)
        m.snapshots.Set(snapshots);
    for (size_t j = 0; j < d.snapshots.size(); ++j)
    {
        const SnapshotConstantData& s = d.snapshots[j];
        SnapshotConstant dummy;
        SnapshotConstant& e = placing ? snapshots[j] : dummy;
        if (placing)
            new (&e) SnapshotConstant();
        e.nameHash = s.nameHash;
        e.numValues = (uint32_t)s.values.size();
        Place(layout, e.values, s.values);
        e.defaultTransitionType = 0;  // not stored: parameters without an entry move linearly
        // One count serves both transition arrays; Validate has made sure that their lengths
        // agree.
        e.numTransitions = (uint32_t)s.transitionTypes.size();
        Place(layout, e.transitionTypes, s.transitionTypes);
        Place(layout, e.transitionIndices, s.transitionIndices);
    }
    Place(layout, m.snapshotGUIDs, d.snapshotGUIDs);
    m.groupNameBufferSize = (uint32_t)d.groupNameBuffer.size();
    Place(layout, m.groupNameBuffer, d.groupNameBuffer);
    m.snapshotNameBufferSize = (uint32_t)d.snapshotNameBuffer.size();
    Place(layout, m.snapshotNameBuffer, d.snapshotNameBuffer);
    m.pluginEffectNameBufferSize = (uint32_t)d.pluginEffectNameBuffer.size();
    Place(layout, m.pluginEffectNameBuffer, d.pluginEffectNameBuffer);
    m.numExposedParameters = (uint32_t)d.exposedParameterNames.size();
    Place(layout, m.exposedParameterNames, d.exposedParameterNames);
    Place(layout, m.exposedParameterIndices, d.exposedParameterIndices);
}

template<class T, class Target>
void CopyOut(const T* source, uint32_t count, Target& target)
{
    // A null source yields an empty target whatever the count says, so a record with unset
    // pointers can be copied out.
    target.assign(source, source + (source ? count : 0));
}
}  // namespace

AudioMixerConstant* BuildAudioMixerConstant(const AudioMixerConstantData& data, AudioMixerAllocator& allocator, std::string* reason)
{
    if (!Validate(data, reason))
        return nullptr;
    BlockLayout measure(nullptr);
    Lay(measure, data, nullptr);
    // The size is never zero, because the record itself is always taken. The block arrives zeroed,
    // so the padding between the arrays is zero too.
    uint8_t* block = static_cast<uint8_t*>(allocator.AllocateZeroed(1, measure.Used()));
    if (!block)
    {
        Fail(reason, "out of memory");
        return nullptr;
    }
    AudioMixerConstant* constant = new (block) AudioMixerConstant();
    BlockLayout place(block);
    // Repeats the measured layout on the same data, so each array gets the offset that was counted
    // for it.
    Lay(place, data, constant);
    return constant;
}

// The reverse of Lay: replaces the contents of d with copies, so d does not depend on the block
// afterwards. The default transition type has no field to go to, and Lay writes it as 0 again on a
// rebuild.
void GetAudioMixerConstantData(const AudioMixerConstant& c, AudioMixerConstantData& d)
{
    CopyOut(c.groups.Get(), c.numGroups, d.groups);
    CopyOut(c.groupGUIDs.Get(), c.numGroups, d.groupGUIDs);
    // The pointer decides before the count does: without an effect array the list becomes empty
    // and the loop below reads nothing.
    d.effects.resize_initialized(c.effects.Get() ? c.numEffects : 0);
    for (size_t j = 0; j < d.effects.size(); ++j)
    {
        const EffectConstant& e = c.effects[j];
        EffectConstantData& s = d.effects[j];
        s.type = e.type;
        s.groupConstantIndex = e.groupConstantIndex;
        s.sendTargetEffectIndex = e.sendTargetEffectIndex;
        s.wetMixLevelIndex = e.wetMixLevelIndex;
        s.prevEffectIndex = e.prevEffectIndex;
        s.bypass = e.bypass;
        CopyOut(e.parameterIndices.Get(), e.numParameters, s.parameterIndices);
    }
    CopyOut(c.effectGUIDs.Get(), c.numEffects, d.effectGUIDs);
    d.numSideChainBuffers = c.numSideChainBuffers;
    d.snapshots.resize_initialized(c.snapshots.Get() ? c.numSnapshots : 0);
    for (size_t j = 0; j < d.snapshots.size(); ++j)
    {
        const SnapshotConstant& e = c.snapshots[j];
        SnapshotConstantData& s = d.snapshots[j];
        s.nameHash = e.nameHash;
        CopyOut(e.values.Get(), e.numValues, s.values);
        CopyOut(e.transitionTypes.Get(), e.numTransitions, s.transitionTypes);
        CopyOut(e.transitionIndices.Get(), e.numTransitions, s.transitionIndices);
    }
    CopyOut(c.snapshotGUIDs.Get(), c.numSnapshots, d.snapshotGUIDs);
    CopyOut(c.groupNameBuffer.Get(), c.groupNameBufferSize, d.groupNameBuffer);
    CopyOut(c.snapshotNameBuffer.Get(), c.snapshotNameBufferSize, d.snapshotNameBuffer);
    CopyOut(c.pluginEffectNameBuffer.Get(), c.pluginEffectNameBufferSize, d.pluginEffectNameBuffer);
    CopyOut(c.exposedParameterNames.Get(), c.numExposedParameters, d.exposedParameterNames);
    CopyOut(c.exposedParameterIndices.Get(), c.numExposedParameters, d.exposedParameterIndices);
}

int FindExposedParameter(const AudioMixerConstant& constant, const char* name)
{
    // A null name is looked up as the empty string. Only hashes are compared, since the record
    // holds no text for these names, and the first match wins. The position found also indexes
    // exposedParameterIndices, which runs parallel to the names.
    const uint32_t hash = ComputeStringCRC32(name ? name : "");
    for (uint32_t i = 0; i < constant.numExposedParameters; ++i)
        if (constant.exposedParameterNames[i] == hash)
            return (int)i;
    return -1;
}

int FindSnapshotByName(const AudioMixerConstant& constant, const char* name)
{
    // Compares the stored hash and not the text in the snapshot name buffer; of snapshots with
    // equal hashes the first is returned.
    const uint32_t hash = ComputeStringCRC32(name ? name : "");
    for (uint32_t i = 0; i < constant.numSnapshots; ++i)
        if (constant.snapshots[i].nameHash == hash)
            return (int)i;
    return -1;
}

int FindGroupIndex(const AudioMixerConstant& constant, const QorvaGUID& guid)
{
    // The GUID array runs parallel to the groups, so the position found is the group's index, 0
    // being the master; -1 means that no group has this GUID.
    for (uint32_t i = 0; i < constant.numGroups; ++i)
        if (constant.groupGUIDs[i] == guid)
            return (int)i;
    return -1;
}
